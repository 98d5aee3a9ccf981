// Reproducible pseudo-random numbers from an integer, by two table lookups: the
// low 8 bits of the integer pick an entry of a permutation, which picks a row of
// three values. Results repeat with period 256 and lie strictly in (0, 1).
#ifndef VEXIL_NOISE_HASH_H
#define VEXIL_NOISE_HASH_H

#include <cstdint>

class Hash {
public:
    // A permutation of 0..255 in entries 0 to 255, repeated in entries 256 to 511.
    static const std::uint8_t hash[512];
    // 256 rows of three; every value is a multiple of 0.000001 in [0.001223, 0.999742].
    static const double hashpntf[768];

    // Writes the row of value to out[0..2]. Range of each: [0.001223, 0.999742].
    static void FromValue(int value, double* out) noexcept {
        const double* row = rowOf(value);
        out[0] = row[0];
        out[1] = row[1];
        out[2] = row[2];
    }
    // The first value of the row of value. Range: [0.001223, 0.999742].
    static double FromValue(int value) noexcept { return rowOf(value)[0]; }

private:
    static const double* rowOf(int value) noexcept {
        return &hashpntf[3u * hash[static_cast<std::uint32_t>(value) & 255u]];
    }
};

#endif  // VEXIL_NOISE_HASH_H
