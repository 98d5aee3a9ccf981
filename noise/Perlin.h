// Lattice value noise: integer lattice points are hashed by a cubic polynomial
// with seeded coefficients, blended with a cosine weight, and summed in octaves
// of doubling frequency. Every operation is const, allocation-free and
// deterministic: the order of operations and each rounding to single precision
// below are part of the result.
//
// Continuity, throughout, holds for |coordinate| < 2^31: every larger
// coordinate, and NaN, takes the cell of -2^31. The weight's half turn
// kHalfTurn is 3.3e-6 above pi, so a weight reaches 1 - 2.8e-12 rather than 1
// at the far lattice line of its cell: a noise jumps there by at most 5.6e-12,
// and the weight's slope there is -5.3e-6 instead of 0.
#ifndef VEXIL_NOISE_PERLIN_H
#define VEXIL_NOISE_PERLIN_H

#include <cstdint>
#include <type_traits>

namespace vexil {

struct Perlin {
    std::uint32_t k0;  // cubic coefficient of the lattice hash, 1000..9999 when derived from a seed
    std::uint32_t k1;  // linear coefficient, 100000..1098999
    std::uint32_t k2;  // constant term, 1000000000..1999999999

    // Lattice point (i, j, k) is numbered i + kRowStride j + kPlaneStride k (mod 2^32).
    static constexpr std::uint32_t kRowStride = 57u;    // a prime, not 1: (i, j + 1) and (i + 1, j) differ
    static constexpr std::uint32_t kPlaneStride = 31u;  // a prime, not 57: (i, j + 1, k) and (i, j, k + 1) differ
    // The weight's angle over a whole cell: the double nearest 3.141596, not pi; every colour depends on it.
    static constexpr double kHalfTurn = 3.141596;

    // The coefficients of a seed; only its low 8 bits take part. Each one is
    // its base plus the truncated product of its span and a value of Hash, so
    // within the ranges above.
    static Perlin FromSeed(int seed) noexcept;

    // Hash of a lattice number n. Range [-1 + 2^-30, 1], in steps of 2^-30
    // (exact in double); 1.0 exactly when the cubic's low 31 bits are zero.
    // Discontinuous: unrelated values for neighbouring n.
    double LatticeValue(std::uint32_t n) const noexcept;

    // One octave at (x, y), bilinear over the cell with cosine weights.
    // Range [-1, 1] for finite input; continuous, with zero slope at lattice
    // lines, up to the half turn's error (see the top of this file).
    double ValueNoise2D(double x, double y) const noexcept;

    // One octave at (x, y, z), trilinear; range and continuity as ValueNoise2D.
    double ValueNoise3D(double x, double y, double z) const noexcept;

    // Sum of octaves: octave j is sampled at frequency * 2^j with amplitude
    // 1 / divisor^j (by repeated division). Fewer than one octave gives 0.
    // Bounded by the sum of |amplitude| for finite input; continuity as
    // ValueNoise2D. A divisor of 0 gives an infinite or NaN sum.
    double PerlinNoise2D(double x, double y, double divisor, double frequency, int octaves) const noexcept;

    // A noise vector from a chain of four noises, each result shifting the next
    // one's input; every link is rounded to single precision.
    // out = (r3, r1, r2) for r1 at (x, y + s), r2 at (y, z + r1), r3 at (z, x + r2),
    // s the 3D octave at (x, y, z). Each component is a single-precision value
    // bounded as PerlinNoise2D, continuous up to that rounding: it moves in
    // steps of one float ulp, and so does the input of the next link.
    void PerlinVectorNoise3D(double x, double y, double z, double divisor, double frequency, int octaves,
                             double* out) const noexcept;
};

// Inline: it is the innermost step of every octave.
inline double Perlin::LatticeValue(std::uint32_t n) const noexcept {
    constexpr int kFoldShift = 13;                     // folds n's low bits into high ones before the cubic
    constexpr std::uint32_t kLow31Bits = 0x7FFFFFFFu;  // keeps t a non-negative 32-bit int
    constexpr double kScale = -0x1p-30;                // maps [0, 2^31) onto (-1, 1] by a power of two: exact
    const std::uint32_t m = n ^ (n << kFoldShift);
    const std::uint32_t t = (m * (m * m * k0 + k1) + k2) & kLow31Bits;
    return static_cast<double>(t) * kScale + 1.0;
}

static_assert(std::is_trivially_copyable_v<Perlin> && sizeof(Perlin) == 12, "Perlin is three 32-bit words");

namespace detail {
// The entry points in each of their forms, for the tests that hold them to
// the scalar one: the lattice work of the octaves one by one (scalar), eight
// octaves to a vector in the target's own registers (SSE2 on x86-64), in
// AVX2's and in AVX-512's. PerlinNoise2D and PerlinVectorNoise3D take
// AVX-512's or else AVX2's where the processor has them and there are
// octaves enough to fill the lanes, the scalar form otherwise. Both members
// are null where the processor (or the build's target) lacks that width.
struct NoiseForm {
    double (*perlinNoise2D)(const Perlin& noise, double x, double y, double divisor, double frequency,
                            int octaves) noexcept;
    void (*perlinVectorNoise3D)(const Perlin& noise, double x, double y, double z, double divisor, double frequency,
                                int octaves, double* out) noexcept;
};
NoiseForm scalarForm() noexcept;
NoiseForm vectorForm() noexcept;
NoiseForm avx2Form() noexcept;
NoiseForm avx512Form() noexcept;
}  // namespace detail

}  // namespace vexil

#endif  // VEXIL_NOISE_PERLIN_H
