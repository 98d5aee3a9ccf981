/*
 * Routes the single and array forms of global new and delete through one malloc and free pair. The
 * live count is shared by all threads, while the allocation count and the allowance belong to the
 * calling thread.
 */
#include "tests/support/CountingAllocator.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> gLive{0};
thread_local long tAllocations = 0;
thread_local long tAllowed = -1;

void* allocate(std::size_t size) {
    // Once the allowance is 0 this keeps throwing until it is set again; a negative one is never
    // counted down.
    if (tAllowed == 0) throw std::bad_alloc();
    if (tAllowed > 0) --tAllowed;
    // malloc(0) may return null, which would look like a failure.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    ++tAllocations;
    ++gLive;
    return p;
}

void release(void* p) noexcept {
    if (!p) return;
    --gLive;
    std::free(p);
}

}  // namespace

namespace vexil::test {
long liveAllocations() { return gLive; }
long threadAllocations() { return tAllocations; }
void allowAllocations(long n) { tAllowed = n; }
}  // namespace vexil::test

// Default visibility: the binary exports these to the modules it loads.
#define VEXIL_REPLACEMENT __attribute__((visibility("default")))
VEXIL_REPLACEMENT void* operator new(std::size_t size) { return allocate(size); }
VEXIL_REPLACEMENT void* operator new[](std::size_t size) { return allocate(size); }
VEXIL_REPLACEMENT void operator delete(void* p) noexcept { release(p); }
VEXIL_REPLACEMENT void operator delete[](void* p) noexcept { release(p); }
VEXIL_REPLACEMENT void operator delete(void* p, std::size_t) noexcept { release(p); }
VEXIL_REPLACEMENT void operator delete[](void* p, std::size_t) noexcept { release(p); }
