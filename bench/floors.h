// The floors that the module's colour requests are measured against: the least
// work a request of each kind could do, kept out of line so the compiler can
// neither inline nor fold it.
#ifndef VEXIL_BENCH_FLOORS_H
#define VEXIL_BENCH_FLOORS_H

#include "noise/Perlin.h"
#include "plugin/OrzaPlugin.h"

namespace vexil::bench {

// The cosines and lattice values of one turbulence evaluation at p with that
// many octaves (3 + 6n cosines, 8 + 12n lattice values), and nothing else.
double turbulenceWork(const Perlin& perlin, const OrzaPlugin::Point& p, double frequency, int octaves);

// The 3 + 6n cosines of the same evaluation alone, back to back: the least
// the C library's cosines cost (n at most 16).
constexpr int kMaxFloorCosines = 3 + 6 * 16;
double turbulenceCosinesBackToBack(const OrzaPlugin::Point& p, double frequency, int octaves);

// The same cosines as they wait on each other in turbulence: the 3D
// octave's three, then each fractal sum's, whose second coordinate is shifted
// by the previous result rounded to float, so that each sum's cosines start
// when the one before ends. Nothing else: the least a chained evaluation
// could take with that cosine, the C library's (libm) or the noise's own
// (portable: a sum's angles in whole vectors where there are more than
// three, as the noise takes them).
enum class FloorCosine { Libm, Portable };
double turbulenceCosinesChained(const OrzaPlugin::Point& p, double frequency, int octaves, FloorCosine cosine);

}  // namespace vexil::bench

// Exported by the floor library, which the benchmark loads the way a host
// loads a module, so that both requests cross the same kind of boundary:
// a texture whose askColor reads the position and writes it as the colour.
extern "C" typedef OrzaPlugin::Texture* (*NewCopyingTextureFunction)();

#endif  // VEXIL_BENCH_FLOORS_H
