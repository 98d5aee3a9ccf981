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
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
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

// The cosines whose bits the golden table holds, each a column of it. The
// noise's own cosine is correctly rounded: one answer on every IEEE-754
// target. A VEXIL_LIBM_COS module takes the C library's cos, whose last bits
// differ between libraries and CPUs; glibc's variants, as far as they have
// been run, round alike within two kinds: those that fuse multiply-adds
// (x86-64 FMA, aarch64) and those that do not (x86-64 SSE2 and AVX, i386).
enum class BatteryCosine { Portable, LibmFused, LibmUnfused };
inline constexpr BatteryCosine kBatteryCosines[] = {BatteryCosine::Portable, BatteryCosine::LibmFused,
                                                    BatteryCosine::LibmUnfused};

// A column's name, as vexil_battery --column takes it: "portable-cr",
// "libm-fused" or "libm-unfused"; and the inverse, empty for another text.
const char* columnName(BatteryCosine cosine);
std::optional<BatteryCosine> columnNamed(std::string_view name);

// One item of the golden table: its hash with each cosine.
struct BatteryGoldenRow {
    const char* item;
    std::uint64_t portable;
    std::uint64_t libmFused;
    std::uint64_t libmUnfused;
    constexpr std::uint64_t hash(BatteryCosine cosine) const {
        return cosine == BatteryCosine::Portable ? portable : cosine == BatteryCosine::LibmFused ? libmFused : libmUnfused;
    }
};

// Runs every item on fresh objects of the module (one of "Vexil Texture").
std::vector<BatteryResult> runBattery(const TextureModule& module);

// The golden table (host/BatteryGolden.cpp) and one of its columns.
std::span<const BatteryGoldenRow> batteryGoldenRows();
std::span<const BatteryGolden> batteryGolden(BatteryCosine cosine);

// The cosine a module paints with, told by the battery's witness items: a
// few points where the three columns' colours differ (a cosine's rounding
// moves a line edge there). Empty when the witnesses match no column: a
// module with the cos of another C library or CPU, or one that paints other
// colours altogether. From a battery's results, or by running the witnesses
// alone (a few dozen samples, well under a millisecond).
std::optional<BatteryCosine> cosineOf(std::span<const BatteryResult> results);
std::optional<BatteryCosine> cosineOf(const TextureModule& module);

// The cosine as a record names it: "portable-cr", or "libm" for every other
// (the C library's, whichever variant).
const char* recordedCosineName(std::optional<BatteryCosine> cosine);

// The column a module's battery is held to: the portable one for the noise's
// own cosine, else the fused variants' (the reference machine's).
BatteryCosine referenceColumn(std::optional<BatteryCosine> cosine);

// Combined hashes of results and of a golden column.
std::uint64_t combinedHash(std::span<const BatteryResult> results);
std::uint64_t combinedHash(std::span<const BatteryGolden> golden);

// The items whose hash differs from the golden one (or that one side lacks),
// in battery order; empty when the results are bit-exact.
std::vector<std::string> differingItems(std::span<const BatteryResult> results,
                                        std::span<const BatteryGolden> golden);

// Runs the battery and writes the verdict against a column, by default the
// module's reference column: the module, its cosine (for the C library's,
// the variant), the battery's size and hash, then "bit-exact" or the items
// that differ. Answers whether it was bit-exact.
bool selftest(const TextureModule& module, std::ostream& out, std::optional<BatteryCosine> column = {});

// The golden table's rows as C++ to paste into host/BatteryGolden.cpp: the
// results' hashes in the given column, the others as the table holds them
// for the item (zero for an item it lacks, until a module of that cosine
// prints it).
void writeGoldenRows(std::span<const BatteryResult> results, BatteryCosine column, std::ostream& out);

// The variant of the C library's cos that this process uses, as far as the
// library lets a program tell (on x86-64 glibc: by the CPU features it has
// enabled, tunables included).
std::string cosVariant();

}  // namespace vexil::host

#endif  // VEXIL_HOST_BATTERY_H
