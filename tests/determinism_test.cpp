// The determinism battery through the loaded module, against the golden item
// hashes of the reference build: a build, compiler, flag or C library that
// paints one bit differently fails here, naming the items where it shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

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

// --print-golden's rows carry the run's hash in this build's column and the
// table's in the other, a row per item in battery order, so that pasting what
// one build prints leaves the other build's hashes as they were.
TEST(Determinism, GoldenRowsTakeThisBuildsColumnFromTheRun) {
    std::vector<BatteryResult> results = runBattery(vexil::test::loadedModule());
    results[3].hash ^= 1;
    std::ostringstream printed;
    writeGoldenRows(results, printed);

    const auto hex = [](std::uint64_t hash) {
        char text[24];
        std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(hash));
        return std::string(text);
    };
    const std::span<const BatteryGoldenRow> table = batteryGoldenRows();
    const bool portable = builtCosine() == BatteryCosine::Portable;
    std::istringstream lines(printed.str());
    std::string line;
    std::size_t i = 0;
    for (; std::getline(lines, line); ++i) {
        ASSERT_LT(i, table.size()) << line;
        const std::string library = hex(portable ? table[i].library : results[i].hash);
        const std::string portableHash = hex(portable ? results[i].hash : table[i].portable);
        EXPECT_NE(line.find(", " + library + ", " + portableHash + "},"), std::string::npos) << line;
        EXPECT_EQ(line.find("{\"" + results[i].item.substr(0, results[i].item.find('"'))), 4u) << line;
    }
    EXPECT_EQ(i, table.size());
}

}  // namespace
