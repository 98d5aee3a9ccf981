// find_cosine_witnesses: points where the noise's own cosine and the C
// library's cos (whichever variant this process's C library picks) paint
// other colours, for the determinism battery's witness items.
//
//   find_cosine_witnesses [CANDIDATES] [SEED]
//
// A colour differs only where some cosine of the chain rounds differently
// and that difference survives a rounding to single precision. The search
// makes the first link fragile on purpose: x is taken among the floats in
// [1, 2) whose 3D cosine argument the two cosines round differently, y and z
// at random, and the narrowed 3D noise compared. Where it flips by one float,
// 16 or 31 octaves of the chain amplify the flip into the displaced point;
// a line width whose edge falls between the two displaced points makes the
// colours differ. Run it once as is and once under
// GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-FMA4 for glibc's other
// variant. Each line printed: octaves, line width, x, y, z.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "noise/Conversions.h"
#include "noise/Perlin.h"
#include "noise/PortableCosine.h"
#include "textures/NearestLine.h"

// The same layout as vexil::Perlin, from the same header compiled again.
#define vexil vexil_libm
#undef VEXIL_NOISE_PERLIN_H
#include "noise/Perlin.h"
#undef vexil

namespace {

// The texture's defaults but for turbulence: seed 118, variation 1.5, omega 0.15.
constexpr int kSeed = 118;
constexpr double kVariation = 1.5f;
constexpr double kOmega = 0.15f;
constexpr float kTurbulence = 0.6f;

// The displaced x of the texture (axis X) with the noise of either build.
template <typename Noise>
float displacedX(const Noise& noise, float x, float y, float z, int octaves) {
    double out[3];
    noise.PerlinVectorNoise3D(x, y, z, kVariation, kOmega, octaves, out);
    return x + vexil::narrowToFloat(static_cast<double>(kTurbulence) * out[0]);
}

// The shortest decimal line width whose half lies in (low, high]: a line
// edge between the two displaced points, on the far one's side.
float widthBetween(float low, float high) {
    for (int digits = 1; digits <= 9; ++digits) {
        const double step = std::pow(10.0, -digits);
        for (double w = std::ceil(2.0 * low / step) * step; w <= 2.0 * high + step; w += step) {
            const float half = 0.5f * static_cast<float>(w);
            if (half > low && half <= high) return static_cast<float>(w);
        }
    }
    return 2.0f * high;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t candidates = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2000000000ull;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261225ull;
    const vexil::Perlin portable = vexil::Perlin::FromSeed(kSeed);
    const vexil_libm::Perlin libm = vexil_libm::Perlin::FromSeed(kSeed);

    // The floats x in [1, 2) whose cosine argument the two round differently.
    std::vector<float> fragile;
    for (float x = 1.0f; x < 2.0f; x = std::nextafter(x, 2.0f)) {
        const double angle = (static_cast<double>(x) - 1.0) * vexil::Perlin::kHalfTurn;
        if (vexil::portableCosine(angle) != std::cos(angle)) fragile.push_back(x);
    }
    std::fprintf(stderr, "%zu of 8388608 floats in [1, 2) have an argument the cosines round differently\n",
                 fragile.size());
    if (fragile.empty()) return 1;

    std::atomic<std::uint64_t> next{0}, flips{0};
    std::mutex print;
    const auto search = [&](unsigned worker) {
        std::mt19937_64 random(seed + worker);
        std::uniform_int_distribution<std::size_t> pick(0, fragile.size() - 1);
        std::uniform_real_distribution<float> coordinate(-4.0f, 4.0f);
        constexpr std::uint64_t kChunk = 1u << 16;
        for (std::uint64_t start; (start = next.fetch_add(kChunk)) < candidates;) {
            for (std::uint64_t i = 0; i < kChunk; ++i) {
                const float x = fragile[pick(random)], y = coordinate(random), z = coordinate(random);
                if (vexil::narrowToFloat(portable.ValueNoise3D(x, y, z)) ==
                    vexil::narrowToFloat(libm.ValueNoise3D(x, y, z)))
                    continue;
                flips.fetch_add(1);
                for (const int octaves : {16, 31}) {
                    const float a = displacedX(portable, x, y, z, octaves), b = displacedX(libm, x, y, z, octaves);
                    const float da = vexil::distanceToNearestLine(a), db = vexil::distanceToNearestLine(b);
                    if (da == db) continue;
                    const float width = widthBetween(std::fmin(da, db), std::fmax(da, db));
                    const std::lock_guard<std::mutex> lock(print);
                    std::printf("%d %.9g %.9g %.9g %.9g\n", octaves, width, x, y, z);
                    std::fflush(stdout);
                }
            }
        }
    };
    std::vector<std::thread> workers;
    const unsigned count = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1;
    for (unsigned w = 0; w < count; ++w) workers.emplace_back(search, w);
    for (std::thread& t : workers) t.join();
    std::fprintf(stderr, "%llu first-link flips in %llu candidates\n", static_cast<unsigned long long>(flips.load()),
                 static_cast<unsigned long long>(candidates));
}
