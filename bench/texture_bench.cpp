// Colour requests through the virtual table of a loaded module object, each
// beside its floors in the same run, and libnoise's and stb_perlin's
// turbulence beside ours (the module with its own portable cosine and the
// module built with the C library's, VEXIL_LIBM_COS), the turbulence both in
// shuffled order and in the order vexil render asks for a plane image's colours.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <dlfcn.h>
#include <memory>
#include <random>
#include <vector>

#include <libnoise/noise.h>

#include "bench/floors.h"
#include "bench/stb_turbulence.h"
#include "host/TextureModule.h"
#include "noise/ExactCosine.h"
#include "noise/PortableCosine.h"

namespace {

using vexil::host::TextureModule;
using vexil::host::TextureObject;

// Positions gone through by the benchmarks, 2^20 of them in one of two orders.
constexpr std::size_t kPositions = std::size_t(1) << 20;
enum class Order {
    // Spread over many lines and cells, in shuffled order, so that neither the
    // caches nor the branch predictor learn a short cycle (1024 positions in
    // order made the random-colour request a fifth cheaper than it is).
    Shuffled,
    // The pixel centres of a 1024^2 plane image with the tool's default view
    // (x and y from -2 to 2, z = 0), row by row from the top left, worked out
    // as vexil render works them out: the order the tool asks for colours in.
    // A run of fewer requests than 2^20 (turbulence, in the time a run is
    // given) goes through the top rows alone, the same ones in each repetition.
    Raster,
};
std::vector<OrzaPlugin::Point> shuffledPositions() {
    std::vector<OrzaPlugin::Point> p(kPositions);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = {0.0137f * static_cast<float>(i % 1021) - 7.0f, 0.0291f * static_cast<float>(i % 97) - 1.4f,
                0.0071f * static_cast<float>(i % 389) + 0.3f};
    std::shuffle(p.begin(), p.end(), std::mt19937_64(20261222));
    return p;
}
std::vector<OrzaPlugin::Point> rasterPositions() {
    constexpr int kSide = 1024;
    static_assert(std::size_t(kSide) * kSide == kPositions);
    constexpr double x0 = -2.0, y0 = -2.0, x1 = 2.0, y1 = 2.0;
    constexpr float slice = 0.0f;
    const double dx = (x1 - x0) / kSide, dy = (y1 - y0) / kSide;
    std::vector<OrzaPlugin::Point> p;
    p.reserve(kPositions);
    for (int j = 0; j < kSide; ++j) {
        const double y = y1 - (j + 0.5) * dy;
        for (int i = 0; i < kSide; ++i)
            p.push_back({static_cast<float>(x0 + (i + 0.5) * dx), static_cast<float>(y), slice});
    }
    return p;
}
const std::vector<OrzaPlugin::Point>& positions(Order order) {
    static const auto shuffled = shuffledPositions();
    static const auto raster = rasterPositions();
    return order == Order::Raster ? raster : shuffled;
}
inline const OrzaPlugin::Point& position(std::size_t i, Order order = Order::Shuffled) {
    return positions(order)[i & (kPositions - 1)];
}

const TextureModule& module() {
    static const TextureModule loaded = TextureModule::load(VEXIL_MODULE_PATH);
    return loaded;
}
// The build's module is one of these two; the other is built beside it.
const TextureModule& portableModule() {
    static const TextureModule loaded = TextureModule::load(VEXIL_PORTABLE_MODULE_PATH);
    return loaded;
}
const TextureModule& libmModule() {
    static const TextureModule loaded = TextureModule::load(VEXIL_LIBM_MODULE_PATH);
    return loaded;
}

// The request loop shared by the module's texture and the floor: one call per
// sample through the base interface's virtual table.
// One out-of-line copy of the loop serves both, so that code placement is no difference between them.
__attribute__((noinline)) void requestColours(benchmark::State& state, const OrzaPlugin::Texture* texture,
                                               Order order = Order::Shuffled) {
    benchmark::DoNotOptimize(texture);  // no devirtualisation
    const OrzaPlugin::Point* points = positions(order).data();
    OrzaPlugin::Color colour{};
    vexil::host::ShadingContext context(&points[0], &colour);
    std::size_t i = 0;
    for (auto _ : state) {
        context.position = &points[i++ & (kPositions - 1)];
        texture->askColor(&context);
        benchmark::DoNotOptimize(colour);
    }
    state.SetItemsProcessed(state.iterations());
}

enum Option { Defaults, RandomScale, RandomColor, BothRandom, Turbulence };

void askColorOf(benchmark::State& state, const TextureModule& loaded, Option option,
                Order order = Order::Shuffled) {
    TextureObject texture = loaded.newObject();
    if (option == RandomScale || option == BothRandom) texture.setValue(10, true);
    if (option == RandomColor || option == BothRandom) texture.setValue(11, true);
    if (option == Turbulence) {
        texture.setValue(0, 0.5f);
        texture.setValue(1, static_cast<int>(state.range(0)));
    }
    requestColours(state, &texture.texture(), order);
}
void AskColor(benchmark::State& state, Option option) { askColorOf(state, module(), option); }
BENCHMARK_CAPTURE(AskColor, defaults, Defaults);
BENCHMARK_CAPTURE(AskColor, random_scale, RandomScale);
BENCHMARK_CAPTURE(AskColor, random_color, RandomColor);
BENCHMARK_CAPTURE(AskColor, both_random, BothRandom);

// Turbulence with either cosine: the noise's own, and the C library's.
void AskColorPortable(benchmark::State& state, Option option) { askColorOf(state, portableModule(), option); }
BENCHMARK_CAPTURE(AskColorPortable, turbulence, Turbulence)->Arg(1)->Arg(4)->Arg(8)->Arg(16);
void AskColorLibm(benchmark::State& state, Option option) { askColorOf(state, libmModule(), option); }
BENCHMARK_CAPTURE(AskColorLibm, turbulence, Turbulence)->Arg(1)->Arg(4)->Arg(8)->Arg(16);

// The same in the tool's order. Families of their own, so that a filter on the
// shuffled ones' names (AskColorPortable/turbulence) still picks those alone.
void AskColorPortableRaster(benchmark::State& state, Option option) {
    askColorOf(state, portableModule(), option, Order::Raster);
}
BENCHMARK_CAPTURE(AskColorPortableRaster, turbulence, Turbulence)->Arg(1)->Arg(4)->Arg(8)->Arg(16);
void AskColorLibmRaster(benchmark::State& state, Option option) {
    askColorOf(state, libmModule(), option, Order::Raster);
}
BENCHMARK_CAPTURE(AskColorLibmRaster, turbulence, Turbulence)->Arg(1)->Arg(4)->Arg(8)->Arg(16);

void FloorVirtualCall(benchmark::State& state) {
    void* library = dlopen(VEXIL_FLOOR_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        state.SkipWithError("cannot load the floor library");
        return;
    }
    const auto create = reinterpret_cast<NewCopyingTextureFunction>(dlsym(library, "NewCopyingTexture"));
    OrzaPlugin::Texture* floor = create();
    requestColours(state, floor);
    floor->deallocate(floor);
    dlclose(library);
}
BENCHMARK(FloorVirtualCall);

void FloorTurbulence(benchmark::State& state) {
    const vexil::Perlin perlin = vexil::Perlin::FromSeed(118);
    const int octaves = static_cast<int>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexil::bench::turbulenceWork(perlin, position(i++), 0.15f, octaves));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FloorTurbulence)->Arg(1)->Arg(4)->Arg(8)->Arg(16);

// The cosines of the same evaluation alone, back to back, which the C library
// takes fastest: the true floor of turbulence with its cosine.
void FloorTurbulenceCosines(benchmark::State& state) {
    const int octaves = static_cast<int>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexil::bench::turbulenceCosinesBackToBack(position(i++), 0.15f, octaves));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FloorTurbulenceCosines)->Arg(1)->Arg(4)->Arg(8)->Arg(16);

// The same cosines chained as turbulence chains them, with each cosine: the
// floor of a sample that waits on its links, which at few octaves is more
// than the cosines back to back.
void floorChainedCosines(benchmark::State& state, vexil::bench::FloorCosine cosine) {
    const int octaves = static_cast<int>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexil::bench::turbulenceCosinesChained(position(i++), 0.15f, octaves, cosine));
    }
    state.SetItemsProcessed(state.iterations());
}
void FloorChainedCosines(benchmark::State& state) { floorChainedCosines(state, vexil::bench::FloorCosine::Libm); }
BENCHMARK(FloorChainedCosines)->Arg(1)->Arg(4)->Arg(8)->Arg(16);
void FloorChainedPortableCosines(benchmark::State& state) {
    floorChainedCosines(state, vexil::bench::FloorCosine::Portable);
}
BENCHMARK(FloorChainedPortableCosines)->Arg(1)->Arg(4)->Arg(8)->Arg(16);

// libnoise's turbulence with roughness = octaves over a constant source: its
// displacement alone (three fractal gradient noises), the nearest thing a user
// would pick instead.
void timeLibnoiseTurbulence(benchmark::State& state, Order order) {
    noise::module::Const source;
    source.SetConstValue(0.0);
    noise::module::Turbulence turbulence;
    turbulence.SetSourceModule(0, source);
    turbulence.SetRoughness(static_cast<int>(state.range(0)));
    turbulence.SetFrequency(0.15);
    turbulence.SetPower(0.5);
    std::size_t i = 0;
    for (auto _ : state) {
        const OrzaPlugin::Point& p = position(i++, order);
        benchmark::DoNotOptimize(turbulence.GetValue(p.x, p.y, p.z));
    }
    state.SetItemsProcessed(state.iterations());
}
void LibnoiseTurbulence(benchmark::State& state) { timeLibnoiseTurbulence(state, Order::Shuffled); }
BENCHMARK(LibnoiseTurbulence)->Arg(1)->Arg(4)->Arg(8)->Arg(16);
void LibnoiseTurbulenceRaster(benchmark::State& state) { timeLibnoiseTurbulence(state, Order::Raster); }
BENCHMARK(LibnoiseTurbulenceRaster)->Arg(1)->Arg(4)->Arg(8)->Arg(16);

// stb_perlin's turbulence, three of them for a displacement vector.
void timeStbTurbulence(benchmark::State& state, Order order) {
    const int octaves = static_cast<int>(state.range(0));
    std::size_t i = 0;
    float out[3];
    for (auto _ : state) {
        const OrzaPlugin::Point& p = position(i++, order);
        vexil::bench::stbTurbulence(p.x, p.y, p.z, 0.15f, octaves, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
void StbTurbulence(benchmark::State& state) { timeStbTurbulence(state, Order::Shuffled); }
BENCHMARK(StbTurbulence)->Arg(1)->Arg(4)->Arg(8)->Arg(16);
void StbTurbulenceRaster(benchmark::State& state) { timeStbTurbulence(state, Order::Raster); }
BENCHMARK(StbTurbulenceRaster)->Arg(1)->Arg(4)->Arg(8)->Arg(16);

// The portable cosine of huge arguments (|x| >= 3.5, an exponent drawn
// evenly from 1 .. 1023: every angle the noise forms beyond 2^31 is one), 1024
// at a time as the noise asks for them, against the exact path alone, which
// took them all before the huge arguments had a path of their own.
std::vector<double> hugeArguments() {
    std::mt19937_64 random(0x48554745);
    std::vector<double> xs(1024);
    for (double& x : xs) {
        const std::uint64_t bits = random();
        x = std::bit_cast<double>((bits & 0x800FFFFFFFFFFFFFull) | (1 + (bits >> 1) % 1023 + 1023) << 52);
    }
    return xs;
}
void PortableCosineHuge(benchmark::State& state) {
    const std::vector<double> xs = hugeArguments();
    std::vector<double> out(xs.size());
    for (auto _ : state) {
        vexil::portableCosines(xs.data(), out.data(), static_cast<int>(xs.size()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}
BENCHMARK(PortableCosineHuge);
void ExactCosineHuge(benchmark::State& state) {
    const std::vector<double> xs = hugeArguments();
    std::vector<double> out(xs.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < xs.size(); ++i) out[i] = vexil::exactCosine(xs[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}
BENCHMARK(ExactCosineHuge);

}  // namespace

BENCHMARK_MAIN();
