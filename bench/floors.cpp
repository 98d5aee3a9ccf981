#include "bench/floors.h"

#include <cmath>
#include <cstdint>

#include "noise/Conversions.h"

namespace vexil::bench {

namespace {
// The cosine of one axis's cell offset, as the noise weights take it.
inline double offsetCosine(double c) {
    return std::cos((c - static_cast<double>(vexil::truncateToInt32(c))) * Perlin::kHalfTurn);
}
}  // namespace

__attribute__((noinline)) double turbulenceWork(const Perlin& perlin, const OrzaPlugin::Point& p, double frequency,
                                                 int octaves) {
    // The cosines of turbulence at the sample's own cell offsets, so that their
    // arguments, and with them their cost, are those of the real evaluation:
    // three for the 3D octave, then two per octave for each of the three
    // fractal sums, at the unshifted coordinates (the real chain shifts each
    // sum's second coordinate by the previous result). Beside each cosine two
    // of the 8 + 12n lattice values, so that both kinds of work overlap as
    // they can in the real evaluation.
    const double x = p.x, y = p.y, z = p.z;
    std::uint32_t n = static_cast<std::uint32_t>(vexil::truncateToInt32(x));
    double sum = perlin.LatticeValue(n) + perlin.LatticeValue(n + 1u);
    const auto step = [&](double c) {
        n += Perlin::kRowStride;
        sum += offsetCosine(c) + perlin.LatticeValue(n) + perlin.LatticeValue(n + Perlin::kPlaneStride);
    };
    step(x);
    step(y);
    step(z);
    const double pairs[3][2] = {{x, y}, {y, z}, {z, x}};
    for (const auto& pair : pairs) {
        double f = frequency;
        for (int octave = 0; octave < octaves; ++octave) {
            step(f * pair[0]);
            step(f * pair[1]);
            f += f;
        }
    }
    return sum;
}

}  // namespace vexil::bench
