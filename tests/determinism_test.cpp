// The determinism battery through the loaded module, against the golden item
// hashes of the reference build: a build, compiler, flag or C library that
// paints one bit differently fails here, naming the items where it shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <span>
#include <sstream>

#include "host/Battery.h"
#include "tests/LoadedModule.h"

namespace {

using namespace vexil::host;

// The column this build's module must paint: the portable one, or for the C
// library's cos the kind of variant this process's glibc picks.
BatteryCosine expectedColumn() {
#if !defined(VEXIL_LIBM_COS)
    return BatteryCosine::Portable;
#else
    const std::string variant = cosVariant();
    return variant == "glibc x86-64 FMA" || variant == "glibc aarch64" ? BatteryCosine::LibmFused
                                                                       : BatteryCosine::LibmUnfused;
#endif
}

TEST(Determinism, TheBatteryIsBitExactAgainstTheGoldenHashes) {
    const std::vector<BatteryResult> results = runBattery(vexil::test::loadedModule());
    const std::span<const BatteryGolden> golden = batteryGolden(expectedColumn());
    const std::vector<std::string> differing = differingItems(results, golden);
    ASSERT_TRUE(differing.empty()) << "first differing item: " << differing.front() << " (" << differing.size()
                                   << " of " << golden.size() << " differ; cos: " << cosVariant() << ")";
    EXPECT_EQ(combinedHash(results), combinedHash(golden));
}

// The witness items tell the module's cosine, from a whole battery and alone,
// and the record's name for it follows.
TEST(Determinism, TheWitnessesTellTheModulesCosine) {
    const vexil::host::TextureModule& module = vexil::test::loadedModule();
    EXPECT_EQ(cosineOf(module), expectedColumn());
    EXPECT_EQ(cosineOf(runBattery(module)), expectedColumn());
    EXPECT_STREQ(recordedCosineName(expectedColumn()),
                 expectedColumn() == BatteryCosine::Portable ? "portable-cr" : "libm");
    EXPECT_STREQ(recordedCosineName(std::nullopt), "libm");
}

// Every pair of columns differs in each witness item, so that a witness alone
// tells every cosine from every other; elsewhere the cosines agree, the
// battery's other items holding no sample where they round apart.
TEST(Determinism, EachWitnessTellsEveryColumnApart) {
    for (const BatteryGoldenRow& row : batteryGoldenRows()) {
        const bool witness = std::string(row.item).rfind("cosine witnesses", 0) == 0;
        for (const BatteryCosine a : kBatteryCosines)
            for (const BatteryCosine b : kBatteryCosines)
                if (a != b) {
                    EXPECT_EQ(row.hash(a) != row.hash(b), witness) << row.item;
                }
    }
    for (const BatteryCosine cosine : kBatteryCosines) EXPECT_EQ(columnNamed(columnName(cosine)), cosine);
    EXPECT_EQ(columnNamed("libm"), std::nullopt);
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
        const bool witness = first[i].item.rfind("cosine witnesses", 0) == 0;  // its probes alone
        EXPECT_GE(first[i].samples, witness ? 4u : 700u) << first[i].item;
    }
}

// A difference is named by its item, and a missing or extra item is told too.
TEST(Determinism, DifferencesNameTheirItems) {
    std::vector<BatteryResult> results = runBattery(vexil::test::loadedModule());
    results[3].hash ^= 1;
    results.pop_back();
    const std::span<const BatteryGolden> golden = batteryGolden(expectedColumn());
    const std::vector<std::string> differing = differingItems(results, golden);
    ASSERT_EQ(differing.size(), 2u);
    EXPECT_EQ(differing[0], results[3].item);
    EXPECT_EQ(differing[1], std::string(golden.back().item) + " (missing)");
}

// --print-golden's rows carry the run's hash in the named column and the
// table's in the others, a row per item in battery order, so that pasting
// what one module prints leaves the other cosines' hashes as they were.
TEST(Determinism, GoldenRowsTakeTheNamedColumnFromTheRun) {
    std::vector<BatteryResult> results = runBattery(vexil::test::loadedModule());
    results[3].hash ^= 1;
    const auto hex = [](std::uint64_t hash) {
        char text[24];
        std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(hash));
        return std::string(text);
    };
    const std::span<const BatteryGoldenRow> table = batteryGoldenRows();
    for (const BatteryCosine column : kBatteryCosines) {
        std::ostringstream printed;
        writeGoldenRows(results, column, printed);
        std::istringstream lines(printed.str());
        std::string line;
        std::size_t i = 0;
        for (; std::getline(lines, line); ++i) {
            ASSERT_LT(i, table.size()) << line;
            std::string hashes;
            for (const BatteryCosine c : kBatteryCosines)
                hashes += ", " + hex(c == column ? results[i].hash : table[i].hash(c));
            EXPECT_NE(line.find(hashes + "},"), std::string::npos) << columnName(column) << ": " << line;
            EXPECT_EQ(line.find("{\"" + results[i].item.substr(0, results[i].item.find('"'))), 4u) << line;
        }
        EXPECT_EQ(i, table.size());
    }
}

}  // namespace
