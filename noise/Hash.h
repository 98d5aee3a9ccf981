// Reproducible pseudo-random numbers from an integer, by two table lookups: the
// low 8 bits of the integer pick an entry of a permutation, which picks a row of
// three values. Results repeat with period 256 and lie strictly in (0, 1).
#ifndef VEXIL_NOISE_HASH_H
#define VEXIL_NOISE_HASH_H

#include <cstdint>

namespace vexil {

class Hash {
public:
    // A permutation of 0..255 in entries 0 to 255, repeated in entries 256 to 511.
    static const std::uint8_t hash[512];
    // 256 rows of three; every value is the double nearest a number of six
    // decimals in [0.001223, 0.999742] (so within 2^-53 relative of it).
    static const double hashpntf[768];

    // Writes the row of value to out[0..2]. Range of each: [0.001223, 0.999742];
    // no continuity: neighbouring values have unrelated rows.
    static void FromValue(int value, double* out) noexcept {
        const double* row = rowOf(value);
        out[0] = row[0];
        out[1] = row[1];
        out[2] = row[2];
    }
    // The first value of the row of value. Range and continuity as above.
    static double FromValue(int value) noexcept { return rowOf(value)[0]; }

private:
    static constexpr std::uint32_t kLow8Bits = 255u;  // the period: a value picks one of 256 permutation entries
    static constexpr std::uint32_t kRowWidth = 3u;    // one value for each noise coefficient a seed derives

    static const double* rowOf(int value) noexcept {
        return &hashpntf[kRowWidth * hash[static_cast<std::uint32_t>(value) & kLow8Bits]];
    }
};

}  // namespace vexil

#endif  // VEXIL_NOISE_HASH_H
