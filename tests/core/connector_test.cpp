#include <gtest/gtest.h>

#include <utility>

#include "core/Connector.h"
#include "tests/support/CountingAllocator.h"

namespace {

using vexil::test::threadAllocations;

struct Tracked {
    static inline int destroyed = 0;
    int value = 7;
    virtual ~Tracked() { ++destroyed; }
};
using Handle = x::iconnector<Tracked>;

TEST(Connector, TheLastOfThreeCopiesDestroysTheOwnedObjectOnce) {
    Tracked::destroyed = 0;
    auto* first = new Handle(new Tracked());
    ASSERT_EQ(first->shared()->references, 6u);
    auto* second = new Handle(*first);
    auto* third = new Handle(*second);
    EXPECT_EQ(first->shared()->references, 14u);
    delete first;
    delete third;
    EXPECT_EQ(Tracked::destroyed, 0);
    EXPECT_EQ(second->shared()->references, 6u);
    delete second;
    EXPECT_EQ(Tracked::destroyed, 1);
}

TEST(Connector, ANodeWithoutTheOwnerBitNeverDestroysItsObject) {
    Tracked::destroyed = 0;
    Tracked kept;
    {
        Handle a = Handle::refer(kept);
        EXPECT_EQ(a.shared()->references, 4u);
        Handle b = a;
        EXPECT_EQ(b.get(), &kept);
    }
    EXPECT_EQ(Tracked::destroyed, 0);
}

TEST(Connector, AssignmentAddsBeforeItReleases) {
    Tracked::destroyed = 0;
    Handle a(new Tracked());
    a = std::as_const(a);
    EXPECT_EQ(a.shared()->references, 6u);
    Handle b = a;
    a = b;  // sharing the node already
    EXPECT_EQ(a.shared()->references, 10u);
    Handle c(new Tracked());
    c = a;  // c's own object dies
    EXPECT_EQ(Tracked::destroyed, 1);
    EXPECT_EQ(a.shared()->references, 14u);
    c = Handle();
    b = Handle();
    EXPECT_EQ(a.shared()->references, 6u);
    EXPECT_EQ(Tracked::destroyed, 1);
}

// Lets a handle go out of line: where a node's count is not known, GCC 12
// follows the path on which one release frees the node and reports the next
// release of the same node as a use after free.
[[gnu::noinline]] void drop(Handle* handle) { delete handle; }

// Every way a handle can be copied, moved, assigned or passed, once its
// temporaries are gone, leaves the node's count and its object as they were,
// for an owner node and for one without the owner bit.
TEST(Connector, CopiesThatAreDroppedLeaveTheCountAsItWas) {
    const struct {
        const char* what;
        void (*use)(const Handle&);
    } uses[] = {
        {"copy constructed", [](const Handle& h) { drop(new Handle(h)); }},
        {"assigned into an empty handle", [](const Handle& h) {
             auto* copy = new Handle;
             *copy = h;
             drop(copy);
         }},
        {"assigned over a handle of another node", [](const Handle& h) {
             auto* other = new Handle(new Tracked());
             *other = h;
             drop(other);
         }},
        {"assigned to itself", [](const Handle& h) {
             auto* copy = new Handle(h);
             *copy = std::as_const(*copy);
             drop(copy);
         }},
        {"moved on", [](const Handle& h) {
             auto* copy = new Handle(h);
             auto* moved = new Handle(std::move(*copy));
             drop(copy);
             drop(moved);
         }},
        {"assigned from a temporary", [](const Handle& h) {
             auto* copy = new Handle;
             *copy = Handle(h);
             drop(copy);
         }},
        {"passed by value", [](const Handle& h) { [](Handle byValue) { (void)byValue; }(h); }},
    };
    Tracked kept;
    for (const auto& use : uses) {
        Tracked::destroyed = 0;
        Handle owner(new Tracked());
        Handle referring = Handle::refer(kept);
        use.use(owner);
        use.use(referring);
        EXPECT_EQ(owner.shared()->references, 6u) << use.what;
        EXPECT_EQ(referring.shared()->references, 4u) << use.what;
        EXPECT_EQ(referring.get(), &kept) << use.what;
        const int expected = use.use == uses[2].use ? 2 : 0;  // only the other nodes' objects die
        EXPECT_EQ(Tracked::destroyed, expected) << use.what;
    }
}

TEST(Connector, DereferencingAnEmptyHandle) {
    const Handle empty;
    const long before = threadAllocations();
    EXPECT_EQ(&*empty, &Handle::xlazy) << "through a const handle: the shared default";
    EXPECT_EQ(empty->value, 7);
    EXPECT_EQ(threadAllocations(), before) << "and nothing allocated";
    EXPECT_TRUE(empty.empty());

    Tracked::destroyed = 0;
    {
        Handle made;
        Tracked& object = *made;  // through a non-const handle: a new default object
        EXPECT_EQ(threadAllocations(), before + 2) << "the object and its node";
        EXPECT_FALSE(made.empty());
        EXPECT_EQ(made.shared()->references, 6u);
        EXPECT_EQ(&object, made.get());
        EXPECT_EQ(made->value, 7);
    }
    EXPECT_EQ(Tracked::destroyed, 1);
}

TEST(Connector, ANodeThatCannotBeMadeReleasesTheObjectItWasGiven) {
    Tracked::destroyed = 0;
    auto* object = new Tracked();
    bool failed = false;
    vexil::test::allowAllocations(0);
    try {
        Handle handle(object);
        vexil::test::escape(handle);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    vexil::test::allowAllocations(-1);
    EXPECT_TRUE(failed);
    EXPECT_EQ(Tracked::destroyed, 1);
}

}  // namespace
