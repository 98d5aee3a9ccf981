#include "bench/floors.h"

#include <cmath>
#include <cstdint>

#include "noise/Conversions.h"
#include "noise/PortableCosine.h"

namespace vexil::bench {

namespace {
// The angle of one axis's cell offset, as the noise weights take it.
inline double offsetAngle(double c) {
    return (c - static_cast<double>(vexil::truncateToInt32(c))) * Perlin::kHalfTurn;
}
inline double offsetCosine(double c) { return std::cos(offsetAngle(c)); }

// The coordinates whose cell offsets turbulence takes cosines of, in order:
// three for the 3D octave, then two per octave for each of the three fractal
// sums, at the unshifted coordinates (the real chain shifts each sum's second
// coordinate by the previous result).
template <typename Visit>
inline void forEachCoordinate(const OrzaPlugin::Point& p, double frequency, int octaves, Visit visit) {
    const double x = p.x, y = p.y, z = p.z;
    visit(x);
    visit(y);
    visit(z);
    const double pairs[3][2] = {{x, y}, {y, z}, {z, x}};
    for (const auto& pair : pairs) {
        double f = frequency;
        for (int octave = 0; octave < octaves; ++octave) {
            visit(f * pair[0]);
            visit(f * pair[1]);
            f += f;
        }
    }
}
}  // namespace

__attribute__((noinline)) double turbulenceWork(const Perlin& perlin, const OrzaPlugin::Point& p, double frequency,
                                                 int octaves) {
    // The cosines of turbulence at the sample's own cell offsets, so that their
    // arguments, and with them their cost, are those of the real evaluation.
    // Beside each cosine two of the 8 + 12n lattice values, so that both kinds
    // of work overlap as they can in the real evaluation.
    std::uint32_t n = static_cast<std::uint32_t>(vexil::truncateToInt32(p.x));
    double sum = perlin.LatticeValue(n) + perlin.LatticeValue(n + 1u);
    forEachCoordinate(p, frequency, octaves, [&](double c) {
        n += Perlin::kRowStride;
        sum += offsetCosine(c) + perlin.LatticeValue(n) + perlin.LatticeValue(n + Perlin::kPlaneStride);
    });
    return sum;
}

__attribute__((noinline)) double turbulenceCosinesBackToBack(const OrzaPlugin::Point& p, double frequency,
                                                              int octaves) {
    // The same cosines with nothing between them: first every angle, then the
    // cosines in one run, summed.
    double angles[kMaxFloorCosines];
    int count = 0;
    forEachCoordinate(p, frequency, octaves, [&](double c) { angles[count++] = offsetAngle(c); });
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += std::cos(angles[i]);
    return sum;
}

__attribute__((noinline)) double turbulenceCosinesChained(const OrzaPlugin::Point& p, double frequency, int octaves,
                                                           FloorCosine cosine) {
    // A sum's angles: two an octave, up to 16 octaves, and the padding.
    constexpr int kMaxAngles = 2 * 16 + 4;
    double angles[kMaxAngles] = {};
    double cosines[kMaxAngles];
    const auto run = [&](int count) {
        double sum = 0.0;
        if (cosine == FloorCosine::Portable && count > 3) {
            const int padded = (count + 3) / 4 * 4;
            for (int i = count; i < padded; ++i) angles[i] = 0.0;
            vexil::portableCosines(angles, cosines, padded);
        } else {
            for (int i = 0; i < count; ++i)
                cosines[i] = cosine == FloorCosine::Portable ? vexil::portableCosine(angles[i]) : std::cos(angles[i]);
        }
        for (int i = 0; i < count; ++i) sum += cosines[i];
        return sum;
    };
    const double x = p.x, y = p.y, z = p.z;
    angles[0] = offsetAngle(x);
    angles[1] = offsetAngle(y);
    angles[2] = offsetAngle(z);
    float r = static_cast<float>(run(3));
    const double pairs[3][2] = {{x, y}, {y, z}, {z, x}};
    for (const auto& pair : pairs) {
        const double shifted = pair[1] + r;
        double f = frequency;
        int count = 0;
        for (int octave = 0; octave < octaves; ++octave) {
            angles[count++] = offsetAngle(f * pair[0]);
            angles[count++] = offsetAngle(f * shifted);
            f += f;
        }
        r = static_cast<float>(run(count));
    }
    return r;
}

}  // namespace vexil::bench
