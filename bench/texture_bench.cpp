// Colour requests through the virtual table of a loaded module object, each
// beside its floor in the same run, and libnoise's turbulence beside ours.
#include <benchmark/benchmark.h>

#include <array>
#include <dlfcn.h>
#include <memory>

#include <libnoise/noise.h>

#include "bench/floors.h"
#include "host/TextureModule.h"

namespace {

using vexil::host::TextureModule;
using vexil::host::TextureObject;

// Positions cycled through by every benchmark: spread over many lines and cells.
const std::array<OrzaPlugin::Point, 1024>& positions() {
    static const auto all = [] {
        std::array<OrzaPlugin::Point, 1024> p{};
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = {0.0137f * i - 7.0f, 0.0291f * (i % 97) - 1.4f, 0.0071f * (i % 389) + 0.3f};
        return p;
    }();
    return all;
}

const TextureModule& module() {
    static const TextureModule loaded = TextureModule::load(VEXIL_MODULE_PATH);
    return loaded;
}

// The request loop shared by the module's texture and the floor: one call per
// sample through the base interface's virtual table.
// One out-of-line copy of the loop serves both, so that code placement is no difference between them.
__attribute__((noinline)) void requestColours(benchmark::State& state, const OrzaPlugin::Texture* texture) {
    benchmark::DoNotOptimize(texture);  // no devirtualisation
    const auto& points = positions();
    OrzaPlugin::Color colour{};
    vexil::host::ShadingContext context(&points[0], &colour);
    std::size_t i = 0;
    for (auto _ : state) {
        context.position = &points[i++ & 1023];
        texture->askColor(&context);
        benchmark::DoNotOptimize(colour);
    }
    state.SetItemsProcessed(state.iterations());
}

enum Option { Defaults, RandomScale, RandomColor, BothRandom, Turbulence };

void AskColor(benchmark::State& state, Option option) {
    TextureObject texture = module().newObject();
    if (option == RandomScale || option == BothRandom) texture.setValue(10, true);
    if (option == RandomColor || option == BothRandom) texture.setValue(11, true);
    if (option == Turbulence) {
        texture.setValue(0, 0.5f);
        texture.setValue(1, static_cast<int>(state.range(0)));
    }
    requestColours(state, &texture.texture());
}
BENCHMARK_CAPTURE(AskColor, defaults, Defaults);
BENCHMARK_CAPTURE(AskColor, random_scale, RandomScale);
BENCHMARK_CAPTURE(AskColor, random_color, RandomColor);
BENCHMARK_CAPTURE(AskColor, both_random, BothRandom);
BENCHMARK_CAPTURE(AskColor, turbulence, Turbulence)->Arg(1)->Arg(4)->Arg(8)->Arg(16);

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
    const auto& points = positions();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexil::bench::turbulenceWork(perlin, points[i++ & 1023], 0.15f, octaves));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FloorTurbulence)->Arg(1)->Arg(4)->Arg(8)->Arg(16);

// libnoise's turbulence with roughness = octaves over a constant source: its
// displacement alone (three fractal gradient noises), the nearest thing a user
// would pick instead.
void LibnoiseTurbulence(benchmark::State& state) {
    noise::module::Const source;
    source.SetConstValue(0.0);
    noise::module::Turbulence turbulence;
    turbulence.SetSourceModule(0, source);
    turbulence.SetRoughness(static_cast<int>(state.range(0)));
    turbulence.SetFrequency(0.15);
    turbulence.SetPower(0.5);
    const auto& points = positions();
    std::size_t i = 0;
    for (auto _ : state) {
        const OrzaPlugin::Point& p = points[i++ & 1023];
        benchmark::DoNotOptimize(turbulence.GetValue(p.x, p.y, p.z));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LibnoiseTurbulence)->Arg(1)->Arg(4)->Arg(8)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
