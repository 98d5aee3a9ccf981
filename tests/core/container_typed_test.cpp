// Insertion, removal and assignment of clusters and buffers, run over a
// trivially copyable element (moved by memmove), a string element (moved by
// assignments that may reallocate) and an element that counts its
// constructions and destructions. The element-by-element paths only run for
// the last two, so every move with room is checked with them too.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Cluster.h"
#include "core/String.h"
#include "tests/support/Counted.h"

namespace {

using vexil::test::Counted;
using String = x::string<char>;
constexpr std::uint32_t kDefault = x::npos;

// Element values are written as ints; -1 reads a string or counted element
// that no one has set. Values of different digit counts give strings of
// different lengths, so that moving one onto another reallocates.
template <typename T>
struct Element;

template <>
struct Element<int> {
    static int make(int v) { return v; }
    static int read(int e) { return e; }
};

template <>
struct Element<String> {
    static String make(int v) { return String(std::to_string(v).c_str()); }
    static int read(const String& s) { return s.empty() ? -1 : std::stoi(std::string(s.text(), s.length())); }
};

template <>
struct Element<Counted> {
    static Counted make(int v) { return Counted(v); }
    static int read(const Counted& c) { return c.value; }
};

template <typename T>
class Containers : public ::testing::Test {
protected:
    void SetUp() override { Counted::resetCounts(); }
    void TearDown() override {
        if constexpr (std::is_same_v<T, Counted>) {
            EXPECT_EQ(Counted::alive(), 0) << "every element made was destroyed, and once";
        }
    }

    static std::vector<T> elements(const std::vector<int>& values) {
        std::vector<T> all;
        for (int v : values) all.push_back(Element<T>::make(v));
        return all;
    }

    static std::vector<int> values(const x::cluster<T>& c) {
        std::vector<int> all;
        for (const T& e : c) all.push_back(Element<T>::read(e));
        return all;
    }

    // The values at every storage position, used or not.
    static std::vector<int> storage(const x::cluster<T>& c) {
        std::vector<int> all;
        for (std::uint32_t i = 0; i < c.capacity(); ++i) all.push_back(Element<T>::read(c.storage()[i]));
        return all;
    }

    // A cluster holding values in storage of the given capacity (at least the count).
    static x::cluster<T> clusterOf(const std::vector<int>& values, std::uint32_t capacity) {
        const std::vector<T> items = elements(values);
        const auto n = static_cast<std::uint32_t>(items.size());
        x::cluster<T> c;
        c.insert(0, n, items.data(), capacity - n);
        return c;
    }
};

class ElementNames {
public:
    template <typename T>
    static std::string GetName(int) {
        if constexpr (std::is_same_v<T, int>) return "Int";
        if constexpr (std::is_same_v<T, String>) return "String";
        return "Counted";
    }
};

using ElementTypes = ::testing::Types<int, String, Counted>;
TYPED_TEST_SUITE(Containers, ElementTypes, ElementNames);

const std::vector<int> kStart = {1, 22, 333, 4444};

std::vector<int> inserted(std::vector<int> values, std::uint32_t pos, const std::vector<int>& items) {
    values.insert(values.begin() + pos, items.begin(), items.end());
    return values;
}

std::string where(std::uint32_t capacity, std::uint32_t pos) {
    return "capacity " + std::to_string(capacity) + ", at " + std::to_string(pos);
}

// With room the elements from pos move up in the same storage; without, the
// cluster grows by the default spare into new storage.
TYPED_TEST(Containers, InsertingOneValueAtEachPosition) {
    for (std::uint32_t capacity : {4u, 5u, 9u})
        for (std::uint32_t pos = 0; pos <= 4; ++pos) {
            x::cluster<TypeParam> c = this->clusterOf(kStart, capacity);
            const TypeParam* before = c.data();
            c.insert(pos, Element<TypeParam>::make(7), kDefault);
            EXPECT_EQ(this->values(c), inserted(kStart, pos, {7})) << where(capacity, pos);
            if (capacity > 4) {
                EXPECT_EQ(c.data(), before) << where(capacity, pos);
                EXPECT_EQ(c.capacity(), capacity) << where(capacity, pos);
            } else {
                EXPECT_EQ(c.capacity(), 9u) << where(capacity, pos);
            }
        }
}

TYPED_TEST(Containers, InsertingRangesAtEachPosition) {
    const std::vector<int> more = {7, 88, 999};
    for (std::uint32_t capacity : {4u, 6u, 7u, 12u})
        for (std::uint32_t n = 1; n <= 3; ++n)
            for (std::uint32_t pos = 0; pos <= 4; ++pos) {
                const std::vector<TypeParam> items = this->elements(more);
                x::cluster<TypeParam> c = this->clusterOf(kStart, capacity);
                const TypeParam* before = c.data();
                c.insert(pos, n, items.data(), kDefault);
                const std::vector<int> added(more.begin(), more.begin() + n);
                EXPECT_EQ(this->values(c), inserted(kStart, pos, added)) << where(capacity, pos) << ", " << n;
                EXPECT_EQ(c.data() == before, capacity - 4 >= n) << where(capacity, pos) << ", " << n;
                for (std::uint32_t i = 0; i < 3; ++i)
                    EXPECT_EQ(Element<TypeParam>::read(items[i]), more[i]) << "the items are left as they were";
            }
}

// Inserting an element of the same cluster inserts its value from before the
// insertion, wherever it lies relative to the position, with and without room.
TYPED_TEST(Containers, InsertingItsOwnElements) {
    for (std::uint32_t capacity : {4u, 9u})
        for (std::uint32_t pos = 0; pos <= 4; ++pos)
            for (std::uint32_t from = 0; from < 4; ++from) {
                x::cluster<TypeParam> c = this->clusterOf(kStart, capacity);
                c.insert(pos, c[from], kDefault);
                EXPECT_EQ(this->values(c), inserted(kStart, pos, {kStart[from]}))
                    << where(capacity, pos) << ", c[" << from << "]";
            }
    // Ranges of its own elements, also across the position.
    for (std::uint32_t capacity : {4u, 12u})
        for (std::uint32_t pos = 0; pos <= 4; ++pos)
            for (std::uint32_t from = 0; from < 4; ++from)
                for (std::uint32_t n = 1; from + n <= 4; ++n) {
                    x::cluster<TypeParam> c = this->clusterOf(kStart, capacity);
                    c.insert(pos, n, c.data() + from, kDefault);
                    const std::vector<int> items(kStart.begin() + from, kStart.begin() + from + n);
                    EXPECT_EQ(this->values(c), inserted(kStart, pos, items))
                        << where(capacity, pos) << ", " << n << " from " << from;
                }
}

// With the default spare, or a spare equal to the free positions the removal
// leaves, the elements above move down in the same storage: the data pointer
// and the capacity stay, and the positions given up keep their old values.
TYPED_TEST(Containers, RemovalThatKeepsItsStorage) {
    const std::vector<int> start = {1, 22, 333, 4444, 55555};
    for (std::uint32_t capacity : {5u, 8u})
        for (std::uint32_t pos = 0; pos < 5; ++pos)
            for (std::uint32_t n = 1; pos + n <= 5; ++n)
                for (std::uint32_t spare : {kDefault, capacity - (5 - n)}) {
                    x::cluster<TypeParam> c = this->clusterOf(start, capacity);
                    const std::vector<int> before = this->storage(c);
                    const TypeParam* data = c.data();
                    c.remove(pos, n, spare);
                    std::vector<int> expected = start;
                    expected.erase(expected.begin() + pos, expected.begin() + pos + n);
                    const std::string what = where(capacity, pos) + ", " + std::to_string(n) + " removed";
                    EXPECT_EQ(this->values(c), expected) << what;
                    EXPECT_EQ(c.data(), data) << what;
                    EXPECT_EQ(c.capacity(), capacity) << what;
                    const std::vector<int> after = this->storage(c);
                    for (std::uint32_t i = 5 - n; i < capacity; ++i)
                        EXPECT_EQ(after[i], before[i]) << what << ": stale position " << i;
                }
}

// Any other spare copies what is left into new storage with that many free positions.
TYPED_TEST(Containers, RemovalThatRebuilds) {
    const std::vector<int> start = {1, 22, 333, 4444, 55555};
    for (std::uint32_t pos = 0; pos < 5; ++pos)
        for (std::uint32_t n = 1; pos + n <= 5; ++n)
            for (std::uint32_t spare : {0u, 1u, 6u}) {
                x::cluster<TypeParam> c = this->clusterOf(start, 8);
                if (spare == 8 - (5 - n)) continue;  // the free positions: the storage stays
                c.remove(pos, n, spare);
                std::vector<int> expected = start;
                expected.erase(expected.begin() + pos, expected.begin() + pos + n);
                const std::string what = "at " + std::to_string(pos) + ", " + std::to_string(n) + " removed, spare " +
                                         std::to_string(spare);
                EXPECT_EQ(this->values(c), expected) << what;
                EXPECT_EQ(c.capacity(), 5 - n + spare) << what;
            }
}

// Assignment makes an independent copy of the used elements, capacity = count;
// from itself it keeps its elements.
TYPED_TEST(Containers, ClusterAssignment) {
    x::cluster<TypeParam> source = this->clusterOf(kStart, 9);
    x::cluster<TypeParam> target = this->clusterOf({7, 88}, 2);
    target = source;
    EXPECT_EQ(this->values(target), kStart);
    EXPECT_EQ(target.capacity(), 4u);
    EXPECT_NE(target.data(), source.data());
    target[0] = Element<TypeParam>::make(999);
    EXPECT_EQ(this->values(source), kStart) << "the copy shares nothing";
    source = std::as_const(source);
    EXPECT_EQ(this->values(source), kStart);
    EXPECT_EQ(source.capacity(), 4u);
    target = x::cluster<TypeParam>();
    EXPECT_EQ(target.data(), nullptr);
    EXPECT_TRUE(target.empty());
}

// Buffers assign element by element: in place for the same capacity, into
// new storage of the source's capacity otherwise.
TYPED_TEST(Containers, BufferAssignment) {
    x::buffer<TypeParam> source(4), same(4), other(2);
    for (std::uint32_t i = 0; i < 4; ++i) source[i] = Element<TypeParam>::make(kStart[i]);
    const TypeParam* inPlace = same.data();
    same = source;
    EXPECT_EQ(same.data(), inPlace);
    other = source;
    EXPECT_EQ(other.capacity(), 4u);
    const x::buffer<TypeParam> copy(source);
    EXPECT_NE(copy.data(), source.data());
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Element<TypeParam>::read(same[i]), kStart[i]) << i;
        EXPECT_EQ(Element<TypeParam>::read(other[i]), kStart[i]) << i;
        EXPECT_EQ(Element<TypeParam>::read(copy[i]), kStart[i]) << i;
    }
    source = std::as_const(source);
    EXPECT_EQ(Element<TypeParam>::read(source[3]), kStart[3]);
}

// What moves in place constructs and destroys nothing; storage that is
// replaced is destroyed whole, every element once, stale ones too.
TEST(CountedElements, OnlyStorageThatIsReplacedMakesAndDestroysElements) {
    Counted::resetCounts();
    {
        x::cluster<Counted> c;
        const Counted items[] = {Counted(1), Counted(2), Counted(3)};
        c.insert(0, 3, items, 5);  // capacity 8
        ASSERT_EQ(c.capacity(), 8u);
        const long made = Counted::made, destroyed = Counted::destroyed;

        c.insert(0, items[2], kDefault);
        c.insert(2, 2, items, kDefault);
        c.insert(1, 2, c.data() + 3, kDefault);
        c.remove(0, 2, kDefault);
        c.remove(1, 3, c.capacity() - (c.size() - 3));
        EXPECT_EQ(Counted::made, made) << "in place: assignments only";
        EXPECT_EQ(Counted::destroyed, destroyed);
        EXPECT_EQ(Counted::copied, 0);

        c.remove(0, 1, 2);
        EXPECT_EQ(Counted::destroyed - destroyed, 8) << "the old storage, whole";
        EXPECT_EQ(Counted::made - made, c.size() + 2) << "the new storage, whole";
        EXPECT_EQ(Counted::alive(), 3 + c.capacity());
    }
    EXPECT_EQ(Counted::alive(), 0);
}

}  // namespace
