#include "noise/ExactArithmetic.h"  // first: it sets the rules for what follows
#include "noise/Perlin.h"

#include <cmath>

#include "noise/Conversions.h"
#include "noise/Hash.h"
#if defined(__GNUC__)
#include "noise/OctaveLanes.h"
#endif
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

namespace {

// The octaves' amplitudes 1 / divisor^j by repeated division, as the sum takes
// them, for the first kKnownAmplitudes octaves: the three sums of a noise
// vector share one table, and with the octaves cheap the chain of divisions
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

// The cosines of a batch's angles: the noise's own, several at a time in
// vector registers, or the C library's one by one.
[[gnu::always_inline]] inline void batchCosines(const double* angles, double* cosines, int count) noexcept {
#if !defined(VEXIL_LIBM_COS)
    portableCosines(angles, cosines, count);
#else
    for (int k = 0; k < count; ++k) cosines[k] = std::cos(angles[k]);
#endif
}

// Octaves go in batches of kBatch: first the batch's cells, then their
// cosines back to back, then the lattice values and blends, and last the sum
// in octave order. Every octave's value is ValueNoise2D's at (f x, f y);
// only the order of independent work differs.
constexpr int kBatch = 8;

// The values of a batch's count octaves, the first at frequency f, one by one.
[[gnu::always_inline]] inline void scalarValues(const Perlin& noise, double x, double y, double f, int count,
                                                double* values) noexcept {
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
    batchCosines(angles, cosines, 2 * count);
    for (int j = 0; j < count; ++j)
        values[j] = cellValue(noise, withCosine(offsets[2 * j], cosines[2 * j]),
                              withCosine(offsets[2 * j + 1], cosines[2 * j + 1]));
}

#if defined(__GNUC__)
// The same values, one octave to a lane (noise/OctaveLanes.h).
static_assert(octave_lanes::kLanes == kBatch);
[[gnu::always_inline]] inline void laneValues(const Perlin& noise, double x, double y, double f, int count,
                                              double* values) noexcept {
    using namespace octave_lanes;
    Doubles frequency, cx, cy;
    frequencies(f, frequency);
    cx = frequency * x;
    cy = frequency * y;
    Cells cellsX, cellsY;
    cellsOf(cx, cellsX);
    cellsOf(cy, cellsY);
    // The angles of both axes' count octaves back to back, and room for the
    // lanes beyond count to load defined values.
    double angles[2 * kBatch];
    double cosines[3 * kBatch] = {};
    store(cellsX.angle, angles);
    store(cellsY.angle, angles + count);
    batchCosines(angles, cosines, 2 * count);
    Doubles cosineX, cosineY, value;
    load(cosines, cosineX);
    load(cosines + count, cosineY);
    cellValues(noise, cellsX, cellsY, cosineX, cosineY, value);
    store(value, values);
}
#endif

// PerlinNoise2D's sum with the values of each batch from batchValues, its
// amplitudes from the table while it lasts and then by further division: the
// same operations on every value, so the same bits.
template <void (*batchValues)(const Perlin&, double, double, double, int, double*) noexcept>
[[gnu::always_inline]] inline double fractalSumOf(const Perlin& noise, double x, double y, double divisor,
                                                  double frequency, int octaves, const Amplitudes& amplitudes) {
    double sum = 0.0;
    double f = frequency;
    double amplitude = 1.0;
    for (int done = 0; done < octaves;) {
        const int count = octaves - done < kBatch ? octaves - done : kBatch;
        double values[kBatch];
        batchValues(noise, x, y, f, count, values);
        f = f * 256.0;  // kBatch doublings, exact (or infinite) as they are
        for (int j = 0; j < count; ++j) {
            const int octave = done + j;
            if (octave < amplitudes.known) {
                sum = values[j] * amplitudes.values[octave] + sum;
            } else {
                if (octave == amplitudes.known) amplitude = amplitudes.values[octave - 1] / divisor;
                sum = values[j] * amplitude + sum;
                amplitude = amplitude / divisor;
            }
        }
        done += count;
    }
    return sum;
}
static_assert(1 << kBatch == 256);

using FractalSum = double (*)(const Perlin&, double, double, double, double, int, const Amplitudes&) noexcept;

double scalarFractalSum(const Perlin& noise, double x, double y, double divisor, double frequency, int octaves,
                        const Amplitudes& amplitudes) noexcept {
    return fractalSumOf<scalarValues>(noise, x, y, divisor, frequency, octaves, amplitudes);
}

#if defined(__GNUC__)
// The lanes in the target's own vector registers (SSE2 on x86-64) and, on
// x86, in AVX2's and AVX-512's, chosen by the processor at run time.
double vectorFractalSum(const Perlin& noise, double x, double y, double divisor, double frequency, int octaves,
                        const Amplitudes& amplitudes) noexcept {
    return fractalSumOf<laneValues>(noise, x, y, divisor, frequency, octaves, amplitudes);
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] double avx2FractalSum(const Perlin& noise, double x, double y, double divisor,
                                              double frequency, int octaves, const Amplitudes& amplitudes) noexcept {
    return fractalSumOf<laneValues>(noise, x, y, divisor, frequency, octaves, amplitudes);
}
[[gnu::target("avx512f")]] double avx512FractalSum(const Perlin& noise, double x, double y, double divisor,
                                                   double frequency, int octaves,
                                                   const Amplitudes& amplitudes) noexcept {
    return fractalSumOf<laneValues>(noise, x, y, divisor, frequency, octaves, amplitudes);
}
#define VEXIL_HAS_WIDE_FRACTAL_SUMS 1
#endif
#endif

// The widest form the processor has; every form gives the same bits, so the
// choice is speed alone. Chosen once, at the first call.
FractalSum chosenFractalSum() noexcept {
    static const FractalSum chosen = [] {
#if defined(VEXIL_HAS_WIDE_FRACTAL_SUMS)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f")) return avx512FractalSum;
        if (__builtin_cpu_supports("avx2")) return avx2FractalSum;
#endif
#if defined(__GNUC__)
        return vectorFractalSum;
#else
        return scalarFractalSum;
#endif
    }();
    return chosen;
}

// A form with PerlinNoise2D's parameters, for the tests.
template <FractalSum form>
double perlinNoise2DOf(const Perlin& noise, double x, double y, double divisor, double frequency,
                       int octaves) noexcept {
    return form(noise, x, y, divisor, frequency, octaves, amplitudesOf(divisor, octaves));
}

}  // namespace

double Perlin::PerlinNoise2D(double x, double y, double divisor, double frequency, int octaves) const noexcept {
    return chosenFractalSum()(*this, x, y, divisor, frequency, octaves, amplitudesOf(divisor, octaves));
}

void Perlin::PerlinVectorNoise3D(double x, double y, double z, double divisor, double frequency, int octaves,
                                 double* out) const noexcept {
    const FractalSum fractalSum = chosenFractalSum();
    const Amplitudes amplitudes = amplitudesOf(divisor, octaves);
    const float s = narrowToFloat(ValueNoise3D(x, y, z));
    const float r1 = narrowToFloat(fractalSum(*this, x, y + s, divisor, frequency, octaves, amplitudes));
    const float r2 = narrowToFloat(fractalSum(*this, y, z + r1, divisor, frequency, octaves, amplitudes));
    const float r3 = narrowToFloat(fractalSum(*this, z, x + r2, divisor, frequency, octaves, amplitudes));
    out[0] = r3;
    out[1] = r1;
    out[2] = r2;
}

detail::PerlinNoise2DFunction detail::perlinNoise2DScalar() noexcept { return perlinNoise2DOf<scalarFractalSum>; }
detail::PerlinNoise2DFunction detail::perlinNoise2DVector() noexcept {
#if defined(__GNUC__)
    return perlinNoise2DOf<vectorFractalSum>;
#else
    return perlinNoise2DOf<scalarFractalSum>;
#endif
}
detail::PerlinNoise2DFunction detail::perlinNoise2DAvx2() noexcept {
#if defined(VEXIL_HAS_WIDE_FRACTAL_SUMS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return perlinNoise2DOf<avx2FractalSum>;
#endif
    return nullptr;
}
detail::PerlinNoise2DFunction detail::perlinNoise2DAvx512() noexcept {
#if defined(VEXIL_HAS_WIDE_FRACTAL_SUMS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return perlinNoise2DOf<avx512FractalSum>;
#endif
    return nullptr;
}

}  // namespace vexil
