// Loading and unloading the module, in a binary of its own that holds no other
// reference to it, with the counting allocator exported to the module.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "plugin/OrzaModule.h"
#include "tests/support/CountingAllocator.h"

namespace {

bool mapped(const char* path) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps)) found = std::strstr(line, path) != nullptr;
    std::fclose(maps);
    return found;
}

// Loading runs the module's static initialisers and unloading their
// destructors: over many rounds nothing is left allocated, and the module
// really goes (nothing in it pins it in memory).
TEST(ModuleLifetime, LoadingAndUnloadingLeavesNothingBehind) {
    const char* path = VEXIL_MODULE_PATH;
    char resolved[4096];
    ASSERT_NE(realpath(path, resolved), nullptr);
    const long live = vexil::test::liveAllocations();
    for (int round = 0; round < 25; ++round) {
        void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        const auto factory = reinterpret_cast<OrzaGetNewObject>(dlsym(library, "GetNewObject"));
        OrzaPlugin::Object* o = factory();
        o->deallocate(o);
        ASSERT_EQ(dlclose(library), 0);
        EXPECT_FALSE(mapped(resolved)) << "round " << round;
    }
    EXPECT_EQ(vexil::test::liveAllocations(), live);
}

}  // namespace
