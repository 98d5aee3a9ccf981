// The determinism battery through the loaded module, against the golden item
// hashes of the reference build: a build, compiler, flag or C library that
// paints one bit differently fails here, naming the items where it shows.
#include <gtest/gtest.h>

#include "host/Battery.h"
#include "tests/LoadedModule.h"

namespace {

using namespace vexil::host;

TEST(Determinism, TheBatteryIsBitExactAgainstTheGoldenHashes) {
    const std::vector<BatteryResult> results = runBattery(vexil::test::loadedModule());
    const std::vector<std::string> differing = differingItems(results, batteryGolden());
    ASSERT_TRUE(differing.empty()) << "first differing item: " << differing.front() << " (" << differing.size()
                                   << " of " << batteryGolden().size() << " differ; cos: " << cosVariant() << ")";
    EXPECT_EQ(combinedHash(results), combinedHash(batteryGolden()));
}

// The battery itself is a fixed function of the module: two runs agree, and
// every item draws samples.
TEST(Determinism, TheBatteryRepeatsItself) {
    const std::vector<BatteryResult> first = runBattery(vexil::test::loadedModule());
    const std::vector<BatteryResult> second = runBattery(vexil::test::loadedModule());
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].item, second[i].item);
        EXPECT_EQ(first[i].hash, second[i].hash) << first[i].item;
        EXPECT_GT(first[i].samples, 700u) << first[i].item;
    }
}

// A difference is named by its item, and a missing or extra item is told too.
TEST(Determinism, DifferencesNameTheirItems) {
    std::vector<BatteryResult> results = runBattery(vexil::test::loadedModule());
    results[3].hash ^= 1;
    results.pop_back();
    const std::vector<std::string> differing = differingItems(results, batteryGolden());
    ASSERT_EQ(differing.size(), 2u);
    EXPECT_EQ(differing[0], results[3].item);
    EXPECT_EQ(differing[1], std::string(batteryGolden().back().item) + " (missing)");
}

}  // namespace
