// portable_cosine_accuracy: the portable cosine against MPFR on every
// argument the noise forms from a float, t * 3.141596 for each float t in
// (-1, 1), and on 10^8 (or argv[1]) random doubles of the fractal sums' form,
// t = c - trunc(c) for c a coordinate times the frequency times a power of two.
// Prints how many results are correctly rounded, how many one double away and
// how many further, and the largest error in ulps of the exact value; exits 1
// if any result is more than one double from the correctly rounded cosine.
// Minutes over all cores (scripts/portable_cosine_accuracy.sh).
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "noise/Conversions.h"
#include "noise/Perlin.h"
#include "noise/PortableCosine.h"
#include "tests/support/CorrectlyRoundedCosine.h"

namespace {

struct Tally {
    std::uint64_t checked = 0, rounded = 0, oneAway = 0, further = 0;
    double worst = 0.0, worstAt = 0.0;

    void add(const Tally& other) {
        checked += other.checked, rounded += other.rounded, oneAway += other.oneAway, further += other.further;
        if (other.worst > worst) worst = other.worst, worstAt = other.worstAt;
    }
};

// Arguments come in runs through the vector form, as the noise takes them.
template <typename Argument>
Tally check(std::uint64_t begin, std::uint64_t end, Argument argument) {
    vexil::test::CorrectlyRoundedCosine correct;
    Tally tally;
    constexpr int kRun = 16;
    double in[kRun], out[kRun];
    for (std::uint64_t i = begin; i < end;) {
        const int n = static_cast<int>(std::min<std::uint64_t>(kRun, end - i));
        for (int k = 0; k < n; ++k) in[k] = argument(i + static_cast<std::uint64_t>(k));
        vexil::portableCosines(in, out, n);
        for (int k = 0; k < n; ++k) {
            const double nearest = correct(in[k]);
            ++tally.checked;
            if (out[k] == nearest) {
                ++tally.rounded;
                continue;
            }
            if (vexil::test::doublesApart(out[k], nearest) == 1) {
                ++tally.oneAway;
            } else {
                if (tally.further++ == 0) std::printf("  %a: %a, correctly rounded %a\n", in[k], out[k], nearest);
            }
            const double ulps = correct.ulpsFromExact(in[k], out[k]);
            if (ulps > tally.worst) tally.worst = ulps, tally.worstAt = in[k];
        }
        i += static_cast<std::uint64_t>(n);
    }
    return tally;
}

template <typename Argument>
Tally overAllCores(std::uint64_t count, Argument argument) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    constexpr std::uint64_t kShare = 1u << 20;
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (std::uint64_t begin = t * kShare; begin < count; begin += threads * kShare)
                tallies[t].add(check(begin, std::min(count, begin + kShare), argument));
        });
    for (std::thread& worker : workers) worker.join();
    Tally all;
    for (const Tally& tally : tallies) all.add(tally);
    return all;
}

void print(const char* what, const Tally& t) {
    std::printf("%s: %" PRIu64 " arguments, %" PRIu64 " correctly rounded (%.4f%%), %" PRIu64
                " one double away, %" PRIu64 " further; worst %.4f ulp at %a\n",
                what, t.checked, t.rounded, 100.0 * static_cast<double>(t.rounded) / static_cast<double>(t.checked),
                t.oneAway, t.further, t.worst, t.worstAt);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t randomCount = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000000ull;
    constexpr std::uint32_t kBelowOne = 0x3F800000u;
    const Tally floats = overAllCores(2ull * kBelowOne, [](std::uint64_t i) {
        const auto bits = static_cast<std::uint32_t>(i < kBelowOne ? i : 0x80000000u + (i - kBelowOne));
        return static_cast<double>(std::bit_cast<float>(bits)) * vexil::Perlin::kHalfTurn;
    });
    print("every float t in (-1, 1)", floats);
    // Each argument from its own index, so that the split over threads is no
    // part of which doubles are drawn.
    const Tally doubles = overAllCores(randomCount, [](std::uint64_t i) {
        std::mt19937_64 random(0x434F53494E45ull ^ (i * 0x9E3779B97F4A7C15ull));
        const double coordinate = std::uniform_real_distribution<double>(-1000.0, 1000.0)(random);
        const double c = coordinate * std::ldexp(static_cast<double>(0.15f), static_cast<int>(random() % 16));
        return (c - static_cast<double>(vexil::truncateToInt32(c))) * vexil::Perlin::kHalfTurn;
    });
    print("random doubles of the fractal sums' form", doubles);
    return floats.further == 0 && doubles.further == 0 ? 0 : 1;
}
