#include "noise/ExactArithmetic.h"  // first: it sets the rules for what follows
#include "noise/Perlin.h"

#include <cmath>
#include <cstring>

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
// Up to this many cosines go one by one: the vector form's run of fewer
// than four goes through memory piecewise, and a vector load of values just
// stored one by one waits until they reach the cache, which takes longer
// than three cosines side by side (18 ns for one, 36 ns for two in the
// vector form, on the chain every sample waits on).
constexpr int kScalarCosines = 3;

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
    if constexpr (kAxes <= kScalarCosines) {
        for (int i = 0; i < kAxes; ++i) cosines[i] = portableCosine(angles[i]);
    } else {
        portableCosines(angles, cosines, kAxes);
    }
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

// Trilinear blend of the eight corner values of a 3D cell: along x on the
// cell's four edges, then along y in both planes, then between the planes.
inline double cellValue3D(const Perlin& noise, const AxisCell& cx, const AxisCell& cy, const AxisCell& cz) noexcept {
    const auto edge = [&](std::uint32_t b, std::uint32_t c) {
        const std::uint32_t offset = Perlin::kRowStride * b + Perlin::kPlaneStride * c;
        return blend(noise.LatticeValue(cx.lower + offset), noise.LatticeValue(cx.upper + offset), cx);
    };
    const double near = blend(edge(cy.lower, cz.lower), edge(cy.upper, cz.lower), cy);
    const double far = blend(edge(cy.lower, cz.upper), edge(cy.upper, cz.upper), cy);
    return blend(near, far, cz);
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
    return cellValue3D(*this, cells[0], cells[1], cells[2]);
#else
    return cellValue3D(*this, axisCell(x), axisCell(y), axisCell(z));
#endif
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
    if (count <= kScalarCosines) {
        for (int k = 0; k < count; ++k) cosines[k] = portableCosine(angles[k]);
        return;
    }
    portableCosines(angles, cosines, count);
#else
    for (int k = 0; k < count; ++k) cosines[k] = std::cos(angles[k]);
#endif
}

// One cosine by the build's cosine.
[[gnu::always_inline]] inline double scalarCosine(double angle) noexcept {
#if !defined(VEXIL_LIBM_COS)
    return portableCosine(angle);
#else
    return std::cos(angle);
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
#if !defined(VEXIL_LIBM_COS)
    // A run the vectors take goes in whole vectors, its last one padded with
    // zeros: a part of one goes through memory piecewise, a call of its own.
    int runLength = 2 * count;
    if (runLength > kScalarCosines)
        for (; runLength % 4 != 0; ++runLength) angles[runLength] = 0.0;
    batchCosines(angles, cosines, runLength);
#else
    batchCosines(angles, cosines, 2 * count);
#endif
    for (int j = 0; j < count; ++j)
        values[j] = cellValue(noise, withCosine(offsets[2 * j], cosines[2 * j]),
                              withCosine(offsets[2 * j + 1], cosines[2 * j + 1]));
}

#if defined(__GNUC__)
// The same values, one octave to a lane (noise/OctaveLanes.h).
static_assert(octave_lanes::kLanes == kBatch);

// One axis of a batch's lanes with the cosines of its angles.
struct LaneAxis {
    octave_lanes::Cells cells;
    octave_lanes::Doubles cosine;
};

// The cosines of the first count lanes of angles (1 to 8), the lanes beyond
// them 0.0. The C library's go one lane at a time; so do the noise's own
// where there are one or two, whose vector form would take as long as for
// four; more go through memory, in whole vectors (noise/OctaveLanes.h).
[[gnu::always_inline]] inline void laneCosines(const octave_lanes::Doubles& angles, int count,
                                               octave_lanes::Doubles& out) noexcept {
    using namespace octave_lanes;
    out = Doubles{};
#if !defined(VEXIL_LIBM_COS)
    if (count > 2) {
        alignas(64) double in[kBatch];
        alignas(64) double cosines[kBatch];
        Doubles used;
        firstLanes(angles, count, used);
        store(used, in);
        portableCosines(in, cosines, paddedCount(count));
        loadByHalves(cosines, paddedCount(count), out);
        return;
    }
    for (int k = 0; k < count; ++k) setLane(out, k, scalarCosine(angles[k]));
#else
    // The C library's calls take every vector register: the angles go to
    // memory once, the calls run back to back, and their cosines come back
    // in one load, rather than the lanes going to memory and back around
    // each call.
    alignas(64) double in[kBatch];
    alignas(64) double cosines[kBatch] = {};
    store(angles, in);
    for (int k = 0; k < count; ++k) cosines[k] = scalarCosine(in[k]);
    std::memcpy(&out, cosines, sizeof out);
#endif
}

// The values of a batch whose first axis is known: the cells and cosines of
// the second, then the lattice values and blends.
[[gnu::always_inline]] inline void laneValuesWith(const Perlin& noise, const LaneAxis& known, double y, double f,
                                                  int count, double* values) noexcept {
    using namespace octave_lanes;
    Doubles frequency, c;
    frequencies(f, frequency);
    c = frequency * y;
    LaneAxis second;
    cellsOf(c, second.cells);
    laneCosines(second.cells.angle, count, second.cosine);
    Doubles value;
    cellValues(noise, known.cells, second.cells, known.cosine, second.cosine, value);
    store(value, values);
}

// The values of a batch.
[[gnu::always_inline]] inline void laneValues(const Perlin& noise, double x, double y, double f, int count,
                                              double* values) noexcept {
    using namespace octave_lanes;
    Doubles frequency, c;
    frequencies(f, frequency);
    c = frequency * x;
    LaneAxis first;
    cellsOf(c, first.cells);
    laneCosines(first.cells.angle, count, first.cosine);
    laneValuesWith(noise, first, y, f, count, values);
}
#else
struct LaneAxis {};
#endif

// PerlinNoise2D's sum with the values of each batch from batchValues (the
// first batch's from knownValues where its first axis is known), its
// amplitudes from the table while it lasts and then by further division: the
// same operations on every value, so the same bits.
using BatchValues = void (*)(const Perlin&, double, double, double, int, double*) noexcept;
using KnownValues = void (*)(const Perlin&, const LaneAxis&, double, double, int, double*) noexcept;
template <BatchValues batchValues, KnownValues knownValues = nullptr>
[[gnu::always_inline]] inline double fractalSumOf(const Perlin& noise, double x, double y, double divisor,
                                                  double frequency, int octaves, const Amplitudes& amplitudes,
                                                  const LaneAxis* known = nullptr) {
    double sum = 0.0;
    double f = frequency;
    double amplitude = 1.0;
    for (int done = 0; done < octaves;) {
        const int count = octaves - done < kBatch ? octaves - done : kBatch;
        double values[kBatch];
        if constexpr (knownValues != nullptr) {
            if (done == 0)
                knownValues(noise, *known, y, f, count, values);
            else
                batchValues(noise, x, y, f, count, values);
        } else {
            batchValues(noise, x, y, f, count, values);
        }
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

// PerlinVectorNoise3D's chain: each link's result shifts the next one's
// second coordinate.
template <typename Sum>
[[gnu::always_inline]] inline void chain(double s, double x, double y, double z, Sum sum, double* out) {
    const float r1 = narrowToFloat(sum(0, x, y + narrowToFloat(s)));
    const float r2 = narrowToFloat(sum(1, y, z + r1));
    const float r3 = narrowToFloat(sum(2, z, x + r2));
    out[0] = r3;
    out[1] = r1;
    out[2] = r2;
}

using FractalSum = double (*)(const Perlin&, double, double, double, double, int, const Amplitudes&) noexcept;
using VectorNoise = void (*)(const Perlin&, double, double, double, double, double, int, double*) noexcept;

double scalarFractalSum(const Perlin& noise, double x, double y, double divisor, double frequency, int octaves,
                        const Amplitudes& amplitudes) noexcept {
    return fractalSumOf<scalarValues>(noise, x, y, divisor, frequency, octaves, amplitudes);
}

// The chain link by link: the 3D octave, then each sum whole.
void scalarVectorNoise(const Perlin& noise, double x, double y, double z, double divisor, double frequency,
                       int octaves, double* out) noexcept {
    const Amplitudes amplitudes = amplitudesOf(divisor, octaves);
    chain(noise.ValueNoise3D(x, y, z), x, y, z, [&](int, double a, double b) {
        return scalarFractalSum(noise, a, b, divisor, frequency, octaves, amplitudes);
    }, out);
}

#if defined(__GNUC__)
// The chain with all the work that waits on no link done first: the 3D
// octave's cell and the first batch's cells of each sum's first coordinate
// (x, y and z, as given), their cosines in one run. The links themselves
// then wait on the cells and cosines of their second coordinate alone.
// A link's sum, its first coordinate's first batch known: one function per
// target, called by each link, so that the chain's code is not three times
// its size.
using LinkSum = double (*)(const Perlin&, const LaneAxis&, double, double, double, double, int,
                           const Amplitudes&) noexcept;
[[gnu::always_inline]] inline double linkSum(const Perlin& noise, const LaneAxis& known, double x, double y,
                                             double divisor, double frequency, int octaves,
                                             const Amplitudes& amplitudes) noexcept {
    return fractalSumOf<laneValues, laneValuesWith>(noise, x, y, divisor, frequency, octaves, amplitudes, &known);
}

template <LinkSum link>
[[gnu::always_inline]] inline void laneVectorNoise(const Perlin& noise, double x, double y, double z,
                                                   double divisor, double frequency, int octaves, double* out) {
    using namespace octave_lanes;
    const Amplitudes amplitudes = amplitudesOf(divisor, octaves);
    const int count = octaves < kBatch ? (octaves > 0 ? octaves : 0) : kBatch;
    Doubles f;
    frequencies(frequency, f);
    const double first[3] = {x, y, z};
    LaneAxis known[3];
    const CellOffset corner[3] = {cellOffset(x), cellOffset(y), cellOffset(z)};
    for (int k = 0; k < 3; ++k) {
        const Doubles c = f * first[k];
        cellsOf(c, known[k].cells);
    }
    double cosines[3];
#if !defined(VEXIL_LIBM_COS)
    // Each sum's angles, padded to whole vectors (each store may cover the
    // previous one's unused lanes), then the 3D octave's three in a vector of
    // four, in one run: the cosines load eight lanes at a time from the
    // start, and each load lies within one of these stores. Of one octave
    // each, the three sums' angles in one vector of four.
    const int padded = paddedCount(count > 0 ? count : 1);
    alignas(64) double angles[3 * kBatch + kBatch];
    alignas(64) double out4[3 * kBatch + kBatch];
    if (count == 1) {
        store(Quad{known[0].cells.angle[0], known[1].cells.angle[0], known[2].cells.angle[0], 0.0}, angles);
    } else {
        for (int k = 0; k < 3; ++k) {
            Doubles used;
            firstLanes(known[k].cells.angle, count, used);
            store(used, angles + k * padded);
        }
    }
    const int sums = count == 0 ? 0 : count == 1 ? 4 : 3 * padded;
    store(Quad{corner[0].angle, corner[1].angle, corner[2].angle, 0.0}, angles + sums);
    portableCosines(angles, out4, sums + 4);
    if (count == 1) {
        for (int k = 0; k < 3; ++k) {
            known[k].cosine = Doubles{};
            setLane(known[k].cosine, 0, out4[k]);
        }
    } else if (count > 1) {
        for (int k = 0; k < 3; ++k) loadByHalves(out4 + k * padded, padded, known[k].cosine);
    }
    for (int k = 0; k < 3; ++k) cosines[k] = out4[sums + k];
#else
    for (int k = 0; k < 3; ++k) cosines[k] = std::cos(corner[k].angle);
    if (count > 0)
        for (int k = 0; k < 3; ++k) laneCosines(known[k].cells.angle, count, known[k].cosine);
#endif
    const double s = cellValue3D(noise, withCosine(corner[0], cosines[0]), withCosine(corner[1], cosines[1]),
                                 withCosine(corner[2], cosines[2]));
    chain(s, x, y, z, [&](int k, double a, double b) __attribute__((always_inline)) {
        return link(noise, known[k], a, b, divisor, frequency, octaves, amplitudes);
    }, out);
}

// The lanes in the target's own vector registers (SSE2 on x86-64, tested but
// not chosen) and, on x86, in AVX2's and AVX-512's, chosen at run time.
double vectorFractalSum(const Perlin& noise, double x, double y, double divisor, double frequency, int octaves,
                        const Amplitudes& amplitudes) noexcept {
    return fractalSumOf<laneValues>(noise, x, y, divisor, frequency, octaves, amplitudes);
}
[[gnu::noinline]] double vectorLinkSum(const Perlin& noise, const LaneAxis& known, double x, double y, double divisor,
                                      double frequency, int octaves, const Amplitudes& amplitudes) noexcept {
    return linkSum(noise, known, x, y, divisor, frequency, octaves, amplitudes);
}
void vectorVectorNoise(const Perlin& noise, double x, double y, double z, double divisor, double frequency,
                       int octaves, double* out) noexcept {
    laneVectorNoise<vectorLinkSum>(noise, x, y, z, divisor, frequency, octaves, out);
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] double avx2FractalSum(const Perlin& noise, double x, double y, double divisor,
                                              double frequency, int octaves, const Amplitudes& amplitudes) noexcept {
    return fractalSumOf<laneValues>(noise, x, y, divisor, frequency, octaves, amplitudes);
}
[[gnu::target("avx2"), gnu::noinline]] double avx2LinkSum(const Perlin& noise, const LaneAxis& known, double x,
                                                  double y, double divisor, double frequency, int octaves,
                                                  const Amplitudes& amplitudes) noexcept {
    return linkSum(noise, known, x, y, divisor, frequency, octaves, amplitudes);
}
[[gnu::target("avx2")]] void avx2VectorNoise(const Perlin& noise, double x, double y, double z, double divisor,
                                             double frequency, int octaves, double* out) noexcept {
    laneVectorNoise<avx2LinkSum>(noise, x, y, z, divisor, frequency, octaves, out);
}
[[gnu::target("avx512f")]] double avx512FractalSum(const Perlin& noise, double x, double y, double divisor,
                                                   double frequency, int octaves,
                                                   const Amplitudes& amplitudes) noexcept {
    return fractalSumOf<laneValues>(noise, x, y, divisor, frequency, octaves, amplitudes);
}
[[gnu::target("avx512f"), gnu::noinline]] double avx512LinkSum(const Perlin& noise, const LaneAxis& known, double x,
                                                  double y, double divisor, double frequency, int octaves,
                                                  const Amplitudes& amplitudes) noexcept {
    return linkSum(noise, known, x, y, divisor, frequency, octaves, amplitudes);
}
[[gnu::target("avx512f")]] void avx512VectorNoise(const Perlin& noise, double x, double y, double z, double divisor,
                                                  double frequency, int octaves, double* out) noexcept {
    laneVectorNoise<avx512LinkSum>(noise, x, y, z, divisor, frequency, octaves, out);
}
#define VEXIL_HAS_WIDE_FORMS 1
#endif
#endif

// The forms of both entry points at one width.
struct Forms {
    FractalSum sum;
    VectorNoise vector;
};
constexpr Forms kScalarForms = {scalarFractalSum, scalarVectorNoise};
#if defined(__GNUC__)
constexpr Forms kVectorForms = {vectorFractalSum, vectorVectorNoise};
#else
constexpr Forms kVectorForms = kScalarForms;
#endif

#if defined(VEXIL_HAS_WIDE_FORMS)
constexpr Forms kAvx2Forms = {avx2FractalSum, avx2VectorNoise};
constexpr Forms kAvx512Forms = {avx512FractalSum, avx512VectorNoise};
#endif

// The widths the processor has, null where it (or the build's target) lacks one.
const Forms* avx2Forms() noexcept {
#if defined(VEXIL_HAS_WIDE_FORMS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return &kAvx2Forms;
#endif
    return nullptr;
}
const Forms* avx512Forms() noexcept {
#if defined(VEXIL_HAS_WIDE_FORMS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return &kAvx512Forms;
#endif
    return nullptr;
}

// The widest forms the processor has; every form gives the same bits, so the
// choice is speed alone. Chosen once, at the first call. Without AVX2 the
// scalar forms: the lanes in SSE2's sixteen registers of two doubles (four
// to a vector, with no 32-bit multiply and broadcasts through memory) took
// 1.2 to 1.3 times the scalar forms' time at 8 and 16 octaves.
const Forms& chosenForms() noexcept {
    static const Forms* const chosen = [] {
        if (const Forms* widest = avx512Forms()) return widest;
        if (const Forms* wide = avx2Forms()) return wide;
        return &kScalarForms;
    }();
    return *chosen;
}

// A form with the entry points' parameters, for the tests.
template <const Forms& forms>
double perlinNoise2DOf(const Perlin& noise, double x, double y, double divisor, double frequency,
                       int octaves) noexcept {
    return forms.sum(noise, x, y, divisor, frequency, octaves, amplitudesOf(divisor, octaves));
}
template <const Forms& forms>
detail::NoiseForm noiseFormOf() noexcept {
    return {perlinNoise2DOf<forms>, forms.vector};
}

// Few octaves go one by one: the lanes pay for all eight of a batch. With the
// noise's own cosine they are faster from five octaves on, where a batch
// fills more than half of them; with the C library's, whose calls take most
// of the time and around each of which the lanes' registers go to memory
// and back, from a full batch on.
#if !defined(VEXIL_LIBM_COS)
constexpr int kLanesFrom = 5;
#else
constexpr int kLanesFrom = 8;
#endif
const Forms& formsFor(int octaves) noexcept { return octaves < kLanesFrom ? kScalarForms : chosenForms(); }

}  // namespace

double Perlin::PerlinNoise2D(double x, double y, double divisor, double frequency, int octaves) const noexcept {
    return formsFor(octaves).sum(*this, x, y, divisor, frequency, octaves, amplitudesOf(divisor, octaves));
}

void Perlin::PerlinVectorNoise3D(double x, double y, double z, double divisor, double frequency, int octaves,
                                 double* out) const noexcept {
    formsFor(octaves).vector(*this, x, y, z, divisor, frequency, octaves, out);
}

detail::NoiseForm detail::scalarForm() noexcept { return noiseFormOf<kScalarForms>(); }
detail::NoiseForm detail::vectorForm() noexcept { return noiseFormOf<kVectorForms>(); }
detail::NoiseForm detail::avx2Form() noexcept {
#if defined(VEXIL_HAS_WIDE_FORMS)
    if (avx2Forms()) return noiseFormOf<kAvx2Forms>();
#endif
    return {};
}
detail::NoiseForm detail::avx512Form() noexcept {
#if defined(VEXIL_HAS_WIDE_FORMS)
    if (avx512Forms()) return noiseFormOf<kAvx512Forms>();
#endif
    return {};
}

}  // namespace vexil
