// Allocation behaviour of the module, seen through the counting allocator
// that this test binary exports to the module it loads: colour requests
// allocate nothing, and an allocation failure at any point inside the factory,
// a copy or a getter releases everything already allocated and propagates.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "tests/LoadedModule.h"
#include "tests/support/CountingAllocator.h"

namespace {

using vexil::host::Text;
using vexil::host::TextureObject;
using vexil::test::allowAllocations;
using vexil::test::failEachAllocationInTurn;
using vexil::test::threadAllocations;

TEST(Allocation, ColourRequestsAllocateNothing) {
    TextureObject t = vexil::test::newTexture();
    const auto sweep = [&] {
        const long before = threadAllocations();
        for (int n = 0; n < 20000; ++n) t.colorAt({0.013f * n - 50.0f, 0.7f * (n % 11), -0.01f * n});
        return threadAllocations() - before;
    };
    EXPECT_EQ(sweep(), 0);
    ASSERT_TRUE(t.setValue(10, true) && t.setValue(11, true) && t.setValue(0, 0.9f));
    EXPECT_EQ(sweep(), 0) << "random options and turbulence";
    ASSERT_TRUE(t.setValue(12, Text()));
    EXPECT_EQ(sweep(), 0) << "axis without text";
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
    allowAllocations(0);
    EXPECT_THROW(o.getParameterValue(12, out), std::bad_alloc);
    allowAllocations(-1);
    EXPECT_STREQ(out.get(), "Vexil Texture");
    o.deallocate(out);
}

}  // namespace
