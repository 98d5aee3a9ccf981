// The determinism battery: a fixed set of settings and positions, chosen where
// colours are most fragile (every option, every axis and axes that name none,
// turbulence over many octave counts, signed zeros, subnormals, huge and
// non-finite coordinates, the edges of lines one float step either side, and
// points bisected to each colour transition), evaluated through a loaded
// module and hashed item by item. A build or machine that paints one bit
// differently changes the hash of the item that shows it.
#ifndef VEXIL_HOST_BATTERY_H
#define VEXIL_HOST_BATTERY_H

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "host/TextureModule.h"

namespace vexil::host {

struct BatteryResult {
    std::string item;         // what the item sets, e.g. "turbulence 0.6, octaves 8"
    std::uint64_t hash = 0;   // FNV-1a over the samples' position and colour bits
    std::uint32_t samples = 0;
};

struct BatteryGolden {
    const char* item;
    std::uint64_t hash;
};

// The cosine the noise takes its weights from, whose last bits the colours
// show: the C library's (the default build) or its own (VEXIL_PORTABLE_COS).
enum class BatteryCosine { Library, Portable };

// One item of the golden table: its hash in either build.
struct BatteryGoldenRow {
    const char* item;
    std::uint64_t library;   // with the C library's cos
    std::uint64_t portable;  // with the portable cosine
    constexpr std::uint64_t hash(BatteryCosine cosine) const {
        return cosine == BatteryCosine::Portable ? portable : library;
    }
};

// Runs every item on fresh objects of the module (one of "Vexil Texture").
std::vector<BatteryResult> runBattery(const TextureModule& module);

// The golden table, both builds' hashes of every item (host/BatteryGolden.cpp);
// the cosine this build was made with; and that build's column of the table,
// which the battery's verdicts go by.
std::span<const BatteryGoldenRow> batteryGoldenRows();
BatteryCosine builtCosine();
std::span<const BatteryGolden> batteryGolden();
// Combined hashes of results and of a golden column.
std::uint64_t combinedHash(std::span<const BatteryResult> results);
std::uint64_t combinedHash(std::span<const BatteryGolden> golden);

// The items whose hash differs from the golden one (or that one side lacks),
// in battery order; empty when the results are bit-exact.
std::vector<std::string> differingItems(std::span<const BatteryResult> results,
                                        std::span<const BatteryGolden> golden);

// Runs the battery and writes the verdict against the golden values: the
// module, the cos variant, the battery's size and hash, then "bit-exact" or
// the items that differ. Answers whether it was bit-exact.
bool selftest(const TextureModule& module, std::ostream& out);

// The golden table's rows as C++ to paste into host/BatteryGolden.cpp: the
// results' hashes in this build's column, the other column as the table holds
// it for the item (zero for an item it lacks, until the other build prints it).
void writeGoldenRows(std::span<const BatteryResult> results, std::ostream& out);

// The variant of the C library's cos that this process uses, as far as the
// library lets a program tell (on x86-64 glibc: by the CPU features it has
// enabled, tunables included).
std::string cosVariant();

}  // namespace vexil::host

#endif  // VEXIL_HOST_BATTERY_H
