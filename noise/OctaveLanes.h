// The lattice work of up to eight octaves of a 2D fractal sum, one octave to
// a lane: the cells of both axes (truncation, lower and upper neighbour, the
// weight's angle) and, given the angles' cosines, the weights, the four
// corners' lattice hashes, their conversions to double and the bilinear
// blends. Each lane does what Perlin.cpp's scalar form does for its octave,
// operation for operation and rounding for rounding, so every value has the
// scalar form's bits whatever the registers' width: the build's rules
// (noise/ExactArithmetic.h) keep every product and sum rounded as written.
//
// The vectors are eight lanes wide whatever the target: a function built for
// AVX-512 holds a vector of doubles in one register, one for AVX2 in two,
// one for SSE2 in four. Only Perlin.cpp includes this header, inside the
// functions it builds once per target; vectors go by reference, since a
// vector passed by value would take an ABI that only some targets may use.
#ifndef VEXIL_NOISE_OCTAVE_LANES_H
#define VEXIL_NOISE_OCTAVE_LANES_H

#include <cstdint>
#include <cstring>

#include "noise/Perlin.h"

namespace vexil::octave_lanes {

constexpr int kLanes = 8;
typedef double Doubles __attribute__((vector_size(kLanes * sizeof(double))));
typedef std::int64_t Masks __attribute__((vector_size(kLanes * sizeof(std::int64_t))));  // a comparison of Doubles
typedef std::int32_t Ints __attribute__((vector_size(kLanes * sizeof(std::int32_t))));
typedef std::uint32_t Words __attribute__((vector_size(kLanes * sizeof(std::uint32_t))));

// One axis of the lanes' cells, as CellOffset is one axis of one cell.
struct Cells {
    Words lower;
    Words upper;
    Doubles angle;
};

// The tests on a lane's value are taken from its bits by integer arithmetic,
// without a comparison: GCC 12 splits a comparison of eight doubles into
// eight scalar ones, in every target. A mask lane is all ones or all zeros.
typedef std::uint64_t Bits __attribute__((vector_size(kLanes * sizeof(std::uint64_t))));

// All ones where the top bit is set (a logical shift: SSE2 and AVX2 have no
// arithmetic one on 64-bit lanes).
[[gnu::always_inline]] inline void topBitMask(const Bits& v, Bits& out) { out = 0u - (v >> 63); }

// Each lane's mask as 32-bit lanes.
[[gnu::always_inline]] inline void narrow(const Bits& mask, Ints& out) {
    out = __builtin_convertvector(reinterpret_cast<Masks>(mask), Ints);
}

constexpr std::uint64_t kMagnitudeBits = 0x7FFFFFFFFFFFFFFFull;
constexpr std::uint64_t kBitsOf2To31 = 0x41E0000000000000ull;    // 2147483648.0
constexpr std::uint64_t kBitsOfInfinity = 0x7FF0000000000000ull;  // every NaN's magnitude is above it

// truncateToInt32 lane by lane: a value with no int32 (NaN, an infinity, a
// magnitude of 2^31 or more) gives INT32_MIN; so does one in (-2^31 - 1,
// -2^31], which truncates to it. The conversion itself sees only values it
// is defined for: the others are replaced by 0 first.
[[gnu::always_inline]] inline void truncateToInt32(const Doubles& c, Ints& out) {
    const Bits bits = reinterpret_cast<Bits>(c);
    Bits inRange;  // |c| < 2^31: the magnitude's bits below those of 2^31, as integers (NaN's are above)
    topBitMask((bits & kMagnitudeBits) - kBitsOf2To31, inRange);
    const Ints whole = __builtin_convertvector(reinterpret_cast<Doubles>(bits & inRange), Ints);
    Ints keep;
    narrow(inRange, keep);
    out = (whole & keep) | ((Ints{} + INT32_MIN) & ~keep);
}

// c < 0.0 lane by lane: the sign bit set on a magnitude in (0, infinity],
// that is, neither a zero nor a NaN.
[[gnu::always_inline]] inline void belowZero(const Doubles& c, Ints& out) {
    const Bits bits = reinterpret_cast<Bits>(c);
    const Bits below = (bits & kMagnitudeBits) - 1u;  // in [0, infinity's bits) for those magnitudes alone
    Bits sign, magnitude;
    topBitMask(bits, sign);
    topBitMask(~below & (below - kBitsOfInfinity), magnitude);
    narrow(sign & magnitude, out);
}

// cellOffset lane by lane.
[[gnu::always_inline]] inline void cellsOf(const Doubles& c, Cells& out) {
    Ints i, negative;
    truncateToInt32(c, i);
    belowZero(c, negative);
    out.lower = reinterpret_cast<Words>(i);
    // upper = lower + 1 - 2 (c < 0), with negative's lanes -1 where c < 0.
    out.upper = out.lower + 1u + 2u * reinterpret_cast<Words>(negative);
    out.angle = (c - __builtin_convertvector(i, Doubles)) * Perlin::kHalfTurn;
}

// withCosine lane by lane.
struct Weights {
    Doubles weight;
    Doubles complement;
};
[[gnu::always_inline]] inline void weightsOf(const Doubles& cosine, Weights& out) {
    out.weight = (1.0 - cosine) * 0.5;
    out.complement = 1.0 - out.weight;
}

// The lattice hash's coefficients in every lane, once for the four corners.
// Each is loaded into one lane and shuffled into all: GCC 12 builds a vector
// of the word in memory otherwise by inserting it lane by lane.
struct Coefficients {
    Words k0, k1, k2;
};
[[gnu::always_inline]] inline void broadcast(const std::uint32_t& word, Words& out) {
    typedef std::uint32_t Word4 __attribute__((vector_size(4 * sizeof(std::uint32_t))));
    Word4 one = {};
    std::memcpy(&one, &word, sizeof word);
    out = __builtin_shufflevector(one, one, 0, 0, 0, 0, 0, 0, 0, 0);
}
[[gnu::always_inline]] inline void coefficientsOf(const Perlin& noise, Coefficients& out) {
    broadcast(noise.k0, out.k0);
    broadcast(noise.k1, out.k1);
    broadcast(noise.k2, out.k2);
}

// Perlin::LatticeValue lane by lane.
[[gnu::always_inline]] inline void latticeValues(const Coefficients& k, const Words& n, Doubles& out) {
    const Words m = n ^ (n << 13);
    const Words t = (m * (m * m * k.k0 + k.k1) + k.k2) & 0x7FFFFFFFu;
    out = __builtin_convertvector(reinterpret_cast<Ints>(t), Doubles) * -0x1p-30 + 1.0;  // t < 2^31: exact
}

[[gnu::always_inline]] inline void blend(const Doubles& a, const Doubles& b, const Weights& w, Doubles& out) {
    out = a * w.complement + b * w.weight;
}

// cellValue lane by lane, from the cells and their angles' cosines.
[[gnu::always_inline]] inline void cellValues(const Perlin& noise, const Cells& x, const Cells& y,
                                              const Doubles& cosineX, const Doubles& cosineY, Doubles& out) {
    Weights wx, wy;
    weightsOf(cosineX, wx);
    weightsOf(cosineY, wy);
    const Words row0 = Perlin::kRowStride * y.lower;
    const Words row1 = Perlin::kRowStride * y.upper;
    Coefficients k;
    coefficientsOf(noise, k);
    Doubles v00, v10, v01, v11;
    latticeValues(k, x.lower + row0, v00);
    latticeValues(k, x.upper + row0, v10);
    latticeValues(k, x.lower + row1, v01);
    latticeValues(k, x.upper + row1, v11);
    Doubles top, bottom;
    blend(v00, v10, wx, top);
    blend(v01, v11, wx, bottom);
    blend(top, bottom, wy, out);
}

// The lanes' frequencies: lane j's is f 2^j, which is what j doublings f + f
// give (both exact, or both infinite from the same lane on).
[[gnu::always_inline]] inline void frequencies(double f, Doubles& out) {
    out = Doubles{1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 128.0} * f;
}

// The lanes at and beyond count set to 0.0, so that the cosines of lanes no
// octave needs are the cheapest: an angle of a large coordinate would take
// the exact path of the cosine.
[[gnu::always_inline]] inline void firstLanes(const Doubles& v, int count, Doubles& out) {
    Bits below;  // lane j < count
    topBitMask(Bits{0, 1, 2, 3, 4, 5, 6, 7} - static_cast<std::uint64_t>(count), below);
    out = reinterpret_cast<Doubles>(reinterpret_cast<Bits>(v) & below);
}

// v with lane k set to value, in registers: built from scalars just stored,
// a vector would be loaded from memory, which waits until every one of the
// stores has reached the cache.
[[gnu::always_inline]] inline void setLane(Doubles& v, int k, double value) {
    Bits lane;  // lane index == k
    topBitMask((Bits{0, 1, 2, 3, 4, 5, 6, 7} ^ static_cast<std::uint64_t>(k)) - 1u, lane);
    const Bits bits = reinterpret_cast<Bits>(Doubles{} + value);
    v = reinterpret_cast<Doubles>((bits & lane) | (reinterpret_cast<Bits>(v) & ~lane));
}

// Vectors to and from arrays. The cosines (noise/PortableCosine.h) load and
// store four or two lanes at a time; a load that spans two earlier stores
// waits until both have reached the cache, while one within a single store
// takes its value at once. So the lanes go out whole, at multiples of four,
// and come back by halves.
typedef double Quad __attribute__((vector_size(4 * sizeof(double))));
[[gnu::always_inline]] inline void store(const Doubles& in, double* out) { std::memcpy(out, &in, sizeof in); }
[[gnu::always_inline]] inline void store(const Quad& in, double* out) { std::memcpy(out, &in, sizeof in); }
// The lanes of padded cosines at in (4 or 8, as paddedCount gives), the
// lanes beyond them 0.0.
[[gnu::always_inline]] inline void loadByHalves(const double* in, int padded, Doubles& out) {
    Quad low, high = {};
    std::memcpy(&low, in, sizeof low);
    if (padded > 4) std::memcpy(&high, in + 4, sizeof high);
    out = __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

// The number of cosines a batch of count octaves (1 to 8) takes for one
// axis: count rounded up to whole vectors of four.
constexpr int paddedCount(int count) { return (count + 3) & ~3; }

}  // namespace vexil::octave_lanes

#endif  // VEXIL_NOISE_OCTAVE_LANES_H
