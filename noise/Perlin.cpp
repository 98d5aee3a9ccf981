#include "noise/Perlin.h"

#include <cmath>

#include "noise/Conversions.h"
#include "noise/Hash.h"

namespace {

// One axis of a lattice cell: the truncated coordinate, its neighbour in the
// direction of the coordinate's sign, and the cosine weight towards the
// neighbour with its complement. Computed once per axis and octave.
struct AxisCell {
    std::uint32_t lower;
    std::uint32_t upper;
    double weight;
    double complement;
};

inline AxisCell axisCell(double c) noexcept {
    const std::int32_t i = vexil::truncateToInt32(c);
    const std::uint32_t lower = static_cast<std::uint32_t>(i);
    // Truncation goes toward zero, so a negative coordinate's cell runs downwards.
    // A NaN is not below zero and takes the upper neighbour.
    const std::uint32_t upper = c < 0.0 ? lower - 1u : lower + 1u;
    const double weight = (1.0 - std::cos((c - static_cast<double>(i)) * 3.141596)) * 0.5;
    return {lower, upper, weight, 1.0 - weight};
}

inline double blend(double a, double b, const AxisCell& cell) noexcept {
    return a * cell.complement + b * cell.weight;
}

}  // namespace

Perlin Perlin::FromSeed(int seed) noexcept {
    double d[3];
    Hash::FromValue(seed, d);
    return {static_cast<std::uint32_t>(vexil::truncateToInt32(9000.0 * d[0])) + 1000u,
            static_cast<std::uint32_t>(vexil::truncateToInt32(999000.0 * d[1])) + 100000u,
            static_cast<std::uint32_t>(vexil::truncateToInt32(1000000000.0 * d[2])) + 1000000000u};
}

double Perlin::LatticeValue(std::uint32_t n) const noexcept {
    const std::uint32_t m = n ^ (n << 13);
    const std::uint32_t t = (m * (m * m * k0 + k1) + k2) & 0x7FFFFFFFu;
    return static_cast<double>(t) * -0x1p-30 + 1.0;
}

double Perlin::ValueNoise2D(double x, double y) const noexcept {
    const AxisCell cx = axisCell(x);
    const AxisCell cy = axisCell(y);
    const std::uint32_t row0 = 57u * cy.lower;
    const std::uint32_t row1 = 57u * cy.upper;
    const double top = blend(LatticeValue(cx.lower + row0), LatticeValue(cx.upper + row0), cx);
    const double bottom = blend(LatticeValue(cx.lower + row1), LatticeValue(cx.upper + row1), cx);
    return blend(top, bottom, cy);
}

double Perlin::ValueNoise3D(double x, double y, double z) const noexcept {
    const AxisCell cx = axisCell(x);
    const AxisCell cy = axisCell(y);
    const AxisCell cz = axisCell(z);
    const auto edge = [&](std::uint32_t b, std::uint32_t c) {
        const std::uint32_t offset = 57u * b + 31u * c;
        return blend(LatticeValue(cx.lower + offset), LatticeValue(cx.upper + offset), cx);
    };
    const double near = blend(edge(cy.lower, cz.lower), edge(cy.upper, cz.lower), cy);
    const double far = blend(edge(cy.lower, cz.upper), edge(cy.upper, cz.upper), cy);
    return blend(near, far, cz);
}

double Perlin::PerlinNoise2D(double x, double y, double divisor, double frequency, int octaves) const noexcept {
    double amplitude = 1.0;
    double sum = 0.0;
    double f = frequency;
    for (int octave = 0; octave < octaves; ++octave) {
        sum = ValueNoise2D(f * x, f * y) * amplitude + sum;
        f = f + f;
        amplitude = amplitude / divisor;
    }
    return sum;
}

void Perlin::PerlinVectorNoise3D(double x, double y, double z, double divisor, double frequency, int octaves,
                                 double* out) const noexcept {
    const float s = vexil::narrowToFloat(ValueNoise3D(x, y, z));
    const float r1 = vexil::narrowToFloat(PerlinNoise2D(x, y + s, divisor, frequency, octaves));
    const float r2 = vexil::narrowToFloat(PerlinNoise2D(y, z + r1, divisor, frequency, octaves));
    const float r3 = vexil::narrowToFloat(PerlinNoise2D(z, x + r2, divisor, frequency, octaves));
    out[0] = r3;
    out[1] = r1;
    out[2] = r2;
}
