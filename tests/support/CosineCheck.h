// What the portable cosine's accuracy checks make of an argument, shared by
// the ctest (tests/portable_cosine_accuracy_test.cpp, a sample) and the full
// run (bench/cosine_accuracy.cpp, every float and 10^9 doubles): the
// arguments the noise forms, and the checks of each one against MPFR.
//
// Each argument must come out of the dispatched vector function, of both
// vector widths and of the scalar function as the double nearest its cosine
// (ties to even); where the fast path or the huge arguments' path takes it,
// hi + lo must lie within that path's own bound of the exact cosine; and the
// arguments both leave to the exact path are counted.
#ifndef VEXIL_TESTS_SUPPORT_COSINE_CHECK_H
#define VEXIL_TESTS_SUPPORT_COSINE_CHECK_H

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "noise/Conversions.h"
#include "noise/Perlin.h"
#include "noise/PortableCosine.h"
#include "tests/support/CorrectlyRoundedCosine.h"
#include "tests/support/HugeCosineCases.h"

namespace vexil::test {

struct CosineTally {
    std::uint64_t checked = 0;
    std::uint64_t misrounded = 0;       // not the double nearest cos x, from any entry point
    std::uint64_t widthsDiffer = 0;     // the entry points disagree
    std::uint64_t outOfBound = 0;       // the fast or huge path's hi + lo farther from cos x than its bound
    std::uint64_t exactPath = 0;        // arguments the fast and huge paths leave to the exact one
    double worstShareOfBound = 0.0;     // the largest |hi + lo - cos x| / bound
    double firstFault = 0.0;            // an argument of the first fault, if any
    bool faulted = false;

    void add(const CosineTally& o) {
        checked += o.checked, misrounded += o.misrounded, widthsDiffer += o.widthsDiffer;
        outOfBound += o.outOfBound, exactPath += o.exactPath;
        worstShareOfBound = std::max(worstShareOfBound, o.worstShareOfBound);
        if (o.faulted && !faulted) faulted = true, firstFault = o.firstFault;
    }
    bool sound() const { return misrounded == 0 && widthsDiffer == 0 && outOfBound == 0; }
};

// Arguments go through the entry points in runs of this many, as the noise
// takes them: odd, so that every lane position and the padded tail take part.
inline constexpr int kCosineRun = 13;

// Checks xs[0..n), n <= kCosineRun.
inline void checkCosines(const double* xs, int n, CorrectlyRoundedCosine& correct, CosineTally& tally) {
    static const detail::PortableCosinesFunction wide = detail::portableCosines4();
    double dispatched[kCosineRun], two[kCosineRun], four[kCosineRun];
    portableCosines(xs, dispatched, n);
    detail::portableCosines2(xs, two, n);
    if (wide) wide(xs, four, n);
    for (int k = 0; k < n; ++k) {
        const double x = xs[k];
        const double scalar = portableCosine(x);
        const auto bits = std::bit_cast<std::uint64_t>(scalar);
        bool fault = false;
        if (bits != std::bit_cast<std::uint64_t>(dispatched[k]) || bits != std::bit_cast<std::uint64_t>(two[k]) ||
            (wide && bits != std::bit_cast<std::uint64_t>(four[k]))) {
            ++tally.widthsDiffer;
            fault = true;
        }
        correct.of(x);
        const double nearest = correct.nearest();
        const bool bothNaN = scalar != scalar && nearest != nearest;
        if (!bothNaN && bits != std::bit_cast<std::uint64_t>(nearest)) {
            ++tally.misrounded;
            fault = true;
        }
        double hi, lo, bound;
        bool decided;
        // The fast path's or the huge path's sum against its own bound.
        const auto holdToBound = [&] {
            const double share = correct.distanceFrom(hi, lo) / bound;
            tally.worstShareOfBound = std::max(tally.worstShareOfBound, share);
            if (!(share <= 1.0)) {
                ++tally.outOfBound;
                fault = true;
            }
            if (!decided) ++tally.exactPath;
        };
        if (detail::portableCosineFast(x, &hi, &lo, &bound, &decided) ||
            detail::portableCosineHuge(x, &hi, &lo, &bound, &decided)) {
            holdToBound();
        } else {
            ++tally.exactPath;
        }
        ++tally.checked;
        if (fault && !tally.faulted) tally.faulted = true, tally.firstFault = x;
    }
}

// Checks argument(i) for i in [0, count), split over all cores in shares of
// consecutive indices; argument must be a pure function of i.
template <typename Argument>
CosineTally checkOverAllCores(std::uint64_t count, Argument argument) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    constexpr std::uint64_t kShare = 1u << 16;
    std::vector<CosineTally> tallies(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            CorrectlyRoundedCosine correct;
            double xs[kCosineRun];
            for (std::uint64_t begin = t * kShare; begin < count; begin += threads * kShare) {
                const std::uint64_t end = std::min(count, begin + kShare);
                for (std::uint64_t i = begin; i < end;) {
                    const int n = static_cast<int>(std::min<std::uint64_t>(kCosineRun, end - i));
                    for (int k = 0; k < n; ++k) xs[k] = argument(i + static_cast<std::uint64_t>(k));
                    checkCosines(xs, n, correct, tallies[t]);
                    i += static_cast<std::uint64_t>(n);
                }
            }
        });
    for (std::thread& worker : workers) worker.join();
    CosineTally all;
    for (const CosineTally& tally : tallies) all.add(tally);
    return all;
}

// The arguments.

// The floats of (-1, 1) in bit order, [+0, 1) then [-0, -1).
inline constexpr std::uint64_t kFloatsBelowOne = 0x3F800000u;  // the bits of 1.0f: as many floats in [+0, 1)
inline constexpr std::uint64_t kFloatsInForm = 2 * kFloatsBelowOne;
inline float floatInForm(std::uint64_t i) {
    const auto bits = static_cast<std::uint32_t>(i < kFloatsBelowOne ? i : 0x80000000u + (i - kFloatsBelowOne));
    return std::bit_cast<float>(bits);
}

// The noise's angle of a coordinate, (c - trunc(c)) * 3.141596, as it forms it.
inline double angleOf(double c) {
    return (c - static_cast<double>(truncateToInt32(c))) * Perlin::kHalfTurn;
}

// Argument i of 3 kFloatsInForm: t * 3.141596 for the float t of i / 3, and
// the doubles just below and above it.
inline double floatArgument(std::uint64_t i) {
    const double x = static_cast<double>(floatInForm(i / 3)) * Perlin::kHalfTurn;
    constexpr std::uint64_t kSign = 0x8000000000000000ull;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const std::uint64_t magnitude = bits & ~kSign;
    switch (i % 3) {
    case 0: return std::bit_cast<double>((bits & kSign) | (magnitude == 0 ? 1 : magnitude - 1));  // toward 0
    case 1: return x;
    default: return std::bit_cast<double>((bits & kSign) | (magnitude + 1));  // away from 0
    }
}

// A random argument of the fractal sums' form, from its own index (so that
// the split over threads has no part in which doubles are drawn): a
// coordinate in (-1000, 1000) times the frequency 0.15f times 2^j, j < 16.
inline double fractalArgument(std::uint64_t i) {
    std::mt19937_64 random(0x434F53494E45ull ^ (i * 0x9E3779B97F4A7C15ull));
    const double coordinate = std::uniform_real_distribution<double>(-1000.0, 1000.0)(random);
    const int octave = static_cast<int>(random() % 16);
    return angleOf(coordinate * static_cast<double>(0.15f) * static_cast<double>(std::uint64_t{1} << octave));
}

// The doubles around the cosine's zero at pi/2 and its minimum at pi: i even
// counts down from the double nearest, i odd up, both by i / 2 + 1 doubles;
// centre 0 is pi/2, 1 is pi.
inline double nearCentre(int centre, std::uint64_t i) {
    const double x = centre == 0 ? 1.5707963267948966 : 3.141592653589793;
    const auto step = static_cast<std::int64_t>(i / 2 + 1);
    return std::bit_cast<double>(std::bit_cast<std::int64_t>(x) + (i % 2 == 0 ? -step : step));
}

// A random finite double of any magnitude, either sign, from its own index:
// the exact path's reduction of huge arguments.
inline double anyDouble(std::uint64_t i) {
    std::mt19937_64 random(0x414E59444F55ull ^ (i * 0x9E3779B97F4A7C15ull));
    std::uint64_t bits;
    do bits = random();
    while ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull);
    return std::bit_cast<double>(bits);
}

// A random double in [3.5, 2^1024), either sign, from its own index: an
// exponent drawn evenly from 1 .. 1023, the huge arguments' path at every
// magnitude.
inline double hugeDouble(std::uint64_t i) {
    std::mt19937_64 random(0x48554745ull ^ (i * 0x9E3779B97F4A7C15ull));
    double x;
    do {
        const std::uint64_t bits = random();
        const std::uint64_t exponent = 1 + (bits >> 1) % 1023;
        x = std::bit_cast<double>((bits & 0x800FFFFFFFFFFFFFull) | (exponent + 1023) << 52);
    } while (!(x >= 3.5 || x <= -3.5));
    return x;
}

// The doubles nearest multiples of pi/2 in each binade
// (tests/support/HugeCosineCases.h) and the four beside each: argument i is
// case i / 5 moved by i % 5 - 2 doubles.
inline constexpr std::uint64_t kAroundHalfPiMultiples = 5 * kNearestToHalfPiMultipleCount;
inline double nearHalfPiMultiple(std::uint64_t i) {
    const double x = kNearestToHalfPiMultiples[i / 5];
    return std::bit_cast<double>(std::bit_cast<std::int64_t>(x) + static_cast<std::int64_t>(i % 5) - 2);
}

}  // namespace vexil::test

#endif  // VEXIL_TESTS_SUPPORT_COSINE_CHECK_H
