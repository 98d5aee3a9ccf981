// portable_cosine_accuracy: the portable cosine against MPFR on every
// argument the noise forms from a float, t * 3.141596 for each float t in
// (-1, 1), and the two doubles beside each; on 10^9 (or argv[1]) random
// doubles of the fractal sums' form, t = c - trunc(c) for c a coordinate
// times the frequency times a power of two; on the 2^21 doubles each side of
// pi/2 and of pi; on 10^7 (or argv[2]) random doubles of any magnitude; on
// 10^7 (or argv[3]) random doubles in [3.5, 2^1024), every binade alike, and
// on the doubles nearest multiples of pi/2 in each binade with their
// neighbours: the huge arguments' path. `--huge [COUNT]` runs those two
// alone, COUNT (10^8) random ones. Every argument must come out as the
// double nearest its cosine from every entry point, and the fast path must
// stay within its own bound. Prints, for each kind, the count, the faults,
// the largest share of the bound the fast path's error took, how many
// arguments took the exact path, and the time; exits 1 on any fault. All
// cores (scripts/portable_cosine_accuracy.sh).
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/CosineCheck.h"

namespace {

using vexil::test::CosineTally;

template <typename Argument>
bool run(const char* what, std::uint64_t count, Argument argument) {
    const auto start = std::chrono::steady_clock::now();
    const CosineTally t = vexil::test::checkOverAllCores(count, argument);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %" PRIu64 " arguments, %" PRIu64 " misrounded, %" PRIu64 " where the entry points differ, %" PRIu64
                " beyond their path's bound (its error at most %.3f of it); %" PRIu64
                " took the exact path (%.2e); %.0f s\n",
                what, t.checked, t.misrounded, t.widthsDiffer, t.outOfBound, t.worstShareOfBound, t.exactPath,
                static_cast<double>(t.exactPath) / static_cast<double>(t.checked), seconds);
    if (t.faulted) std::printf("  first fault at %a\n", t.firstFault);
    std::fflush(stdout);
    return t.sound();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vexil::test;
    if (argc > 1 && std::strcmp(argv[1], "--huge") == 0) {  // the huge arguments' classes alone
        const std::uint64_t hugeCount = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000000ull;
        bool sound = run("random doubles in [3.5, 2^1024)", hugeCount, hugeDouble);
        sound &= run("the doubles nearest multiples of pi/2 and the four beside each", kAroundHalfPiMultiples,
                     nearHalfPiMultiple);
        std::printf(sound ? "every argument correctly rounded\n" : "FAULTS\n");
        return sound ? 0 : 1;
    }
    const std::uint64_t fractalCount = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000000ull;
    const std::uint64_t anyCount = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000000ull;
    const std::uint64_t hugeCount = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 10000000ull;
    constexpr std::uint64_t kAroundCentre = 2u << 21;
    bool sound = true;
    sound &= run("every float t in (-1, 1), t * 3.141596 and the doubles beside it", 3 * kFloatsInForm, floatArgument);
    sound &= run("random doubles of the fractal sums' form", fractalCount, fractalArgument);
    sound &= run("the doubles around pi/2", kAroundCentre, [](std::uint64_t i) { return nearCentre(0, i); });
    sound &= run("the doubles around pi", kAroundCentre, [](std::uint64_t i) { return nearCentre(1, i); });
    sound &= run("random doubles of any magnitude", anyCount, anyDouble);
    sound &= run("random doubles in [3.5, 2^1024)", hugeCount, hugeDouble);
    sound &= run("the doubles nearest multiples of pi/2 and the four beside each", kAroundHalfPiMultiples,
                 nearHalfPiMultiple);
    std::printf(sound ? "every argument correctly rounded\n" : "FAULTS\n");
    return sound ? 0 : 1;
}
