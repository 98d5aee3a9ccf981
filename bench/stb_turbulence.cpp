/*
 * Scales the point by the frequency once, then samples stb_perlin's turbulence at three offsets
 * from it into the caller's array of three floats.
 */
#include "bench/stb_turbulence.h"

#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>

namespace vexil::bench {

__attribute__((noinline)) void stbTurbulence(float x, float y, float z, float frequency, int octaves, float* out) {
    // The offsets keep the three components apart, as libnoise's do.
    const float fx = x * frequency, fy = y * frequency, fz = z * frequency;
    // Added after the scaling, the offsets stay fixed in lattice cells at any frequency: x = 0
    // always samples at 0.189422 here.
    out[0] = stb_perlin_turbulence_noise3(fx + 0.189422f, fy + 0.993248f, fz + 0.478648f, 2.0f, 0.5f, octaves);
    out[1] = stb_perlin_turbulence_noise3(fx + 0.404395f, fy + 0.276863f, fz + 0.923117f, 2.0f, 0.5f, octaves);
    out[2] = stb_perlin_turbulence_noise3(fx + 0.821058f, fy + 0.171875f, fz + 0.684142f, 2.0f, 0.5f, octaves);
}

}  // namespace vexil::bench
