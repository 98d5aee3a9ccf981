#include "noise/ExactArithmetic.h"  // first: it sets the rules for what follows
#include "noise/Perlin.h"

#include <cmath>

#include "noise/Conversions.h"
#include "noise/Hash.h"
#if !defined(VEXIL_LIBM_COS)
#include "noise/PortableCosine.h"
#endif

namespace vexil {

namespace {

// One axis of a lattice cell before its cosine: the truncated coordinate, its
// neighbour in the direction of the coordinate's sign, and the angle whose
// cosine gives the weight towards the neighbour.
struct CellOffset {
    std::uint32_t lower;
    std::uint32_t upper;
    double angle;
};

// The same axis with its weight and the weight's complement, computed once
// per axis and octave.
struct AxisCell {
    std::uint32_t lower;
    std::uint32_t upper;
    double weight;
    double complement;
};

inline CellOffset cellOffset(double c) noexcept {
    const std::int32_t i = truncateToInt32(c);
    const std::uint32_t lower = static_cast<std::uint32_t>(i);
    // Truncation goes toward zero, so a negative coordinate's cell runs downwards.
    // A NaN is not below zero and takes the upper neighbour. Written as
    // arithmetic: the sign of a coordinate is no pattern a branch could learn.
    const std::uint32_t upper = lower + 1u - 2u * static_cast<std::uint32_t>(c < 0.0);
    return {lower, upper, (c - static_cast<double>(i)) * Perlin::kHalfTurn};
}

inline AxisCell withCosine(const CellOffset& offset, double cosine) noexcept {
    const double weight = (1.0 - cosine) * 0.5;
    return {offset.lower, offset.upper, weight, 1.0 - weight};
}

#if !defined(VEXIL_LIBM_COS)
// The cosines of a sample's axes, taken together in vector registers.
template <int kAxes>
inline void axisCells(const double (&c)[kAxes], AxisCell (&cells)[kAxes]) noexcept {
    CellOffset offsets[kAxes];
    double angles[kAxes];
    for (int i = 0; i < kAxes; ++i) {
        offsets[i] = cellOffset(c[i]);
        angles[i] = offsets[i].angle;
    }
    double cosines[kAxes];
    portableCosines(angles, cosines, kAxes);
    for (int i = 0; i < kAxes; ++i) cells[i] = withCosine(offsets[i], cosines[i]);
}
#else
inline AxisCell axisCell(double c) noexcept {
    const CellOffset offset = cellOffset(c);
    return withCosine(offset, std::cos(offset.angle));
}
#endif

inline double blend(double a, double b, const AxisCell& cell) noexcept {
    return a * cell.complement + b * cell.weight;
}

// Bilinear blend of the four corner values of a 2D cell: along x in both rows,
// then between the rows.
inline double cellValue(const Perlin& noise, const AxisCell& cx, const AxisCell& cy) noexcept {
    const std::uint32_t row0 = Perlin::kRowStride * cy.lower;
    const std::uint32_t row1 = Perlin::kRowStride * cy.upper;
    const double top = blend(noise.LatticeValue(cx.lower + row0), noise.LatticeValue(cx.upper + row0), cx);
    const double bottom = blend(noise.LatticeValue(cx.lower + row1), noise.LatticeValue(cx.upper + row1), cx);
    return blend(top, bottom, cy);
}

}  // namespace

Perlin Perlin::FromSeed(int seed) noexcept {
    // Each coefficient is its base plus the truncated product of its span and a
    // hash value in (0, 1): every seed's cubic has terms of the same magnitudes.
    constexpr double kCubicSpan = 9000.0;                 // k0 has four digits, 1000..9999
    constexpr std::uint32_t kCubicBase = 1000u;           // k0 never 0, which would leave the hash linear in m
    constexpr double kLinearSpan = 999000.0;              // k1 in 100000..1098999
    constexpr std::uint32_t kLinearBase = 100000u;        // k1 two digits above k0
    constexpr double kConstantSpan = 1000000000.0;        // k2 in 10^9..2 * 10^9 - 1, below 2^31
    constexpr std::uint32_t kConstantBase = 1000000000u;  // k2 never small: n = 0 hashes far from 1.0
    double d[3];
    Hash::FromValue(seed, d);
    return {static_cast<std::uint32_t>(truncateToInt32(kCubicSpan * d[0])) + kCubicBase,
            static_cast<std::uint32_t>(truncateToInt32(kLinearSpan * d[1])) + kLinearBase,
            static_cast<std::uint32_t>(truncateToInt32(kConstantSpan * d[2])) + kConstantBase};
}

double Perlin::ValueNoise2D(double x, double y) const noexcept {
#if !defined(VEXIL_LIBM_COS)
    AxisCell cells[2];
    axisCells({x, y}, cells);
    return cellValue(*this, cells[0], cells[1]);
#else
    return cellValue(*this, axisCell(x), axisCell(y));
#endif
}

double Perlin::ValueNoise3D(double x, double y, double z) const noexcept {
#if !defined(VEXIL_LIBM_COS)
    AxisCell cells[3];
    axisCells({x, y, z}, cells);
    const AxisCell& cx = cells[0];
    const AxisCell& cy = cells[1];
    const AxisCell& cz = cells[2];
#else
    const AxisCell cx = axisCell(x);
    const AxisCell cy = axisCell(y);
    const AxisCell cz = axisCell(z);
#endif
    const auto edge = [&](std::uint32_t b, std::uint32_t c) {
        const std::uint32_t offset = kRowStride * b + kPlaneStride * c;
        return blend(LatticeValue(cx.lower + offset), LatticeValue(cx.upper + offset), cx);
    };
    const double near = blend(edge(cy.lower, cz.lower), edge(cy.upper, cz.lower), cy);
    const double far = blend(edge(cy.lower, cz.upper), edge(cy.upper, cz.upper), cy);
    return blend(near, far, cz);
}

#if !defined(VEXIL_LIBM_COS)

namespace {

// The octaves' amplitudes 1 / divisor^j by repeated division, as the sum takes
// them, for the first kKnownAmplitudes octaves: the three sums of a noise
// vector share one table, and with the cosines cheap the chain of divisions
// would otherwise be a third of a sum's time.
constexpr int kKnownAmplitudes = 32;
struct Amplitudes {
    double values[kKnownAmplitudes];
    int known;
};
Amplitudes amplitudesOf(double divisor, int octaves) noexcept {
    Amplitudes a;
    a.known = octaves < kKnownAmplitudes ? (octaves > 0 ? octaves : 0) : kKnownAmplitudes;
    double amplitude = 1.0;
    for (int j = 0; j < a.known; ++j) {
        a.values[j] = amplitude;
        amplitude = amplitude / divisor;
    }
    return a;
}

// PerlinNoise2D's sum, its amplitudes from the table while it lasts and then
// by further division: the same operations on every value, so the same bits.
double fractalSum(const Perlin& noise, double x, double y, double divisor, double frequency, int octaves,
                  const Amplitudes& amplitudes) noexcept {
    constexpr int kBatch = 8;
    double sum = 0.0;
    double f = frequency;
    double amplitude = 1.0;
    for (int done = 0; done < octaves;) {
        const int count = octaves - done < kBatch ? octaves - done : kBatch;
        CellOffset offsets[2 * kBatch];
        double angles[2 * kBatch];
        for (int j = 0; j < count; ++j) {
            offsets[2 * j] = cellOffset(f * x);
            offsets[2 * j + 1] = cellOffset(f * y);
            angles[2 * j] = offsets[2 * j].angle;
            angles[2 * j + 1] = offsets[2 * j + 1].angle;
            f = f + f;
        }
        double cosines[2 * kBatch];
        portableCosines(angles, cosines, 2 * count);
        for (int j = 0; j < count; ++j) {
            const double value = cellValue(noise, withCosine(offsets[2 * j], cosines[2 * j]),
                                           withCosine(offsets[2 * j + 1], cosines[2 * j + 1]));
            const int octave = done + j;
            if (octave < amplitudes.known) {
                sum = value * amplitudes.values[octave] + sum;
            } else {
                if (octave == amplitudes.known) amplitude = amplitudes.values[octave - 1] / divisor;
                sum = value * amplitude + sum;
                amplitude = amplitude / divisor;
            }
        }
        done += count;
    }
    return sum;
}

}  // namespace

double Perlin::PerlinNoise2D(double x, double y, double divisor, double frequency, int octaves) const noexcept {
    return fractalSum(*this, x, y, divisor, frequency, octaves, amplitudesOf(divisor, octaves));
}

void Perlin::PerlinVectorNoise3D(double x, double y, double z, double divisor, double frequency, int octaves,
                                 double* out) const noexcept {
    const Amplitudes amplitudes = amplitudesOf(divisor, octaves);
    const float s = narrowToFloat(ValueNoise3D(x, y, z));
    const float r1 = narrowToFloat(fractalSum(*this, x, y + s, divisor, frequency, octaves, amplitudes));
    const float r2 = narrowToFloat(fractalSum(*this, y, z + r1, divisor, frequency, octaves, amplitudes));
    const float r3 = narrowToFloat(fractalSum(*this, z, x + r2, divisor, frequency, octaves, amplitudes));
    out[0] = r3;
    out[1] = r1;
    out[2] = r2;
}

#else

double Perlin::PerlinNoise2D(double x, double y, double divisor, double frequency, int octaves) const noexcept {
    // Octaves go in batches: first the cells of the batch, then their cosines
    // back to back, then the lattice values and blends, summed in octave order.
    // The cosines are nearly all of the cost, and calls with little live state
    // around them overlap best. Every octave's value is ValueNoise2D's at
    // (f x, f y); only the order of independent work differs.
    constexpr int kBatch = 8;
    double amplitude = 1.0;
    double sum = 0.0;
    double f = frequency;
    for (int done = 0; done < octaves;) {
        const int count = octaves - done < kBatch ? octaves - done : kBatch;

        // Cells
        CellOffset offsets[2 * kBatch];
        for (int j = 0; j < count; ++j) {
            offsets[2 * j] = cellOffset(f * x);
            offsets[2 * j + 1] = cellOffset(f * y);
            f = f + f;
        }

        // Cosines
        double cosines[2 * kBatch];
        for (int j = 0; j < 2 * count; ++j) cosines[j] = std::cos(offsets[j].angle);

        // Lattice values and blends
        for (int j = 0; j < count; ++j) {
            const double value = cellValue(*this, withCosine(offsets[2 * j], cosines[2 * j]),
                                           withCosine(offsets[2 * j + 1], cosines[2 * j + 1]));
            sum = value * amplitude + sum;
            amplitude = amplitude / divisor;
        }
        done += count;
    }
    return sum;
}

void Perlin::PerlinVectorNoise3D(double x, double y, double z, double divisor, double frequency, int octaves,
                                 double* out) const noexcept {
    const float s = narrowToFloat(ValueNoise3D(x, y, z));
    const float r1 = narrowToFloat(PerlinNoise2D(x, y + s, divisor, frequency, octaves));
    const float r2 = narrowToFloat(PerlinNoise2D(y, z + r1, divisor, frequency, octaves));
    const float r3 = narrowToFloat(PerlinNoise2D(z, x + r2, divisor, frequency, octaves));
    out[0] = r3;
    out[1] = r1;
    out[2] = r2;
}

#endif

}  // namespace vexil
