// Noise arithmetic against values derived independently by
// tests/reference/noise_reference.py (Python doubles, the C library's cos).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "noise/Conversions.h"
#include "noise/Perlin.h"
#include "tests/TextureRecordAccess.h"
#include "textures/NearestLine.h"

namespace {

using vexil::Perlin;

constexpr Perlin kDefault{5866, 248950, 1423152000};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Conversions, TruncationIsDefinedForEveryValue) {
    const struct {
        double in;
        std::int32_t out;
    } cases[] = {{0.0, 0},          {-0.0, 0},         {2.9, 2},
                 {-2.9, -2},        {2147483647.9, INT32_MAX}, {2147483648.0, INT32_MIN},
                 {-2147483648.0, INT32_MIN}, {-2147483648.9, INT32_MIN}, {-2147483649.0, INT32_MIN},
                 {1e300, INT32_MIN}, {-1e300, INT32_MIN}, {kInf, INT32_MIN},
                 {-kInf, INT32_MIN}, {kNaN, INT32_MIN}};
    for (const auto& c : cases) {
        EXPECT_EQ(vexil::truncateToInt32(c.in), c.out) << c.in;
        EXPECT_EQ(vexil::truncateToInt32Portable(c.in), c.out) << c.in;
        const float f = static_cast<float>(c.in);
        EXPECT_EQ(vexil::truncateToInt32(f), vexil::truncateToInt32Portable(f)) << c.in;
    }
    for (float f : {16777216.5f, 2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f, 3.0e9f})
        EXPECT_EQ(vexil::truncateToInt32(f), vexil::truncateToInt32Portable(f)) << f;
}

TEST(Conversions, FloorAndCeilMatchTheCLibraryBitForBit) {
    // Every 997th bit pattern covers each exponent, both signs, NaNs and infinities.
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 997) {
        float v;
        const std::uint32_t b = static_cast<std::uint32_t>(bits);
        std::memcpy(&v, &b, sizeof v);
        if (std::isnan(v)) {
            EXPECT_TRUE(std::isnan(vexil::floorFloat(v)));
            EXPECT_TRUE(std::isnan(vexil::ceilFloat(v)));
            continue;
        }
        ASSERT_TRUE(sameBits(vexil::floorFloat(v), std::floor(v))) << v;
        ASSERT_TRUE(sameBits(vexil::ceilFloat(v), std::ceil(v))) << v;
    }
    for (float v : {-0.0f, 0.0f, -0.5f, 0.5f, -1.0f, 8388607.5f, -8388607.5f, 8388608.0f}) {
        EXPECT_TRUE(sameBits(vexil::floorFloat(v), std::floor(v))) << v;
        EXPECT_TRUE(sameBits(vexil::ceilFloat(v), std::ceil(v))) << v;
    }
}

TEST(LatticeValue, RangeAndHandCheckedValues) {
    EXPECT_EQ(kDefault.LatticeValue(0), -0x1.4d39380000000p-2);
    EXPECT_EQ(kDefault.LatticeValue(1), -0x1.dfbedc0000000p-3);
    EXPECT_EQ(kDefault.LatticeValue(0xFFFFFFFFu), -0x1.ef63020000000p-2);
    // t = 0 gives exactly 1: with k2 = 2^31 every term of the polynomial at n = 0 vanishes under the mask.
    EXPECT_EQ((Perlin{1000, 100000, 0x80000000u}).LatticeValue(0), 1.0);
    for (std::uint32_t n = 0; n < 100000; n += 7) {
        const double v = kDefault.LatticeValue(n * 2654435761u);
        ASSERT_GT(v, -1.0);
        ASSERT_LE(v, 1.0);
    }
}

TEST(ValueNoise, AtLatticePointsEqualsTheCornerValue) {
    EXPECT_EQ(kDefault.ValueNoise2D(3.0, 2.0), kDefault.LatticeValue(3 + 57 * 2));
    EXPECT_EQ(kDefault.ValueNoise2D(3.0, 2.0), 0x1.9903630000000p-2);
    EXPECT_EQ(kDefault.ValueNoise3D(1.0, 2.0, 3.0), 0x1.6db9650000000p-1);
    EXPECT_EQ(kDefault.ValueNoise2D(-4.0, -1.0), kDefault.LatticeValue(static_cast<std::uint32_t>(-4 - 57)));
}

TEST(ValueNoise, NegativeCoordinatesUseTheCellTowardsMinusInfinity) {
    // 0.3 blends corners 0 and 1; -0.3 blends 0 and -1 with the same weight.
    EXPECT_EQ(kDefault.ValueNoise2D(0.3, 0.0), -0x1.39fbb2d0eff64p-2);
    EXPECT_EQ(kDefault.ValueNoise2D(-0.3, 0.0), -0x1.6ea5889d595cap-2);
}

TEST(FractalNoise, OctavesAndDivisor) {
    const double f = 0.15f;
    EXPECT_EQ(kDefault.PerlinNoise2D(0.7, -1.3, 1.5, f, 0), 0.0);
    EXPECT_EQ(kDefault.PerlinNoise2D(0.7, -1.3, 1.5, f, -3), 0.0);
    EXPECT_EQ(kDefault.PerlinNoise2D(0.7, -1.3, 1.5, f, 1), -0x1.b51a2469de928p-3);
    for (double divisor : {0.0, -2.0, 1e-300, kNaN})
        EXPECT_EQ(kDefault.PerlinNoise2D(0.7, -1.3, divisor, f, 1), -0x1.b51a2469de928p-3) << divisor;
    EXPECT_EQ(kDefault.PerlinNoise2D(0.7, -1.3, 1.5, f, 3), -0x1.b4205be6f0b20p-7);
    EXPECT_EQ(kDefault.PerlinNoise2D(12.5, 7.25, 1.5, f, 8), 0x1.baca6fe50ed68p-1);
    // A zero divisor makes the second octave's amplitude infinite.
    EXPECT_FALSE(std::isfinite(kDefault.PerlinNoise2D(0.7, -1.3, 0.0, f, 2)));
}

TEST(VectorNoise, ChainsFourNoisesInSinglePrecision) {
    double out[3];
    kDefault.PerlinVectorNoise3D(0.3, -2.2, 5.1, 1.5, 0.15f, 8, out);
    EXPECT_EQ(out[0], -0x1.d3c4ac0000000p-2);
    EXPECT_EQ(out[1], 0x1.a2ae4c0000000p-2);
    EXPECT_EQ(out[2], -0x1.0bd17a0000000p-1);
    kDefault.PerlinVectorNoise3D(0.3, -2.2, 5.1, 1.5, 0.15f, 0, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 0.0);
}

// A NaN or an infinity reaches a cosine as NaN and every link of the chain
// after it: all three results are NaN. A finite coordinate beyond the 32-bit
// range truncates to INT32_MIN and still gives a weight in [0, 1], so the
// results stay finite, within the sum of the octaves' amplitudes.
TEST(VectorNoise, NonFiniteInputGivesNoUndefinedBehaviour) {
    const double threeOctaves = 1.0 + 1.0 / 1.5 + 1.0 / (1.5 * 1.5), twoOctaves = 1.0 + 1.0 / 1.5;
    for (double v : {kNaN, kInf, -kInf, 1e300, -1e300, 2147483648.0, -2147483649.0}) {
        double first[3], second[3];
        kDefault.PerlinVectorNoise3D(v, 0.5, -v, 1.5, 0.15, 3, first);
        kDefault.PerlinVectorNoise3D(0.5, v, 1.0, 1.5, 1.0, 2, second);
        for (int k = 0; k < 3; ++k) {
            if (std::isfinite(v)) {
                EXPECT_LE(std::fabs(first[k]), threeOctaves) << v << " " << k;
                EXPECT_LE(std::fabs(second[k]), twoOctaves) << v << " " << k;
            } else {
                EXPECT_TRUE(std::isnan(first[k])) << v << " " << k << ": " << first[k];
                EXPECT_TRUE(std::isnan(second[k])) << v << " " << k << ": " << second[k];
            }
        }
    }
}

TEST(Coefficients, DerivedFromTheLowEightBitsOfTheSeed) {
    const Perlin p = Perlin::FromSeed(118);
    EXPECT_EQ(p.k0, 5866u);
    EXPECT_EQ(p.k1, 248950u);
    EXPECT_EQ(p.k2, 1423152000u);
    const Perlin q = Perlin::FromSeed(374);
    EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
    for (int seed = -300; seed < 300; ++seed) {
        const Perlin r = Perlin::FromSeed(seed);
        ASSERT_TRUE(r.k0 >= 1000 && r.k0 <= 9999) << seed;
        ASSERT_TRUE(r.k1 >= 100000 && r.k1 <= 1098999) << seed;
        ASSERT_TRUE(r.k2 >= 1000000000 && r.k2 <= 1999999999) << seed;
    }
}

class TurbulentTexture : public LinesTexture {
public:
    explicit TurbulentTexture(float amount) { setParameterValue(kTurbulence, amount); }
};

TEST(Turbulence, ZeroOfEitherSignReturnsThePointBitForBit) {
    for (float zero : {0.0f, -0.0f}) {
        const TurbulentTexture t(zero);
        for (float v : {0.3f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 1e38f}) {
            const OrzaPlugin::Point q = t.turbulent({v, -v, 2.0f});
            EXPECT_TRUE(sameBits(q.x, v) && sameBits(q.y, -v) && sameBits(q.z, 2.0f)) << v;
        }
    }
}

TEST(Turbulence, DisplacesByTheNoiseVectorInSinglePrecision) {
    const TurbulentTexture t(0.5f);
    const OrzaPlugin::Point q = t.turbulent({0.3f, -2.2f, 5.1f});
    EXPECT_EQ(q.x, 0x1.2543800000000p-4f);
    EXPECT_EQ(q.y, -0x1.fedd6a0000000p+0f);
    EXPECT_EQ(q.z, 0x1.35a94e0000000p+2f);

    TurbulentTexture none(0.5f);
    none.setParameterValue(BaseTexture::kOctaves, 0);
    const OrzaPlugin::Point same = none.turbulent({0.3f, -2.2f, 5.1f});
    EXPECT_EQ(same.x, 0.3f);
    EXPECT_EQ(same.y, -2.2f);
    EXPECT_EQ(same.z, 5.1f);
}

TEST(Turbulence, NaNAmountIsNotZeroAndDisplaces) {
    const TurbulentTexture t(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(t.turbulent({0.3f, 0.0f, 0.0f}).x));
}

TEST(ScalarHelpers, ClampAndRound) {
    const LinesTexture t;
    const struct {
        float in, clamped;
    } clamps[] = {{-0.5f, 0.0f}, {0.25f, 0.25f}, {7.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& c : clamps) EXPECT_EQ(t.clamp(c.in), c.clamped) << c.in;
    EXPECT_TRUE(std::isnan(t.clamp(std::numeric_limits<float>::quiet_NaN())));

    const struct {
        float in, rounded;
    } rounds[] = {{2.4f, 2.0f},  {2.5f, 3.0f},         {-2.5f, -2.0f},       {-2.6f, -3.0f},
                  {0.49999997f, 0.0f}, {-0.5f, -0.0f}, {1e30f, 1e30f},       {-8388609.0f, -8388609.0f}};
    for (const auto& r : rounds) EXPECT_EQ(t.round(r.in), r.rounded) << r.in;
    EXPECT_TRUE(std::isnan(t.round(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(t.round(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
}

}  // namespace

namespace {

// The colour request's branch-free forms of round(): the same results as
// BaseTexture::round followed by |c - k| and by truncation.
void expectSameAsRound(const LinesTexture& t, float c) {
    const float k = t.round(c);
    const float distance = std::fabs(c - k);
    const float fast = vexil::distanceToNearestLine(c);
    ASSERT_TRUE(sameBits(fast, distance) || (std::isnan(fast) && std::isnan(distance))) << c;
    ASSERT_EQ(vexil::nearestLineIndex(c), vexil::truncateToInt32(k)) << c;
}

TEST(NearestLine, AgreesWithRoundOverEveryKindOfFloat) {
    const LinesTexture t;
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 251) {
        float c;
        const std::uint32_t b = static_cast<std::uint32_t>(bits);
        std::memcpy(&c, &b, sizeof c);
        expectSameAsRound(t, c);
    }
    // Halves, their neighbours, tiny negatives whose fraction rounds to 1, and the ends of the int range.
    for (float c : {0.5f, -0.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f, 0.50000006f, -0.50000006f, -1e-30f,
                    -0x1p-25f, 8388607.5f, -8388607.5f, 8388608.0f, 2147483520.0f, 2147483648.0f, -2147483648.0f,
                    -2147483904.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()}) {
        expectSameAsRound(t, c);
        expectSameAsRound(t, std::nextafter(c, 0.0f));
        expectSameAsRound(t, std::nextafter(c, 1e30f));
    }
}

}  // namespace

namespace {

// Value noise is continuous across lattice cell boundaries, where the cell,
// its neighbour direction and the weight's angle all change at once. Within a
// cell the slope along an axis is at most pi'/2 (the weight's, pi' = 3.141596)
// times the largest difference of two lattice values (below 2): pi'. At a
// boundary the weight reaches (1 - cos pi') / 2 rather than 1, a step of at
// most 2 * (1 + cos pi') / 2 ~ 5.6e-12 against the corner value. So values a
// float step either side of a boundary differ from the value on it by at
// most pi' * step + (1 + cos pi'), and by a few double roundings more.
double boundaryBound(double below, double on) {
    const double piPrime = 3.141596;
    return piPrime * std::fabs(on - below) + (1.0 + std::cos(piPrime)) + 1e-14;
}

TEST(ValueNoise, ContinuousAcrossCellBoundaries) {
    const float boundaries[] = {-1000.0f, -57.0f, -3.0f, -2.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.0f, 31.0f, 1000.0f};
    const double others[] = {-2.7, -0.4, 0.35, 1.9};
    int checked = 0;
    for (float b : boundaries) {
        const double on = b;
        for (double side : {static_cast<double>(std::nextafter(b, -1e9f)), static_cast<double>(std::nextafter(b, 1e9f))}) {
            const double bound = boundaryBound(side, on);
            for (double u : others) {
                // Across the boundary along each axis in turn, the others inside their cells.
                const double jumps[] = {
                    kDefault.ValueNoise2D(side, u) - kDefault.ValueNoise2D(on, u),
                    kDefault.ValueNoise2D(u, side) - kDefault.ValueNoise2D(u, on),
                    kDefault.ValueNoise3D(side, u, -u) - kDefault.ValueNoise3D(on, u, -u),
                    kDefault.ValueNoise3D(u, side, 0.5 * u) - kDefault.ValueNoise3D(u, on, 0.5 * u),
                    kDefault.ValueNoise3D(-u, 0.5 * u, side) - kDefault.ValueNoise3D(-u, 0.5 * u, on),
                };
                for (double jump : jumps) {
                    EXPECT_LE(std::fabs(jump), bound) << "boundary " << b << " from " << side << ", other " << u;
                    ++checked;
                }
            }
        }
    }
    EXPECT_EQ(checked, 11 * 2 * 4 * 5);
}

}  // namespace
