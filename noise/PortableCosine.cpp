#include "noise/ExactArithmetic.h"  // first: it sets the rules for what follows
#include "noise/PortableCosine.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vexil {

namespace {

// The reduction: x = n pi/2 + y, n the nearest integer to x / (pi/2), and y
// carried as y0 + y1. pi/2 is split as kHalfPi1 + kHalfPi2 + kHalfPi2Tail,
// the first two of 33 bits, so that n times either is exact for n <= 2 and
// x - n kHalfPi1 is exact too (the operands are within a factor 2 of each
// other); what remains is rounded once, and its error kept in y1. Near the
// cosine's zero at pi/2, |y| is at least 6.1e-17 for a double x, and the split
// is good to 1e-37 there.
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi2Tail = 0x1.3198a2e037073p-69;
// Added and taken away again, it rounds a value below 2^51 to the nearest integer.
constexpr double kRoundingShift = 0x1.8p52;

// Minimax polynomials on |y| <= pi/4, each within 2^-58 of its function:
// cos y = 1 - y^2/2 + y^4 (C1 + C2 y^2 + ... + C6 y^10), sin y = y + y^3 (S1 + ... + S6 y^10).
// (The coefficients of the Sun/FreeBSD msun kernels.)
constexpr double C1 = 0x1.555555555554cp-5;
constexpr double C2 = -0x1.6c16c16c15177p-10;
constexpr double C3 = 0x1.a01a019cb1590p-16;
constexpr double C4 = -0x1.27e4f809c52adp-22;
constexpr double C5 = 0x1.1ee9ebdb4b1c4p-29;
constexpr double C6 = -0x1.8fae9be8838d4p-37;
constexpr double S1 = -0x1.5555555555549p-3;
constexpr double S2 = 0x1.111111110f8a6p-7;
constexpr double S3 = -0x1.a01a019c161d5p-13;
constexpr double S4 = 0x1.71de357b1fe7dp-19;
constexpr double S5 = -0x1.ae5e68a2b9cebp-26;
constexpr double S6 = 0x1.5d93a5acfd57cp-33;

// Arguments at or above this (and NaN) are folded first; every argument of
// the noise's form is below it, and n stays at most 2 below it.
constexpr double kInRange = 3.5;
constexpr double kTwoPi = 0x1.921fb54442d18p+2;
constexpr double kPi = 0x1.921fb54442d18p+1;

// The arithmetic below is written once for a double and for a vector of
// doubles alike: the same operations in the same order, lane by lane. Vectors
// go by reference: the unit is built without AVX, and a four-lane vector
// passed by value would take an ABI that only the AVX2 function may use.
template <typename V>
[[gnu::always_inline]] inline void reduce(const V& a, const V& n, V& y0, V& y1) {
    const V r = a - n * kHalfPi1;
    const V w = n * kHalfPi2;
    const V s = r - w;
    const V e = n * kHalfPi2Tail - ((r - s) - w);
    y0 = s - e;
    y1 = (s - y0) - e;
}

// cos(y0 + y1) for |y0| <= pi/4 + a little: the 1 - y^2/2 step split so that
// its rounding error is recovered and added with the small terms.
template <typename V>
[[gnu::always_inline]] inline void cosKernel(const V& y0, const V& y1, V& cosine) {
    const V z = y0 * y0;
    const V z2 = z * z;
    const V r = z * (C1 + z * (C2 + z * C3)) + z2 * z2 * (C4 + z * (C5 + z * C6));
    const V hz = 0.5 * z;
    const V w = 1.0 - hz;
    cosine = w + (((1.0 - w) - hz) + (z * r - y0 * y1));
}

// sin(y0 + y1) for |y0| <= pi/4 + a little.
template <typename V>
[[gnu::always_inline]] inline void sinKernel(const V& y0, const V& y1, V& sine) {
    const V z = y0 * y0;
    const V v = z * y0;
    const V r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    sine = y0 - ((z * (0.5 * y1 - v * r) - y1) - v * S1);
}

// An argument the noise's form never makes, brought into [0, pi]: fmod is
// exact (no rounding, so the same bits from every C library), and 2 pi' - r
// is exact for r in [pi', 2 pi'] (pi' the doubles of pi and 2 pi above).
double foldIntoRange(double a) noexcept {
    const double r = std::fmod(a, kTwoPi);
    return r > kPi ? kTwoPi - r : r;
}

}  // namespace

double portableCosine(double x) noexcept {
    double a = std::fabs(x);
    if (!(a < kInRange)) a = foldIntoRange(a);
    const double n = (a * kTwoOverPi + kRoundingShift) - kRoundingShift;
    double y0, y1;
    reduce(a, n, y0, y1);
    // cos(y), then cos(pi/2 + y) = -sin y and cos(pi + y) = -cos y.
    double c;
    if (n == 1.0)
        sinKernel(y0, y1, c);
    else
        cosKernel(y0, y1, c);
    return n > 0.5 ? -c : c;
}

#if defined(__GNUC__)

namespace {

// Lane by lane as portableCosine: the fold, then both kernels, chosen by mask.
template <typename V>
[[gnu::always_inline]] inline void cosines(const V& x, V& out) {
    using Mask = decltype(x < x);  // the signed integer vector of the same lanes
    constexpr std::int64_t kMagnitude = 0x7FFFFFFFFFFFFFFF;
    constexpr std::int64_t kSign = INT64_MIN;
    V a = reinterpret_cast<V>(reinterpret_cast<Mask>(x) & kMagnitude);
    const Mask inRange = a < kInRange;
    bool allInRange = true;
    for (unsigned i = 0; i < sizeof(V) / sizeof(double); ++i) allInRange &= inRange[i] != 0;
    if (!allInRange) [[unlikely]] {
        for (unsigned i = 0; i < sizeof(V) / sizeof(double); ++i)
            if (!inRange[i]) a[i] = foldIntoRange(a[i]);
    }
    const V n = (a * kTwoOverPi + kRoundingShift) - kRoundingShift;
    V y0, y1;
    reduce(a, n, y0, y1);
    const Mask odd = n == 1.0;
    const Mask negative = n > 0.5;
    V cosine, sine;
    cosKernel(y0, y1, cosine);
    sinKernel(y0, y1, sine);
    const Mask c = reinterpret_cast<Mask>(cosine);
    const Mask s = reinterpret_cast<Mask>(sine);
    out = reinterpret_cast<V>(((s & odd) | (c & ~odd)) ^ (negative & kSign));
}

template <typename V>
[[gnu::always_inline]] inline void cosinesOf(const double* in, double* out, int count) {
    constexpr int kLanes = sizeof(V) / sizeof(double);
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        V x;
        std::memcpy(&x, in + i, sizeof x);
        V c;
        cosines(x, c);
        std::memcpy(out + i, &c, sizeof c);
    }
    if (i < count) {
        V x = {};
        std::memcpy(&x, in + i, sizeof(double) * static_cast<unsigned>(count - i));
        V c;
        cosines(x, c);
        std::memcpy(out + i, &c, sizeof(double) * static_cast<unsigned>(count - i));
    }
}

typedef double Double2 __attribute__((vector_size(16)));
#if defined(__x86_64__) || defined(__i386__)
typedef double Double4 __attribute__((vector_size(32)));
[[gnu::target("avx2")]] void cosines4(const double* in, double* out, int count) noexcept {
    cosinesOf<Double4>(in, out, count);
}
#define VEXIL_HAS_COSINES4 1
#endif

}  // namespace

void detail::portableCosines2(const double* in, double* out, int count) noexcept {
    cosinesOf<Double2>(in, out, count);
}

detail::PortableCosinesFunction detail::portableCosines4() noexcept {
#if defined(VEXIL_HAS_COSINES4)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return cosines4;
#endif
    return nullptr;
}

void portableCosines(const double* in, double* out, int count) noexcept {
    // Chosen once; both give the same bits, so the choice is speed alone.
    static const detail::PortableCosinesFunction chosen = [] {
        const detail::PortableCosinesFunction wide = detail::portableCosines4();
        return wide ? wide : detail::portableCosines2;
    }();
    chosen(in, out, count);
}

#else

void detail::portableCosines2(const double* in, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = portableCosine(in[i]);
}
detail::PortableCosinesFunction detail::portableCosines4() noexcept { return nullptr; }
void portableCosines(const double* in, double* out, int count) noexcept { detail::portableCosines2(in, out, count); }

#endif

}  // namespace vexil
