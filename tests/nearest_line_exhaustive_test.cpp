// The colour request's branch-free forms of round() (textures/NearestLine.h)
// against BaseTexture::round itself, on every one of the 2^32 float bit
// patterns, the work split over all cores. Builds that run many times slower
// (the sanitizers) check an evenly spread stride of them instead; the stride
// comes from the build (VEXIL_NEAREST_LINE_STRIDE).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

#include "textures/BaseTexture.h"
#include "textures/NearestLine.h"

#ifndef VEXIL_NEAREST_LINE_STRIDE
#define VEXIL_NEAREST_LINE_STRIDE 1
#endif

namespace {

constexpr std::uint64_t kStride = VEXIL_NEAREST_LINE_STRIDE;
constexpr std::uint64_t kPatterns = std::uint64_t(1) << 32;
static_assert(kStride % 2 == 1, "an odd stride reaches both signs and every exponent");

// |c - round(c)| (NaN where either side is NaN) and truncate(round(c)).
bool agreesWithRound(const BaseTexture& t, float c) {
    const float k = t.round(c);
    const float distance = std::fabs(c - k);
    const float fast = vexil::distanceToNearestLine(c);
    const bool sameDistance = std::bit_cast<std::uint32_t>(fast) == std::bit_cast<std::uint32_t>(distance) ||
                              (std::isnan(fast) && std::isnan(distance));
    return sameDistance && vexil::nearestLineIndex(c) == vexil::truncateToInt32(k);
}

struct Share {
    std::uint64_t checked = 0;
    std::uint64_t failed = 0;
    std::uint32_t firstFailure = 0;
};

TEST(NearestLine, AgreesWithRoundOnEveryFloat) {
    const BaseTexture t;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    // Each thread takes one contiguous run of stride steps.
    const std::uint64_t steps = (kPatterns + kStride - 1) / kStride;
    const std::uint64_t perThread = (steps + threads - 1) / threads;
    std::vector<Share> shares(threads);
    std::vector<std::thread> workers;
    for (unsigned k = 0; k < threads; ++k)
        workers.emplace_back([&, k] {
            Share share;  // in registers while it runs, written back once
            const std::uint64_t begin = std::min(steps, k * perThread);
            const std::uint64_t end = std::min(steps, begin + perThread);
            for (std::uint64_t step = begin; step < end; ++step) {
                const auto bits = static_cast<std::uint32_t>(step * kStride);
                if (!agreesWithRound(t, std::bit_cast<float>(bits))) [[unlikely]] {
                    if (share.failed++ == 0) share.firstFailure = bits;
                }
            }
            share.checked = end - begin;
            shares[k] = share;
        });
    for (std::thread& worker : workers) worker.join();

    std::uint64_t checked = 0, failed = 0;
    for (const Share& share : shares) {
        checked += share.checked;
        failed += share.failed;
        if (share.failed != 0) {
            std::ostringstream first;
            first << std::hexfloat << std::bit_cast<float>(share.firstFailure) << " (bits 0x" << std::hex
                  << share.firstFailure << ")";
            ADD_FAILURE() << share.failed << " disagreements in one share, the first at " << first.str();
        }
    }
    EXPECT_EQ(checked, steps);
    EXPECT_EQ(failed, 0u);
    RecordProperty("floats_checked", std::to_string(checked));
    if (kStride != 1) std::printf("checked one float pattern in %llu\n", static_cast<unsigned long long>(kStride));
}

}  // namespace
