// module_diff: how many samples two builds of the module paint differently,
// and where: the same settings and points through both, compared bit for bit.
//
//   module_diff MODULE_A MODULE_B [POINTS]
//
// For each setting, POINTS (default 10^6) random points in [-20, 20)^3,
// POINTS points beyond 2^20 (in [2^20, 2^24) with either sign), and POINTS
// boundary points: from random pairs 0.37 apart along the axis, every colour
// transition that A paints bisected to the two adjacent floats either side,
// both sampled by both modules. Prints the counts that differ and the largest
// coordinate among them.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/SameBits.h"
#include "host/TextureModule.h"

namespace {

using vexil::host::TextureModule;
using vexil::host::TextureObject;
using Point = OrzaPlugin::Point;

struct Setting {
    const char* label;
    float turbulence;
    int octaves;
    bool randomScale;
};
constexpr Setting kSettings[] = {
    {"turbulence 0.6, octaves 1", 0.6f, 1, false},  {"turbulence 0.6, octaves 4", 0.6f, 4, false},
    {"turbulence 0.6, octaves 8", 0.6f, 8, false},  {"turbulence 0.6, octaves 16", 0.6f, 16, false},
    {"turbulence 0.6, octaves 31", 0.6f, 31, false}, {"turbulence 1.5, octaves 8, random scale", 1.5f, 8, true},
};

TextureObject configured(const TextureModule& module, const Setting& s) {
    TextureObject texture = module.newObject();
    texture.setValue(0, s.turbulence);
    texture.setValue(1, s.octaves);
    texture.setValue(10, s.randomScale);
    return texture;
}

struct Tally {
    std::atomic<unsigned long long> samples{0}, differing{0};
    std::atomic<std::uint32_t> largest{0};  // bits of the largest |coordinate| of a differing point
    void differs(const Point& p) {
        ++differing;
        const float m = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(m);
        for (std::uint32_t seen = largest.load(); bits > seen && !largest.compare_exchange_weak(seen, bits);) {
        }
    }
};

void report(const char* what, const Tally& t) {
    std::printf("  %-11s %llu of %llu differ", what, t.differing.load(), t.samples.load());
    if (t.differing) std::printf(", the largest coordinate among them %g", std::bit_cast<float>(t.largest.load()));
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: module_diff MODULE_A MODULE_B [POINTS]\n");
        return 2;
    }
    const TextureModule a = TextureModule::load(argv[1]), b = TextureModule::load(argv[2]);
    const unsigned long long points = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1000000ull;
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    unsigned long long total = 0;

    for (const Setting& setting : kSettings) {
        Tally random, far, boundary;
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                const TextureObject ta = configured(a, setting), tb = configured(b, setting);
                std::mt19937_64 rng(0x5645584Cull * (w + 1) + static_cast<unsigned>(setting.octaves));
                std::uniform_real_distribution<float> near(-20.0f, 20.0f), magnitude(20.0f, 24.0f);
                std::bernoulli_distribution sign;
                const auto compare = [&](const Point& p, Tally& tally) {
                    ++tally.samples;
                    if (!vexil::host::sameBits(ta.colorAt(p), tb.colorAt(p))) tally.differs(p);
                };
                const auto farCoordinate = [&] { return (sign(rng) ? -1.0f : 1.0f) * std::exp2(magnitude(rng)); };
                for (unsigned long long i = w; i < points; i += workers) {
                    compare({near(rng), near(rng), near(rng)}, random);
                    compare({farCoordinate(), farCoordinate(), farCoordinate()}, far);
                }
                // Transitions along x, each narrowed to two adjacent floats.
                for (unsigned long long found = 0; found * workers < points;) {
                    Point lo{near(rng), near(rng), near(rng)}, hi = lo;
                    hi.x += 0.37f;
                    const OrzaPlugin::Color cl = ta.colorAt(lo);
                    if (vexil::host::sameBits(cl, ta.colorAt(hi))) continue;
                    while (true) {
                        const float mid = lo.x + 0.5f * (hi.x - lo.x);
                        if (mid == lo.x || mid == hi.x) break;
                        Point m = lo;
                        m.x = mid;
                        (vexil::host::sameBits(ta.colorAt(m), cl) ? lo : hi) = m;
                    }
                    compare(lo, boundary);
                    compare(hi, boundary);
                    found += 2;
                }
            });
        }
        for (std::thread& t : threads) t.join();
        std::printf("%s\n", setting.label);
        report("random", random);
        report("beyond 2^20", far);
        report("boundary", boundary);
        total += random.differing + far.differing + boundary.differing;
    }
    std::printf("%llu samples differ in all\n", total);
}
