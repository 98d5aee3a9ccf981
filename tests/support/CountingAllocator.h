// A replacement of the global allocator for tests: it counts allocations and
// can be told to fail from the n-th one on. The test binary that links it
// exports it, so a module the test loads allocates through it too.
#ifndef VEXIL_TESTS_COUNTING_ALLOCATOR_H
#define VEXIL_TESTS_COUNTING_ALLOCATOR_H

#include <gtest/gtest.h>

#include <memory>
#include <new>

namespace vexil::test {

// Allocations made and not yet released, over all threads.
long liveAllocations();
// Allocations made by this thread so far.
long threadAllocations();
// This thread may make n more allocations; the next ones throw
// std::bad_alloc. -1 lifts the limit.
void allowAllocations(long n);

// Keeps the compiler from proving that value's allocations are unused (it may
// elide a new/delete pair whose pointer never escapes).
template <typename T>
void escape(T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

// Runs operation with its 1st, 2nd, ... allocation failing until it
// succeeds; after every failed attempt nothing may be left allocated, and
// check() (if given) must hold. Returns the number of allocations the
// operation needed, or -1 when it never succeeded.
template <typename Operation, typename Check>
int failEachAllocationInTurn(Operation operation, Check check) {
    for (int allowed = 0; allowed < 200; ++allowed) {
        const long live = liveAllocations();
        allowAllocations(allowed);
        try {
            operation();
            allowAllocations(-1);
            return allowed;
        } catch (const std::bad_alloc&) {
            allowAllocations(-1);
            EXPECT_EQ(liveAllocations(), live) << "leak after failing allocation " << allowed + 1;
            check();
        } catch (...) {
            allowAllocations(-1);
            ADD_FAILURE() << "an exception other than std::bad_alloc after failing allocation " << allowed + 1;
            return -1;
        }
    }
    allowAllocations(-1);
    ADD_FAILURE() << "never succeeded";
    return -1;
}

template <typename Operation>
int failEachAllocationInTurn(Operation operation) {
    return failEachAllocationInTurn(operation, [] {});
}

// What failEachAllocationInTurnOnFresh found: the allocations the operation
// needed (-1 when it never succeeded), the world it succeeded on and that
// world's snapshot from before the operation.
template <typename World, typename Snapshot>
struct FreshOutcome {
    int allocations = -1;
    std::unique_ptr<World> world;
    Snapshot before{};
};

// The same on a fresh world for every attempt, so that no attempt sees what
// an earlier one left behind (a grown stack, a made default object):
// setUp() builds one (a std::unique_ptr, its allocations not limited) and
// operation(world) runs with the limit. After every failure nothing may be
// left allocated and snapshot(world) must read as it did before the attempt.
template <typename SetUp, typename Operation, typename Snapshot>
auto failEachAllocationInTurnOnFresh(SetUp setUp, Operation operation, Snapshot snapshot)
    -> FreshOutcome<typename decltype(setUp())::element_type, decltype(snapshot(*setUp()))> {
    for (int allowed = 0; allowed < 200; ++allowed) {
        auto world = setUp();
        auto before = snapshot(*world);
        const long live = liveAllocations();
        allowAllocations(allowed);
        try {
            operation(*world);
            allowAllocations(-1);
            return {allowed, std::move(world), std::move(before)};
        } catch (const std::bad_alloc&) {
            allowAllocations(-1);
            EXPECT_EQ(liveAllocations(), live) << "leak after failing allocation " << allowed + 1;
            EXPECT_EQ(snapshot(*world), before) << "changed after failing allocation " << allowed + 1;
        } catch (...) {
            allowAllocations(-1);
            ADD_FAILURE() << "an exception other than std::bad_alloc after failing allocation " << allowed + 1;
            return {};
        }
    }
    allowAllocations(-1);
    ADD_FAILURE() << "never succeeded";
    return {};
}

}  // namespace vexil::test

#endif  // VEXIL_TESTS_COUNTING_ALLOCATOR_H
