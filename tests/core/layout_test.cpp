// The words of every container, in order: the same formulas hold on 64-bit
// targets, and on 32-bit ones they come to exactly one 32-bit word a field.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "core/Cluster.h"
#include "core/Connector.h"
#include "core/String.h"
#include "core/Variable.h"

namespace {

struct Probe {
    virtual ~Probe() = default;
};

constexpr std::size_t kWord = sizeof(void*);
using Handle = x::iconnector<Probe>;
using Node = Handle::node;
using Table = x::variable<float>::table;

static_assert(sizeof(x::buffer<char>) == 2 * kWord && sizeof(x::string<char>) == 2 * kWord);
static_assert(sizeof(x::cluster<x::string<char>>) == 3 * kWord);
static_assert(sizeof(x::variable<float>) == 2 * kWord);
static_assert(sizeof(Table) == 7 * kWord + 8);
static_assert(sizeof(Handle) == kWord);
static_assert(sizeof(Node) == 2 * kWord && offsetof(Node, object) == 0 && offsetof(Node, references) == kWord);
static_assert(offsetof(Table, construct) == 0 && offsetof(Table, copycon) == kWord &&
              offsetof(Table, destruct) == 2 * kWord && offsetof(Table, assign) == 3 * kWord &&
              offsetof(Table, fix) == 4 * kWord && offsetof(Table, reserved) == 5 * kWord &&
              offsetof(Table, derefer) == 6 * kWord && offsetof(Table, typeCode) == 7 * kWord &&
              offsetof(Table, constant) == 7 * kWord + 4);

// On a 32-bit target: buffer and string 8 bytes, cluster 12, variable 8, a type table 36, a handle 4, a node 8.
static_assert(kWord != 4 || (sizeof(x::buffer<char>) == 8 && sizeof(x::string<char>) == 8 &&
                             sizeof(x::cluster<x::string<char>>) == 12 && sizeof(x::variable<float>) == 8 &&
                             sizeof(Table) == 36 && sizeof(Handle) == 4 && sizeof(Node) == 8));

TEST(Layout, HeaderThenStorageThenCount) {
    // The header comes first and the storage pointer after it: read them back from the bytes.
    x::cluster<x::string<char>> names(3);
    std::uint32_t header;
    std::memcpy(&header, &names, sizeof header);
    EXPECT_EQ(header, 6u);
    void* storage;
    std::memcpy(&storage, reinterpret_cast<const char*>(&names) + kWord, sizeof storage);
    EXPECT_EQ(storage, names.data());
    std::uint32_t count;
    std::memcpy(&count, reinterpret_cast<const char*>(&names) + 2 * kWord, sizeof count);
    EXPECT_EQ(count, 3u);
}

}  // namespace
