#include "bench/floors.h"

#include <cmath>
#include <cstdint>

#include "noise/Conversions.h"

namespace vexil::bench {

namespace {
// The cosine of one axis's cell offset, as the noise weights take it.
inline double offsetCosine(double c) {
    return std::cos((c - static_cast<double>(vexil::truncateToInt32(c))) * 3.141596);
}
}  // namespace

__attribute__((noinline)) double turbulenceWork(const Perlin& perlin, const OrzaPlugin::Point& p, double frequency,
                                             int octaves) {
    // The cosines of turbulence at the sample's own cell offsets, so that their
    // arguments, and with them their cost, are those of the real evaluation:
    // three for the 3D octave, then two per octave for each of the three
    // fractal sums, at the unshifted coordinates (the real chain shifts each
    // sum's second coordinate by the previous result).
    const double x = p.x, y = p.y, z = p.z;
    double sum = offsetCosine(x) + offsetCosine(y) + offsetCosine(z);
    const double pairs[3][2] = {{x, y}, {y, z}, {z, x}};
    for (const auto& pair : pairs) {
        double f = frequency;
        for (int octave = 0; octave < octaves; ++octave) {
            sum += offsetCosine(f * pair[0]) + offsetCosine(f * pair[1]);
            f += f;
        }
    }
    // And as many lattice values: 8 for the 3D octave, 4 per 2D octave.
    std::uint32_t n = static_cast<std::uint32_t>(vexil::truncateToInt32(x));
    const int lattices = 8 + 12 * octaves;
    for (int i = 0; i < lattices; ++i) {
        sum += perlin.LatticeValue(n);
        n += 57u;
    }
    return sum;
}

}  // namespace vexil::bench
