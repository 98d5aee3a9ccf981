// The forms of the fractal sum (noise/Perlin.h's detail namespace): the
// octaves' lattice work in vector registers of every width the processor
// has, and the form PerlinNoise2D dispatches to, against the scalar form,
// bit for bit, over a table of points at every octave count from 1 to 32
// and a few beyond the sums' table of amplitudes.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "noise/Perlin.h"

namespace {

using vexil::Perlin;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Coordinates of every kind a sum meets: many cells of both signs, lattice
// lines and points just beside them, zeros of both signs, tiny values, the
// ends of the 32-bit range and beyond it, infinities and NaN.
std::vector<double> coordinates() {
    std::vector<double> c = {0.0,           -0.0,           0.5,           -0.5,         1.0,          -1.0,
                             3.0,           -3.0,           0x1.fffffffffffffp-1, -0x1.fffffffffffffp-1,
                             0x1p-1074,     -0x1p-1074,     1e-300,        -1e-300,      12.25,        -12.25,
                             2147483647.5,  -2147483648.5,  2147483648.0,  -2147483649.0, 4294967296.5, -4294967296.5,
                             1e300,         -1e300,         kInf,          -kInf,        kNaN,         -kNaN};
    // Pseudo-random coordinates over many cells: a 64-bit LCG's high bits.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < 60; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double unit = static_cast<double>(state >> 11) * 0x1p-53;  // [0, 1)
        c.push_back((unit - 0.5) * (k < 30 ? 600.0 : 4e6));
    }
    return c;
}

struct Form {
    std::string name;
    vexil::detail::PerlinNoise2DFunction sum;
};

double dispatched(const Perlin& noise, double x, double y, double divisor, double frequency, int octaves) noexcept {
    return noise.PerlinNoise2D(x, y, divisor, frequency, octaves);
}

// The same bits, but where two NaNs meet in a sum (a cosine's quiet NaN and
// the default NaN of inf * 0, with a zero divisor and an infinite frequency)
// the one the processor passes on is the first operand's, and which operand
// is first is the register allocator's choice, not the source's: there a NaN
// of either sign. No colour sees a NaN's sign or payload.
bool sameSum(std::uint64_t got, std::uint64_t expected) {
    constexpr std::uint64_t kMagnitude = 0x7FFFFFFFFFFFFFFFull, kInfinity = 0x7FF0000000000000ull;
    const bool bothNaN = (got & kMagnitude) > kInfinity && (expected & kMagnitude) > kInfinity;
    return got == expected || bothNaN;
}

TEST(FractalSumForms, EveryFormGivesTheScalarFormsBits) {
    std::vector<Form> forms = {{"vector", vexil::detail::perlinNoise2DVector()}, {"dispatched", dispatched}};
    if (const auto avx2 = vexil::detail::perlinNoise2DAvx2()) forms.push_back({"AVX2", avx2});
    if (const auto avx512 = vexil::detail::perlinNoise2DAvx512()) forms.push_back({"AVX-512", avx512});
    if (forms.size() < 4) std::printf("the processor lacks %s: not tested here\n", forms.size() == 2 ? "AVX2" : "AVX-512");
    const vexil::detail::PerlinNoise2DFunction scalar = vexil::detail::perlinNoise2DScalar();

    const Perlin noises[] = {Perlin::FromSeed(118), Perlin::FromSeed(-7), {5866, 248950, 1423152000}};
    // Frequencies: the texture's, others below and above 1, one that reaches
    // infinity within the octaves, zero, a negative one and NaN.
    const double frequencies[] = {0.15f, 1.0, 0.01, 3.7, 1e300, 0.0, -0.35, kNaN};
    const double divisors[] = {1.5, 2.0, 0.5, -1.25, 0.0};
    const std::vector<double> c = coordinates();
    std::uint64_t compared = 0, mismatches = 0;
    for (const Perlin& noise : noises)
        for (std::size_t i = 0; i < c.size(); ++i) {
            // Each x with a few ys, so that the table's pairs reach every kind with every kind.
            for (std::size_t step : {0ul, 1ul, 7ul, 23ul}) {
                const double x = c[i], y = c[(i + step) % c.size()];
                const double frequency = frequencies[(i + step) % std::size(frequencies)];
                const double divisor = divisors[(i / 3 + step) % std::size(divisors)];
                for (int octaves = 1; octaves <= 40; octaves += octaves < 32 ? 1 : 4) {
                    const auto expected = std::bit_cast<std::uint64_t>(scalar(noise, x, y, divisor, frequency, octaves));
                    for (const Form& form : forms) {
                        const auto got = std::bit_cast<std::uint64_t>(form.sum(noise, x, y, divisor, frequency, octaves));
                        ++compared;
                        if (!sameSum(got, expected) && mismatches++ < 10)
                            ADD_FAILURE() << form.name << " at (" << std::hexfloat << x << ", " << y << "), frequency "
                                          << frequency << ", divisor " << divisor << std::defaultfloat << ", "
                                          << octaves << " octaves: " << std::hex << got << " for " << expected;
                    }
                }
            }
        }
    EXPECT_EQ(mismatches, 0u) << "of " << compared;
}

}  // namespace
