/*
 * Pins down when buffers and clusters keep, replace or share their storage, and what capacity they
 * end up with. The tests compare data pointers and capacities before and after an operation, and
 * read positions past the count through storage(). Where the lifetime of elements matters, they
 * use an element type with static counters, which have to be reset before the part being measured.
 * Most expected capacities follow from the spare argument: the number of free positions an
 * insertion or removal should leave when it makes new storage. The last test depends on the build,
 * since assertions decide how misuse of borrowed storage ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Cluster.h"
#include "core/String.h"
#include "tests/support/Counted.h"

namespace {

using vexil::test::Counted;
using String = x::string<char>;
constexpr std::uint32_t kDefault = x::npos;

std::vector<int> values(const x::cluster<int>& c) { return std::vector<int>(c.begin(), c.end()); }

// Gives the cluster its capacity through the spare of a single insertion: 5 items with capacity 8
// pass a spare of 3. A capacity below the number of items is raised to that number; the comparison
// keeps the unsigned subtraction from wrapping.
x::cluster<int> clusterOf(std::vector<int> items, std::uint32_t capacity) {
    x::cluster<int> c;
    if (capacity > items.size()) {  // room: build with spare positions, then trim the count
        c.insert(0, static_cast<std::uint32_t>(items.size()), items.data(),
                 capacity - static_cast<std::uint32_t>(items.size()));
    } else {
        c.insert(0, static_cast<std::uint32_t>(items.size()), items.data(), 0);
    }
    return c;
}

TEST(Buffer, ConstructionAndLayout) {
    const x::buffer<int> none(0);
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(none.header(), 0u);
    const x::buffer<String> three(3);
    // The header holds twice the capacity, with the lowest bit set for borrowed storage: 3 owned
    // positions give 6, while a view of 2 gives 5.
    EXPECT_EQ(three.header(), 6u);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(three[i].data(), nullptr);
}

TEST(Buffer, AssignmentKeepsStorageOfTheSameCapacity) {
    x::buffer<int> a(3), b(3), c(5);
    for (std::uint32_t i = 0; i < 3; ++i) b[i] = static_cast<int>(i) + 1;
    const int* before = a.data();
    a = b;
    EXPECT_EQ(a.data(), before);
    EXPECT_EQ(a[2], 3);
    a = c;
    // The pointers can be compared because the new storage is made while the old still exists, so
    // the address can't be reused.
    EXPECT_NE(a.data(), before);
    EXPECT_EQ(a.capacity(), 5u);
    a = x::buffer<int>(0);
    EXPECT_EQ(a.data(), nullptr);
}

TEST(Buffer, OwnedStorageDestroysEveryElementOnceAndBorrowedNone) {
    Counted::resetCounts();
    {
        x::buffer<Counted> owned(4);
        EXPECT_EQ(Counted::made, 4);
        owned.reset(2);
        EXPECT_EQ(Counted::destroyed, 4);
        // The four elements of the first storage plus two for the new one; the old four are
        // destroyed as a whole rather than two of them being kept.
        EXPECT_EQ(Counted::made, 6);
    }
    EXPECT_EQ(Counted::alive(), 0);

    Counted elements[3];
    // Reset only after the array is built, so that the counts cover just what the two views do.
    // The array is declared outside the block and outlives both.
    Counted::resetCounts();
    {
        x::buffer<Counted> view = x::buffer<Counted>::view(elements, 3);
        // Copying a view copies no elements: both buffers refer to the same array.
        x::buffer<Counted> shared(view);
        EXPECT_EQ(shared.data(), elements);
        EXPECT_TRUE(shared.borrowed());
        view.reset(0);  // leaves the borrowed storage to its owner
        EXPECT_FALSE(view.borrowed());
    }
    EXPECT_EQ(Counted::destroyed, 0) << "borrowed storage is never released";
}

TEST(Cluster, GrowthWithTheDefaultSpare) {
    x::cluster<int> c;
    EXPECT_EQ(c.data(), nullptr);
    // Without room, one append takes capacity c to 2c + 1: 0, 1, 3, 7, 15. Appends in between fill
    // the free positions.
    const std::uint32_t expected[] = {1, 3, 3, 7, 7, 7, 7, 15};
    for (std::uint32_t i = 0; i < 8; ++i) {
        c.append(static_cast<int>(i));
        EXPECT_EQ(c.capacity(), expected[i]) << "after " << i + 1 << " appends";
        EXPECT_EQ(c.size(), i + 1);
    }

    // n at once into a cluster of count c without room: 2c + n.
    x::cluster<int> full = clusterOf({1, 2, 3}, 3);
    const int more[] = {7, 8, 9, 10};
    full.insert(3, 4, more, kDefault);
    // 2 * 3 + 4 = 10.
    EXPECT_EQ(full.capacity(), 10u);
    EXPECT_EQ(values(full), (std::vector<int>{1, 2, 3, 7, 8, 9, 10}));
}

TEST(Cluster, RemovalSpares) {
    x::cluster<int> c = clusterOf({1, 2, 3, 4, 5}, 8);
    ASSERT_EQ(c.capacity(), 8u);
    c.remove(4, 1, kDefault);
    EXPECT_EQ(c.capacity(), 8u);
    EXPECT_EQ(c.storage()[4], 5) << "the stale element stays";
    // Three elements stay in a capacity of 8, so 5 positions are free, just what the spare asks
    // for.
    c.remove(1, 1, 5);  // equals the free positions the removal leaves: no rebuild
    EXPECT_EQ(c.capacity(), 8u);
    EXPECT_EQ(values(c), (std::vector<int>{1, 3, 4}));

    x::cluster<int> d = clusterOf({1, 2, 3, 4, 5}, 8);
    d.remove(4, 1, 0);
    EXPECT_EQ(d.capacity(), 4u);
    EXPECT_EQ(values(d), (std::vector<int>{1, 2, 3, 4}));
    // Two elements stay in a capacity of 4, leaving 2 free; a spare of 1 differs, so new storage
    // of 2 + 1 = 3 is made.
    d.remove(0, 2, 1);
    EXPECT_EQ(d.capacity(), 3u);
    EXPECT_EQ(values(d), (std::vector<int>{3, 4}));
    // Removing nothing returns without looking at the spare: one position is free and 0 are asked
    // for, yet the capacity stays.
    d.remove(0, 0, 0);
    EXPECT_EQ(d.capacity(), 3u);
}

TEST(Cluster, InsertingNullItemsKeepsWhatTheMoveLeft) {
    x::cluster<int> room = clusterOf({1, 2, 3}, 6);
    // The elements 2 and 3 move up from positions 1 and 2 to 3 and 4. With no items to copy, the
    // gap keeps its old values, so they appear twice.
    room.insert(1, 2, nullptr, kDefault);
    EXPECT_EQ(values(room), (std::vector<int>{1, 2, 3, 2, 3}));
    x::cluster<String> grown(2);
    grown[0] = "a";
    grown[1] = "b";
    grown.insert(1, 1, nullptr, kDefault);
    EXPECT_EQ(grown.size(), 3u);
    EXPECT_TRUE(grown[1].empty()) << "new storage holds default elements";
    EXPECT_STREQ(grown[2].text(), "b");
}

TEST(Cluster, ResetCopiesTheUsedElementsOrSharesABorrowedSource) {
    x::cluster<String> source;
    source.insert(0, String("one"), 8);
    source.append(String("two"));
    ASSERT_EQ(source.capacity(), 9u);
    x::cluster<String> copy;
    copy.reset(source);
    // The copy is sized by the count of 2, not by the source's capacity of 9.
    EXPECT_EQ(copy.capacity(), 2u);
    EXPECT_EQ(copy.size(), 2u);
    copy[0] = "changed";
    EXPECT_STREQ(source[0].text(), "one");
    copy.reset(copy);
    EXPECT_STREQ(copy[0].text(), "changed") << "a cluster reset from itself keeps its elements";

    String shared[2] = {String("p"), String("q")};
    const x::cluster<String> view = x::cluster<String>::view(shared, 2);
    x::cluster<String> alias;
    // A borrowed source is not copied: the alias takes on the same array and the borrowed bit, so
    // the write below shows up in the array itself.
    alias.reset(view);
    EXPECT_TRUE(alias.borrowed());
    EXPECT_EQ(alias.data(), shared);
    EXPECT_EQ(alias.header(), 5u);
    alias[1] = "r";
    EXPECT_STREQ(shared[1].text(), "r");
}

TEST(Cluster, StaleElementsLiveUntilTheStorageGoes) {
    Counted::resetCounts();
    {
        x::cluster<Counted> c;
        for (int v = 0; v < 3; ++v) c.append(Counted(v));
        // Taken after the appends, because the temporaries and the storage outgrown on the way
        // have already added to the count.
        const long afterAppends = Counted::destroyed;
        c.remove(2, 1, kDefault);
        c.remove(1, 1, kDefault);
        EXPECT_EQ(Counted::destroyed, afterAppends) << "removal destroys nothing";
        EXPECT_EQ(c.storage()[2].value, 2);
        EXPECT_EQ(c.storage()[1].value, 1);
        EXPECT_EQ(c.capacity(), 3u);
        const long made = Counted::made;
        const long destroyedBefore = Counted::destroyed;
        // The empty source has no storage, so nothing is made, while the old storage goes with all
        // 3 positions although the count is down to 1.
        c.reset(x::cluster<Counted>());
        EXPECT_EQ(Counted::destroyed - destroyedBefore, 3) << "delete[] destroys every element once, stale ones too";
        EXPECT_EQ(Counted::made, made);
    }
    EXPECT_EQ(Counted::alive(), 0);
}

TEST(Cluster, CopyingAndMovingLists) {
    x::cluster<String> names(2);
    names[0] = "a";
    names[1] = "b";
    x::cluster<String> copy(names);
    EXPECT_STREQ(copy[1].text(), "b");
    EXPECT_NE(copy.data(), names.data());
    const String* storage = names.data();
    x::cluster<String> moved(std::move(names));
    // Moving hands over the storage itself. The source is left empty with a null pointer and can
    // be assigned to again, as happens below.
    EXPECT_EQ(moved.data(), storage);
    EXPECT_EQ(names.size(), 0u);
    EXPECT_EQ(names.data(), nullptr);
    names = moved;
    EXPECT_EQ(names.size(), 2u);
}

}  // namespace

namespace {

// Outside the contract for borrowed storage: caught by an assertion in builds
// that keep them, and never written past the borrowed elements.
TEST(BorrowedStorage, CannotGrow) {
    int items[2] = {1, 2};
    const int more[3] = {7, 8, 9};
#ifndef NDEBUG
    // The statement of a death test runs in a child process, so the array here is unchanged for
    // the next one.
    EXPECT_DEATH(
        {
            x::cluster<int> view = x::cluster<int>::view(items, 2);
            view.append(3);
        },
        "cannot grow");
    EXPECT_DEATH(
        {
            x::buffer<int> view = x::buffer<int>::view(items, 2);
            view = x::buffer<int>(3);
        },
        "cannot grow");
    // One element would stay with one position free; a spare of 0 differs from that and calls for
    // new storage, which a view can't take.
    EXPECT_DEATH(
        {
            x::cluster<int> view = x::cluster<int>::view(items, 2);
            view.remove(0, 1, 0);
        },
        "cannot be rebuilt");
#else
    x::buffer<int> view = x::buffer<int>::view(items, 2);
    x::buffer<int> larger(3);
    for (std::uint32_t i = 0; i < 3; ++i) larger[i] = more[i];
    // Without assertions the copy stops at the view's capacity: 7 and 8 are written, 9 is dropped,
    // and the view stays on its array.
    view = larger;
    EXPECT_EQ(items[0], 7);
    EXPECT_EQ(items[1], 8);
    EXPECT_EQ(view.capacity(), 2u);
#endif
    (void)more;
}

}  // namespace
