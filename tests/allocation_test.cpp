// Allocation behaviour of the module, seen through a counting operator new
// that this test binary exports to the module it loads: colour requests
// allocate nothing, and an allocation failure at any point inside the factory,
// a copy or a getter releases everything already allocated and propagates.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>

#include "tests/LoadedModule.h"

namespace {

std::atomic<long> gLive{0};         // allocations not yet released
thread_local long tAllocations = 0;  // allocations made by this thread
thread_local long tFailAfter = -1;   // allocations this thread may still make; -1 for no limit

void* allocate(std::size_t size) {
    if (tFailAfter == 0) throw std::bad_alloc();
    if (tFailAfter > 0) --tFailAfter;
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

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

using vexil::host::Text;
using vexil::host::TextureObject;

TEST(Allocation, ColourRequestsAllocateNothing) {
    TextureObject t = vexil::test::newTexture();
    const auto sweep = [&] {
        const long before = tAllocations;
        for (int n = 0; n < 20000; ++n) t.colorAt({0.013f * n - 50.0f, 0.7f * (n % 11), -0.01f * n});
        return tAllocations - before;
    };
    EXPECT_EQ(sweep(), 0);
    ASSERT_TRUE(t.setValue(10, true) && t.setValue(11, true) && t.setValue(0, 0.9f));
    EXPECT_EQ(sweep(), 0) << "random options and turbulence";
    ASSERT_TRUE(t.setValue(12, Text()));
    EXPECT_EQ(sweep(), 0) << "axis without text";
}

// Runs operation with the 1st, 2nd, ... allocation failing until it succeeds;
// every failed attempt must leave no allocation behind.
template <typename Operation>
int failEachAllocationInTurn(Operation operation) {
    for (int allowed = 0; allowed < 100; ++allowed) {
        const long live = gLive;
        tFailAfter = allowed;
        try {
            operation();
            tFailAfter = -1;
            return allowed;
        } catch (const std::bad_alloc&) {
            tFailAfter = -1;
            EXPECT_EQ(gLive, live) << "leak after failing allocation " << allowed + 1;
        }
    }
    tFailAfter = -1;
    ADD_FAILURE() << "never succeeded";
    return -1;
}

TEST(Allocation, FactoryReleasesEverythingOnFailure) {
    void* library = dlopen(VEXIL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    const auto factory = reinterpret_cast<OrzaGetNewObject>(dlsym(library, "GetNewObject"));
    ASSERT_NE(factory, nullptr);
    const int needed = failEachAllocationInTurn([&] {
        OrzaPlugin::Object* o = factory();
        o->deallocate(o);
    });
    EXPECT_EQ(needed, 6) << "object, list array, three choice texts, axis text";
    dlclose(library);
}

TEST(Allocation, CopyReleasesEverythingOnFailureAndLeavesTheSourceAlone) {
    TextureObject source = vexil::test::newTexture();
    ASSERT_TRUE(source.setValue(12, Text("Y")));
    const int needed = failEachAllocationInTurn([&] {
        OrzaPlugin::Object* copy = source.object().makeCopy();
        copy->deallocate(copy);
    });
    EXPECT_EQ(needed, 6);
    EXPECT_EQ(source.value(12), vexil::host::Value(Text("Y")));
    EXPECT_EQ(source.parameter(12).choices, (std::vector<Text>{"X", "Y", "Z"}));
}

TEST(Allocation, GettersReleaseWhatTheyAllocatedOnFailure) {
    const TextureObject t = vexil::test::newTexture();
    const OrzaPlugin::Object& o = t.object();
    EXPECT_EQ(failEachAllocationInTurn([&] {
                  OrzaPlugin::List<OrzaPlugin::String> choices = o.getParameterValues(12);
                  o.deallocate(choices);
              }),
              4);
    EXPECT_EQ(failEachAllocationInTurn([&] {
                  OrzaPlugin::String name = o.getParameterName(7);
                  o.deallocate(name);
              }),
              1);
    // A failed axis read leaves the host's String as it was.
    OrzaPlugin::String out = o.getLabel();
    tFailAfter = 0;
    EXPECT_THROW(o.getParameterValue(12, out), std::bad_alloc);
    tFailAfter = -1;
    EXPECT_STREQ(out.get(), "Vexil Texture");
    o.deallocate(out);
}

}  // namespace
