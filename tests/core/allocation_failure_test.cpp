// Every container operation that allocates, with its 1st, 2nd, ... allocation
// failing in turn: the failure propagates, nothing leaks, and where the
// operation builds new storage before it lets the old go, the target is as it
// was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Cluster.h"
#include "core/Connector.h"
#include "core/String.h"
#include "tests/support/CountingAllocator.h"

namespace {

using String = x::string<char>;
using Strings = x::cluster<String>;
using vexil::test::escape;
using vexil::test::failEachAllocationInTurn;
// Passed as the spare count, this leaves the choice to the container: an insertion without room
// takes a cluster of capacity 2 to 2 * 2 + 2 = 6 for two more elements, and a removal stays in its
// storage.
constexpr std::uint32_t kDefault = x::npos;

std::vector<std::string> texts(const Strings& c) {
    std::vector<std::string> all;
    for (const String& s : c) all.emplace_back(s.text(), s.length());
    return all;
}

// The spare counts when an insertion finds no room. With 0, every insertion rebuilds and the
// capacity ends equal to the count; with 5, the first one makes 1 + 5 = 6 positions and the next
// items use them up without new storage.
Strings stringsOf(std::initializer_list<const char*> items, std::uint32_t spare) {
    Strings c;
    for (const char* item : items) c.insert(c.size(), String(item), spare);
    return c;
}

TEST(AllocationFailure, StringConstructionAndConcatenation) {
    // The number returned is how many allocations had to fail before the operation got through, so
    // 1 means a single allocation for the text.
    EXPECT_EQ(failEachAllocationInTurn([] { String s("hello"); escape(s); }), 1);
    EXPECT_EQ(failEachAllocationInTurn([] { String s("hello", 3); escape(s); }), 1);
    EXPECT_EQ(failEachAllocationInTurn([] { String s(5u); escape(s); }), 1);
    const String left("left"), right("right");
    EXPECT_EQ(failEachAllocationInTurn([&] { String copy(left); escape(copy); }), 1);
    // One allocation for the whole expression: the joined text is built at its final length and
    // reaches the variable without a second copy. A literal on either side is not turned into a
    // string first, which would make it 2.
    EXPECT_EQ(failEachAllocationInTurn([&] { String joined = left + right; escape(joined); }), 1);
    EXPECT_EQ(failEachAllocationInTurn([&] { String joined = left + "text"; escape(joined); }), 1);
    EXPECT_EQ(failEachAllocationInTurn([&] { String joined = "text" + right; escape(joined); }), 1);
    // An empty result needs no storage, so there is nothing to fail.
    EXPECT_EQ(failEachAllocationInTurn([] { String none = String() + ""; escape(none); }), 0);
}

TEST(AllocationFailure, StringAssignmentLeavesTheTargetAsItWas) {
    String target("abc");
    const String longer("a longer text");
    // The target lives outside the lambda so that it outlasts each failed attempt; the second
    // lambda then looks at it, and the old text must still be there.
    EXPECT_EQ(failEachAllocationInTurn([&] { target = longer; },
                                       [&] { EXPECT_STREQ(target.text(), "abc"); }),
              1);
    EXPECT_STREQ(target.text(), "a longer text");
    // Both texts are 13 characters long, so the assignment adds no allocation to that of the
    // temporary.
    EXPECT_EQ(failEachAllocationInTurn([&] { target = String("same length  "); }), 1) << "the temporary only";
}

TEST(AllocationFailure, BufferCopyAndReset) {
    x::buffer<String> three(3);
    three[0] = "a";
    three[1] = "bb";
    three[2] = "ccc";
    // One allocation for the storage and one for the text of each of the three strings.
    EXPECT_EQ(failEachAllocationInTurn([&] { x::buffer<String> copy(three); escape(copy); }), 4);
    x::buffer<String> target(2);
    target[0] = "kept";
    // The capacities differ, 2 against 3, so the target needs new storage. That is filled
    // completely before the old is released, which is why "kept" is still readable even when the
    // last text fails.
    EXPECT_EQ(failEachAllocationInTurn([&] { target = three; }, [&] { EXPECT_STREQ(target[0].text(), "kept"); }), 4);
    EXPECT_STREQ(target[2].text(), "ccc");
    // Five default strings hold no text, so only the storage allocates. The capacity seen after a
    // failure is 3 because the assignment above took over the capacity of its source.
    EXPECT_EQ(failEachAllocationInTurn([&] { target.reset(5); }, [&] { EXPECT_EQ(target.capacity(), 3u); }), 1);
    EXPECT_EQ(target.capacity(), 5u);
}

TEST(AllocationFailure, ClusterResetAndCopy) {
    const Strings source = stringsOf({"x", "yy", "zzz"}, kDefault);
    Strings target = stringsOf({"old"}, 0);
    // The copy is complete before the target gives up "old": one allocation for storage and three
    // for the texts.
    EXPECT_EQ(failEachAllocationInTurn([&] { target.reset(source); },
                                       [&] { EXPECT_EQ(texts(target), (std::vector<std::string>{"old"})); }),
              4);
    EXPECT_EQ(texts(target), texts(source));
    EXPECT_EQ(failEachAllocationInTurn([&] { Strings copy(source); escape(copy); }), 4);
}

TEST(AllocationFailure, ClusterInsertWithoutRoom) {
    Strings target = stringsOf({"a", "b"}, 0);
    ASSERT_EQ(target.capacity(), 2u);
    // Made before the counted call, so that the two texts passed in don't add to its allocations.
    const String items[] = {String("p"), String("q")};
    EXPECT_EQ(failEachAllocationInTurn([&] { target.insert(1, 2, items, kDefault); },
                                       [&] {
                                           EXPECT_EQ(texts(target), (std::vector<std::string>{"a", "b"}));
                                           EXPECT_EQ(target.capacity(), 2u);
                                       }),
              5) << "storage, then the four elements";
    EXPECT_EQ(texts(target), (std::vector<std::string>{"a", "p", "q", "b"}));
    EXPECT_EQ(target.capacity(), 6u);
}

TEST(AllocationFailure, ClusterInsertWithRoomAndRemove) {
    // With room, elements move up by assignment, which allocates for texts of
    // other lengths; a failure part way leaves the count as it was and every
    // element a valid string, the ones already moved included, and all of it
    // is released with the cluster.
    EXPECT_GT(failEachAllocationInTurn([] {
                  // Capacity 6 with three positions free, so the insertion below stays in this
                  // storage. Building the cluster inside the lambda puts its own allocations
                  // through the same failures.
                  Strings target = stringsOf({"a", "bb", "ccc"}, 5);
                  target.insert(0, String("dddd"), kDefault);
                  escape(target);
              }),
              0);
    const long live = vexil::test::liveAllocations();
    {
        Strings target = stringsOf({"a", "bb", "ccc"}, 5);
        const String item("dddd");
        // Each round allows one allocation more and continues with whatever the failed round left
        // in the target, so the texts may no longer be the ones it started with. Only the count
        // and the lengths can be checked in between.
        for (long allowed = 0;; ++allowed) {
            vexil::test::allowAllocations(allowed);
            try {
                target.insert(0, item, kDefault);
                vexil::test::allowAllocations(-1);
                break;
            } catch (const std::bad_alloc&) {
                // Lifts the limit before the checks, which may allocate themselves.
                vexil::test::allowAllocations(-1);
                ASSERT_EQ(target.size(), 3u);
                // The longest text involved, "dddd", has 4 characters; a greater length could not
                // have come from any of the elements.
                for (const String& s : target) EXPECT_LE(s.length(), 4u);
            }
        }
        EXPECT_EQ(target.size(), 4u);
    }
    EXPECT_EQ(vexil::test::liveAllocations(), live) << "everything released with the cluster";

    Strings shrinking = stringsOf({"a", "bb", "ccc", "dddd"}, 4);
    // Three elements stay in a capacity of 5, which leaves 2 positions free. The spare of 0
    // differs from that, so the rest is copied into new storage: one allocation for it and three
    // for the texts.
    EXPECT_EQ(failEachAllocationInTurn([&] { shrinking.remove(1, 1, 0); },
                                       [&] { EXPECT_EQ(shrinking.size(), 4u); }),
              4);
    EXPECT_EQ(texts(shrinking), (std::vector<std::string>{"a", "ccc", "dddd"}));
    EXPECT_EQ(shrinking.capacity(), 3u);
    EXPECT_EQ(failEachAllocationInTurn([&] { shrinking.pop(); }), 0) << "the default spare never allocates";
}

struct Probe {
    virtual ~Probe() = default;
};

TEST(AllocationFailure, AnEmptyHandleThatCannotMakeItsObject) {
    EXPECT_EQ(failEachAllocationInTurn([] {
                  // The handle must not be const: only then does dereferencing make an object,
                  // with one allocation for it and one for its node. When the second fails, the
                  // object already made has to be released.
                  x::iconnector<Probe> handle;
                  *handle;
                  vexil::test::escape(handle);
              }),
              2);
}

}  // namespace
