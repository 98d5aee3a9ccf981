// The portable cosine (noise/PortableCosine.h) on every argument the noise
// can give it from a float: t * 3.141596 for every float t in (-1, 1), the
// work split over all cores. Each vector width gives the scalar form's bits,
// and the hash of all of them is the one every target must give (x86-64,
// 32-bit x86 with SSE2, any glibc CPU variant, another architecture): a
// compiler that contracts, reorders or vectorises differently shows here.
// Builds that run many times slower (the sanitizers) take every 257th block
// of arguments (VEXIL_PORTABLE_COSINE_STRIDE), against a hash of their own.
// Huge arguments, whose path of their own is integer arithmetic and the same
// series, must give the exact path's bits in every width.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "noise/ExactCosine.h"
#include "noise/Perlin.h"
#include "noise/PortableCosine.h"
#include "tests/support/HugeCosineCases.h"

#ifndef VEXIL_PORTABLE_COSINE_STRIDE
#define VEXIL_PORTABLE_COSINE_STRIDE 1
#endif

namespace {

using vexil::portableCosine;

// The floats of (-1, 1) in bit order: [+0, 1) then [-0, -1).
constexpr std::uint32_t kBelowOne = 0x3F800000u;  // the bits of 1.0f: as many floats in [+0, 1)
constexpr std::uint64_t kFloats = 2ull * kBelowOne;
constexpr std::uint64_t kBlock = 1u << 16;
static_assert(kFloats % kBlock == 0);
constexpr std::uint64_t kStride = VEXIL_PORTABLE_COSINE_STRIDE;

float floatAt(std::uint64_t i) {
    const auto bits = static_cast<std::uint32_t>(i < kBelowOne ? i : 0x80000000u + (i - kBelowOne));
    return std::bit_cast<float>(bits);
}

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull, kFnvPrime = 0x100000001b3ull;
std::uint64_t fnv(std::uint64_t hash, std::uint64_t word) {
    for (int i = 0; i < 8; ++i) hash = (hash ^ ((word >> (8 * i)) & 0xFFu)) * kFnvPrime;
    return hash;
}

struct Block {
    std::uint64_t hash = kFnvOffset;
    std::uint64_t mismatches = 0;
    double firstMismatch = 0.0;
};

// One block of arguments through the dispatched function, every vector width
// and the scalar form, in odd-sized runs so that every lane position and the
// padded tail take part.
Block checkBlock(std::uint64_t first) {
    Block block;
    const vexil::detail::PortableCosinesFunction wide = vexil::detail::portableCosines4();
    const vexil::detail::PortableCosinesFunction widest = vexil::detail::portableCosines8();
    constexpr int kRun = 13;
    double in[kRun], dispatched[kRun], two[kRun], four[kRun], eight[kRun];
    for (std::uint64_t i = first; i < first + kBlock;) {
        const int n = static_cast<int>(std::min<std::uint64_t>(kRun, first + kBlock - i));
        for (int k = 0; k < n; ++k) in[k] = static_cast<double>(floatAt(i + k)) * vexil::Perlin::kHalfTurn;
        vexil::portableCosines(in, dispatched, n);
        vexil::detail::portableCosines2(in, two, n);
        if (wide) wide(in, four, n);
        if (widest) widest(in, eight, n);
        for (int k = 0; k < n; ++k) {
            const auto bits = std::bit_cast<std::uint64_t>(portableCosine(in[k]));
            const bool same = bits == std::bit_cast<std::uint64_t>(dispatched[k]) &&
                              bits == std::bit_cast<std::uint64_t>(two[k]) &&
                              (!wide || bits == std::bit_cast<std::uint64_t>(four[k])) &&
                              (!widest || bits == std::bit_cast<std::uint64_t>(eight[k]));
            if (!same && block.mismatches++ == 0) block.firstMismatch = in[k];
            block.hash = fnv(block.hash, bits);
        }
        i += static_cast<std::uint64_t>(n);
    }
    return block;
}

TEST(PortableCosine, EveryWidthGivesTheSameBitsOnEveryFloatArgument) {
    const std::uint64_t blocks = kFloats / kBlock;
    std::vector<Block> results((blocks + kStride - 1) / kStride);
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (unsigned k = 0; k < threads; ++k)
        workers.emplace_back([&, k] {
            for (std::uint64_t r = k; r < results.size(); r += threads) results[r] = checkBlock(r * kStride * kBlock);
        });
    for (std::thread& worker : workers) worker.join();

    std::uint64_t hash = kFnvOffset, mismatches = 0;
    for (const Block& block : results) {
        if (block.mismatches != 0 && mismatches == 0)
            ADD_FAILURE() << "a vector width differs from the scalar form at " << std::hexfloat << block.firstMismatch;
        mismatches += block.mismatches;
        hash = fnv(hash, block.hash);
    }
    EXPECT_EQ(mismatches, 0u);
    // Written from this build on x86-64; every target must give it. The
    // results are the correctly rounded cosines, so it is theirs.
    const std::uint64_t expected = kStride == 1 ? 0x7de3dc44f4cc13c5ull : 0xbba8e0fd06249698ull;
    EXPECT_EQ(hash, expected) << std::hex << "0x" << hash << std::dec << " over every " << kStride << " of "
                              << blocks << " blocks";
}

// Huge arguments take a path of their own before the exact one: on random
// doubles of every binade from 3.5 on, and around the doubles nearest
// multiples of pi/2, every width gives the exact path's bits (both are
// integer arithmetic and correct rounding, so this holds on every target,
// the 32-bit ones and the sanitizers' included), and the hash is the one
// every target must give.
TEST(PortableCosine, HugeArgumentsGiveTheExactPathsBits) {
    std::vector<double> xs;
    std::mt19937_64 random(0x48554745);
    constexpr int kRandom = 1 << 17;
    for (int i = 0; i < kRandom; ++i) {
        const std::uint64_t bits = random();
        const double x = std::bit_cast<double>((bits & 0x800FFFFFFFFFFFFFull) | (1 + (bits >> 1) % 1023 + 1023) << 52);
        if (x >= 3.5 || x <= -3.5) xs.push_back(x);
    }
    for (double x : vexil::test::kNearestToHalfPiMultiples)
        for (std::int64_t step = -2; step <= 2; ++step)
            xs.push_back(std::bit_cast<double>(std::bit_cast<std::int64_t>(x) + step));
    const vexil::detail::PortableCosinesFunction wide = vexil::detail::portableCosines4();
    const vexil::detail::PortableCosinesFunction widest = vexil::detail::portableCosines8();
    std::vector<double> dispatched(xs.size()), two(xs.size()), four(xs.size()), eight(xs.size());
    const int count = static_cast<int>(xs.size());
    vexil::portableCosines(xs.data(), dispatched.data(), count);
    vexil::detail::portableCosines2(xs.data(), two.data(), count);
    if (wide) wide(xs.data(), four.data(), count);
    if (widest) widest(xs.data(), eight.data(), count);
    std::uint64_t hash = kFnvOffset;
    int faults = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const auto bits = std::bit_cast<std::uint64_t>(vexil::exactCosine(xs[i]));
        const bool same = bits == std::bit_cast<std::uint64_t>(portableCosine(xs[i])) &&
                          bits == std::bit_cast<std::uint64_t>(dispatched[i]) &&
                          bits == std::bit_cast<std::uint64_t>(two[i]) &&
                          (!wide || bits == std::bit_cast<std::uint64_t>(four[i])) &&
                          (!widest || bits == std::bit_cast<std::uint64_t>(eight[i]));
        if (!same && faults++ < 5) ADD_FAILURE() << std::hexfloat << "cos " << xs[i] << ": the exact path gives "
                                                 << std::bit_cast<double>(bits);
        hash = fnv(hash, bits);
    }
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(hash, 0x5b9257576391ad5cull) << std::hex << "0x" << hash << " over " << std::dec << xs.size() << " arguments";
}

// What lies beyond the noise's form: NaN and infinities give the one quiet
// NaN (its bits the same on every target), a large finite argument a value
// in [-1, 1] (the weight stays in [0, 1]), and cos is even bit for bit.
TEST(PortableCosine, OutsideTheFormAndSymmetry) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr std::uint64_t kQuietNaN = 0x7FF8000000000000ull;
    for (double x : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(), kInf, -kInf}) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(portableCosine(x)), kQuietNaN) << x;
        double out;
        vexil::portableCosines(&x, &out, 1);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out), kQuietNaN) << x;
    }
    for (double x : {3.5, 4.0, 7.0, 2147483648.0 * 3.141596, 1e300, std::numeric_limits<double>::max()}) {
        const double c = portableCosine(x);
        EXPECT_GE(c, -1.0) << x;
        EXPECT_LE(c, 1.0) << x;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(c), std::bit_cast<std::uint64_t>(portableCosine(-x))) << x;
    }
    EXPECT_EQ(portableCosine(0.0), 1.0);
    EXPECT_EQ(portableCosine(-0.0), 1.0);
    EXPECT_EQ(portableCosine(0x1p-600), 1.0);
    EXPECT_EQ(portableCosine(3.141592653589793), -1.0);
}

}  // namespace
