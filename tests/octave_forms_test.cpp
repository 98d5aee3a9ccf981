// The forms of the noise's entry points (noise/Perlin.h's detail namespace):
// the octaves' lattice work in vector registers of every width the processor
// has, and the forms PerlinNoise2D and PerlinVectorNoise3D dispatch to,
// against the scalar forms, bit for bit, over a table of points at every
// octave count from 0 to 32 and a few beyond the sums' table of amplitudes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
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
    vexil::detail::NoiseForm entries;
};

double dispatched2D(const Perlin& noise, double x, double y, double divisor, double frequency, int octaves) noexcept {
    return noise.PerlinNoise2D(x, y, divisor, frequency, octaves);
}
void dispatched3D(const Perlin& noise, double x, double y, double z, double divisor, double frequency, int octaves,
                  double* out) noexcept {
    noise.PerlinVectorNoise3D(x, y, z, divisor, frequency, octaves, out);
}

// The same bits, but where two NaNs meet in a sum (a cosine's quiet NaN and
// the default NaN of inf * 0, with a zero divisor and an infinite frequency)
// the one the processor passes on is the first operand's, and which operand
// is first is the register allocator's choice, not the source's: there a NaN
// of either sign. No colour sees a NaN's sign or payload.
bool same(double got, double expected) {
    return std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(expected) ||
           (std::isnan(got) && std::isnan(expected));
}

// Mismatches are counted; the first few are reported with where they are.
struct Tally {
    std::uint64_t compared = 0, mismatches = 0;
    template <typename Where>
    void check(double got, double expected, Where where) {
        ++compared;
        if (!same(got, expected) && mismatches++ < 10)
            ADD_FAILURE() << where() << ": " << std::hexfloat << got << " for " << expected;
    }
};

// Every width the processor has, and what the entry points dispatch to.
std::vector<Form> formsToCheck() {
    std::vector<Form> forms = {{"vector", vexil::detail::vectorForm()}, {"dispatched", {dispatched2D, dispatched3D}}};
    for (const Form& wide : {Form{"AVX2", vexil::detail::avx2Form()}, Form{"AVX-512", vexil::detail::avx512Form()}}) {
        EXPECT_EQ(wide.entries.perlinNoise2D == nullptr, wide.entries.perlinVectorNoise3D == nullptr) << wide.name;
        if (wide.entries.perlinNoise2D)
            forms.push_back(wide);
        else
            std::printf("the processor lacks %s: that form is not tested here\n", wide.name.c_str());
    }
    return forms;
}

const Perlin kNoises[] = {Perlin::FromSeed(118), Perlin::FromSeed(-7), {5866, 248950, 1423152000}};
// Frequencies: the texture's, others below and above 1, one that reaches
// infinity within the octaves, zero, a negative one and NaN.
constexpr double kFrequencies[] = {0.15f, 1.0, 0.01, 3.7, 1e300, 0.0, -0.35, kNaN};
constexpr double kDivisors[] = {1.5, 2.0, 0.5, -1.25, 0.0};
// Every octave count of the amplitudes' table and a few beyond it.
constexpr int kOctaves[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                            19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 36, 40, 41};

TEST(NoiseForms, FractalSumsGiveTheScalarFormsBits) {
    const std::vector<Form> forms = formsToCheck();
    const auto scalar = vexil::detail::scalarForm().perlinNoise2D;
    const std::vector<double> c = coordinates();
    Tally tally;
    for (const Perlin& noise : kNoises)
        for (std::size_t i = 0; i < c.size(); ++i)
            // Each x with a few ys, so that the table's pairs reach every kind with every kind.
            for (const std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{23}}) {
                const double x = c[i], y = c[(i + step) % c.size()];
                const double frequency = kFrequencies[(i + step) % std::size(kFrequencies)];
                const double divisor = kDivisors[(i / 3 + step) % std::size(kDivisors)];
                for (int octaves : kOctaves) {
                    const double expected = scalar(noise, x, y, divisor, frequency, octaves);
                    for (const Form& form : forms)
                        tally.check(form.entries.perlinNoise2D(noise, x, y, divisor, frequency, octaves), expected, [&] {
                            std::ostringstream where;
                            where << form.name << " at (" << std::hexfloat << x << ", " << y << "), frequency "
                                  << frequency << ", divisor " << divisor << std::defaultfloat << ", " << octaves
                                  << " octaves";
                            return where.str();
                        });
                }
            }
    EXPECT_EQ(tally.mismatches, 0u) << "of " << tally.compared;
}

// PerlinVectorNoise3D as its contract composes it, link by link from the
// 3D octave and the scalar form of the fractal sum.
void composedVectorNoise(const Perlin& noise, double x, double y, double z, double divisor, double frequency,
                         int octaves, double* out) {
    const auto sum = vexil::detail::scalarForm().perlinNoise2D;
    const float s = static_cast<float>(noise.ValueNoise3D(x, y, z));
    const float r1 = static_cast<float>(sum(noise, x, y + s, divisor, frequency, octaves));
    const float r2 = static_cast<float>(sum(noise, y, z + r1, divisor, frequency, octaves));
    const float r3 = static_cast<float>(sum(noise, z, x + r2, divisor, frequency, octaves));
    out[0] = r3;
    out[1] = r1;
    out[2] = r2;
}

TEST(NoiseForms, VectorNoisesGiveTheComposedChainsBits) {
    std::vector<Form> forms = formsToCheck();
    forms.push_back({"scalar", vexil::detail::scalarForm()});
    const auto scalar = composedVectorNoise;
    const std::vector<double> c = coordinates();
    Tally tally;
    for (const Perlin& noise : kNoises)
        for (std::size_t i = 0; i < c.size(); ++i)
            for (const std::size_t step : {std::size_t{1}, std::size_t{5}, std::size_t{19}}) {
                const double x = c[i], y = c[(i + step) % c.size()], z = c[(i + 3 * step) % c.size()];
                const double frequency = kFrequencies[(i + step) % std::size(kFrequencies)];
                const double divisor = kDivisors[(i / 3 + step) % std::size(kDivisors)];
                for (int octaves : kOctaves) {
                    double expected[3];
                    scalar(noise, x, y, z, divisor, frequency, octaves, expected);
                    for (const Form& form : forms) {
                        double got[3];
                        form.entries.perlinVectorNoise3D(noise, x, y, z, divisor, frequency, octaves, got);
                        for (int k = 0; k < 3; ++k)
                            tally.check(got[k], expected[k], [&] {
                                std::ostringstream where;
                                where << form.name << " at (" << std::hexfloat << x << ", " << y << ", " << z
                                      << "), frequency " << frequency << ", divisor " << divisor << std::defaultfloat
                                      << ", " << octaves << " octaves, component " << k;
                                return where.str();
                            });
                    }
                }
            }
    EXPECT_EQ(tally.mismatches, 0u) << "of " << tally.compared;
}

}  // namespace
