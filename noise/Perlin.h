// Lattice value noise: integer lattice points are hashed by a cubic polynomial
// with seeded coefficients, blended with a cosine weight, and summed in octaves
// of doubling frequency. Every operation is const, allocation-free and
// deterministic: the order of operations and each rounding to single precision
// below are part of the result.
#ifndef VEXIL_NOISE_PERLIN_H
#define VEXIL_NOISE_PERLIN_H

#include <cstdint>
#include <type_traits>

struct Perlin {
    std::uint32_t k0;  // cubic coefficient of the lattice hash, 1000..9999 when derived from a seed
    std::uint32_t k1;  // linear coefficient, 100000..1098999
    std::uint32_t k2;  // constant term, 1000000000..1999999999

    // The coefficients of a seed; only its low 8 bits take part.
    static Perlin FromSeed(int seed) noexcept;

    // Hash of a lattice number n. Range (-1, 1]; t = 0 gives exactly 1.0.
    double LatticeValue(std::uint32_t n) const noexcept;

    // One octave at (x, y), bilinear over the cell with cosine weights.
    // Range [-1, 1] for finite input; continuous, with zero slope at lattice
    // lines. The cosine uses the constant 3.141596, not pi.
    double ValueNoise2D(double x, double y) const noexcept;

    // One octave at (x, y, z), trilinear; otherwise as ValueNoise2D.
    double ValueNoise3D(double x, double y, double z) const noexcept;

    // Sum of octaves: octave j is sampled at frequency * 2^j with amplitude
    // 1 / divisor^j (by repeated division). Fewer than one octave gives 0.
    // Bounded by the sum of the amplitudes for finite input.
    double PerlinNoise2D(double x, double y, double divisor, double frequency, int octaves) const noexcept;

    // A noise vector from a chain of four noises, each result shifting the next
    // one's input; every link is rounded to single precision.
    // out = (r3, r1, r2) for r1 at (x, y + s), r2 at (y, z + r1), r3 at (z, x + r2),
    // s the 3D octave at (x, y, z).
    void PerlinVectorNoise3D(double x, double y, double z, double divisor, double frequency, int octaves,
                             double* out) const noexcept;
};

// Inline: it is the innermost step of every octave.
inline double Perlin::LatticeValue(std::uint32_t n) const noexcept {
    const std::uint32_t m = n ^ (n << 13);
    const std::uint32_t t = (m * (m * m * k0 + k1) + k2) & 0x7FFFFFFFu;
    return static_cast<double>(t) * -0x1p-30 + 1.0;  // -2^-30, exact
}

static_assert(std::is_trivially_copyable_v<Perlin> && sizeof(Perlin) == 12, "Perlin is three 32-bit words");

#endif  // VEXIL_NOISE_PERLIN_H
