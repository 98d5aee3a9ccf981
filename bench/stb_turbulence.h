// stb_perlin's turbulence, built in a unit of its own (the header carries its
// implementation).
#ifndef VEXIL_BENCH_STB_TURBULENCE_H
#define VEXIL_BENCH_STB_TURBULENCE_H

namespace vexil::bench {

// Three stb_perlin_turbulence_noise3 values at (x, y, z) times the frequency,
// each at an offset of its own: a displacement vector as libnoise's
// turbulence makes one, lacunarity 2 and gain 0.5.
void stbTurbulence(float x, float y, float z, float frequency, int octaves, float* out);

}  // namespace vexil::bench

#endif  // VEXIL_BENCH_STB_TURBULENCE_H
