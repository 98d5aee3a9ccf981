#include "noise/ExactArithmetic.h"  // first: it sets the rules for what follows
#include "noise/PortableCosine.h"

#include <cstdint>
#include <cstring>

#include "noise/CosineTables.h"
#include "noise/ExactCosine.h"
#include "noise/HugeReduction.h"

namespace vexil {

namespace {

// The fast path. a = |x| < 3.5 is taken as a_N + y, a_N = N pi/256 the
// table's point for N = round(a 256/pi), |y| <= pi/512 (1 + 2^-50), and
//     cos a = C cos y - S sin y,  C = cos a_N, S = sin a_N,
// with cos y = 1 - y^2/2 + y^4/24 - y^6/720 and sin y = y - y^3/6 + y^5/120 -
// y^7/5040 (the next terms are below 2^-73 of the result). The large parts
// are exact: y = y0 + y1 to 2^-140 (N times the first two parts of pi/256,
// the difference and a Fast2Sum are exact), S y0 to 2^-78 of it (S's head
// has 26 bits, and so has y0's head, its last 27 bits cleared) and C - S y0
// (Fast2Sum); the rest is rounded as written. The reduction needs no table, so it runs
// while the point loads, and the order of the operations keeps the chain
// from the argument to the test short: the noise waits on it.
constexpr double kPointsPerRadian = 0x1.45f306dc9c883p+6;  // the double nearest 256/pi
// Added and taken away again, it rounds a value below 2^51 to the nearest
// integer, which is then the low bits of the sum.
constexpr double kRoundingShift = 0x1.8p52;
constexpr std::uint64_t kPointBits = 0x1FF;  // N <= 285 < 512
constexpr std::uint64_t kHeadBits = 0xFFFFFFFFF8000000ull;  // sign, exponent and 25 stored bits: 26 bits
constexpr double kCos4 = 0x1.5555555555555p-5;    // 1/24
constexpr double kCos6 = -0x1.6c16c16c16c17p-10;  // -1/720
constexpr double kSin3 = -0x1.5555555555555p-3;   // -1/6
constexpr double kSin5 = 0x1.1111111111111p-7;    // 1/120
constexpr double kSin7 = -0x1.a01a01a01a01ap-13;  // -1/5040
// |hi + lo - cos a| <= (kBoundOfCosine |C| + kBoundOfAngle |y0|) (z + kBoundFloor),
// z = y0^2 rounded, with room for the test's own sums to spare:
// noise/tools/cosine_error_bound.py bounds every rounding and every term
// left out by these magnitudes, so that an argument near its point has a
// small bound. Each constant is a little above what the script derives (a
// ctest holds them to it).
constexpr double kBoundOfCosine = 0x1.cp-52;
constexpr double kBoundOfAngle = 0x1.8p-52;
constexpr double kBoundFloor = 0x1.0p-23;

// Arguments at or above this (and NaN) leave the fast path; every argument
// of the noise's form is below it.
constexpr double kInRange = 3.5;

// The huge arguments' path (|x| >= 3.5, finite: those of coordinates beyond
// 2^31): noise/HugeReduction.h takes them to a point and y = y0 + y1, and
// the fast path's series evaluate cos(a_N + y). Its bound is
//     (kHugeBoundOfCosine |C| + kHugeBoundOfAngle |y0|) (z + kBoundFloor) + kHugeBoundAbsolute,
// which noise/tools/cosine_error_bound.py derives as for the fast path, over
// |y0| up to pi/512 at every point N <= 256, with the reduction's own error
// (2^-104 |y| + 2^-139, as noise/HugeReduction.cpp derives it) in place of
// the fast reduction's; the constant term is the absolute part (chiefly
// 2^-139 times |cos a_N| + |sin a_N|), which matters only near the cosine's
// zeros, where |y0| can be as small as 2^-61 for a huge double. Undecided
// arguments take the exact path.
constexpr double kHugeBoundOfCosine = 0x1.cp-52;
constexpr double kHugeBoundOfAngle = 0x1.8p-52;
constexpr double kHugeBoundAbsolute = 0x1.8p-139;
constexpr double kLargestFinite = 0x1.fffffffffffffp+1023;

// The arithmetic below is written once for a double and for a vector of
// doubles alike: the same operations in the same order, lane by lane. Vectors
// go by reference: the unit is built without AVX, and a four-lane vector
// passed by value would take an ABI that only the AVX2 function may use.

// v with only the bits of mask, one operation on the bits.
[[gnu::always_inline]] inline void masked(double v, std::uint64_t mask, double& out) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= mask;
    std::memcpy(&out, &bits, sizeof out);
}
template <typename V>
[[gnu::always_inline]] inline void masked(const V& v, std::uint64_t mask, V& out) {
    using Mask = decltype(v < v);
    out = reinterpret_cast<V>(reinterpret_cast<Mask>(v) & static_cast<std::int64_t>(mask));
}
template <typename V>
[[gnu::always_inline]] inline void magnitudeOf(const V& v, V& out) {
    masked(v, 0x7FFFFFFFFFFFFFFFull, out);
}

// y = a - a_N = y0 + y1, from a and shifted = a kPointsPerRadian + kRoundingShift.
template <typename V>
[[gnu::always_inline]] inline void reduce(const V& a, const V& shifted, V& y0, V& y1) {
    const V n = shifted - kRoundingShift;
    const V r = a - n * cosine_tables::kStep1;  // exact: n kStep1 is, and a - it has at most 53 bits
    const V w = n * cosine_tables::kStep2;      // exact
    y0 = r - w;
    y1 = ((r - y0) - w) - n * cosine_tables::kStep3;  // (r - y0) - w exact: r is a multiple of w's last bit
}

// cos a = hi + low + t1 within bound, t1 known last: the test adds it last.
template <typename V>
[[gnu::always_inline]] inline void fastCosine(const V& y0, const V& y1, const V& sine, const V& sineTail,
                                              const V& cosine, const V& cosineTail, V& hi, V& low, V& t1,
                                              V& bound) {
    V yh;
    masked(y0, kHeadBits, yh);
    const V yl = y0 - yh;    // exact, 27 bits
    const V p1 = sine * yh;  // 26 by 26 bits: exact
    const V p2 = sine * yl + sineTail * y0;  // the first product, 26 by 27 bits, exact
    const V s = sine + sineTail;
    hi = cosine - p1;
    t1 = (cosine - hi) - p1;  // exact: |cosine| >= |p1|, or cosine is 0
    const V z = y0 * y0;
    const V z2 = z * z;
    const V cosTerms = z2 * (kCos4 + z * kCos6);
    const V sinTerms = (y0 * z) * ((kSin3 + z * kSin5) + z2 * kSin7);
    const V rest = ((cosineTail - p2) - s * y1) + (cosine * cosTerms - s * sinTerms);
    low = rest - cosine * (0.5 * z + y0 * y1);
    V cosineSize, angleSize;
    magnitudeOf(cosine, cosineSize);
    magnitudeOf(y0, angleSize);
    bound = (kBoundOfCosine * cosineSize + kBoundOfAngle * angleSize) * (z + kBoundFloor);
}

// a == b, and a < b for a of either sign but b positive: for a double, and
// for vectors of up to four. Eight lanes go by their bits (below), as GCC 12
// splits a comparison of eight doubles into eight scalar ones.
[[gnu::always_inline]] inline void sameDouble(double a, double b, bool& out) { out = a == b; }
template <typename V, typename Mask>
[[gnu::always_inline]] inline void sameDouble(const V& a, const V& b, Mask& out) {
    if constexpr (sizeof(V) == 8 * sizeof(double)) {
        // Equal bits: where the rounding is decided, both sums are the same
        // double, bit for bit, in any case (they are finite and not zero, or
        // their difference is no decision lost: an undecided lane takes the
        // exact path, whose answer is the same correctly rounded cosine).
        const Mask differ = reinterpret_cast<Mask>(a) ^ reinterpret_cast<Mask>(b);
        out = ((differ - 1) & ~differ) >> 63;  // all ones where differ is 0 (arithmetic shift)
    } else {
        out = a == b;
    }
}
template <typename V, typename Mask>
[[gnu::always_inline]] inline void magnitudeBelow(const V& a, double bound, Mask& out) {
    if constexpr (sizeof(V) == 8 * sizeof(double)) {
        Mask b;
        const double bounds[1] = {bound};
        std::int64_t boundBits;
        std::memcpy(&boundBits, bounds, sizeof boundBits);
        b = reinterpret_cast<Mask>(a) - boundBits;  // a's magnitude below the bound's, as integers (NaN's are above)
        out = b >> 63;
    } else {
        out = a < bound;
    }
}

// Ziv's test: where hi + ((low -/+ bound) + t1) round to one double, that
// double is the correctly rounded cosine, and head, hi + (low + t1)
// rounded, is it.
template <typename V, typename Mask>
[[gnu::always_inline]] inline void decide(const V& hi, const V& low, const V& t1, const V& bound, V& head,
                                          Mask& decided) {
    head = hi + (low + t1);
    sameDouble(hi + ((low - bound) + t1), hi + ((low + bound) + t1), decided);
}

const cosine_tables::Point& pointOf(std::uint64_t shiftedBits) noexcept {
    return cosine_tables::kPoints[shiftedBits & kPointBits];
}

// The lanes' points, by the low bits of shifted. A point is four doubles in a
// row: four lanes' rows load whole and are transposed, two lanes' rows load
// in halves.
template <typename V>
[[gnu::always_inline]] inline void loadRow(std::uint64_t shiftedBits, unsigned half, V& row) {
    std::memcpy(&row, reinterpret_cast<const unsigned char*>(&pointOf(shiftedBits)) + half * sizeof(V), sizeof row);
}

template <typename V, typename Mask>
[[gnu::always_inline]] inline void pointsOf(const Mask& shiftedBits, V& sine, V& sineTail, V& cosine,
                                            V& cosineTail) {
    constexpr unsigned kLanes = sizeof(V) / sizeof(double);
    const auto bits = [&](unsigned lane) { return static_cast<std::uint64_t>(shiftedBits[lane]); };
    if constexpr (kLanes == 8) {
        // Each half as four lanes, then side by side.
        typedef double Half __attribute__((vector_size(4 * sizeof(double))));
        typedef std::int64_t HalfMask __attribute__((vector_size(4 * sizeof(std::int64_t))));
        const HalfMask low = __builtin_shufflevector(shiftedBits, shiftedBits, 0, 1, 2, 3);
        const HalfMask high = __builtin_shufflevector(shiftedBits, shiftedBits, 4, 5, 6, 7);
        Half s0, st0, c0, ct0, s1, st1, c1, ct1;
        pointsOf(low, s0, st0, c0, ct0);
        pointsOf(high, s1, st1, c1, ct1);
        sine = __builtin_shufflevector(s0, s1, 0, 1, 2, 3, 4, 5, 6, 7);
        sineTail = __builtin_shufflevector(st0, st1, 0, 1, 2, 3, 4, 5, 6, 7);
        cosine = __builtin_shufflevector(c0, c1, 0, 1, 2, 3, 4, 5, 6, 7);
        cosineTail = __builtin_shufflevector(ct0, ct1, 0, 1, 2, 3, 4, 5, 6, 7);
    } else if constexpr (kLanes == 4) {
        V r0, r1, r2, r3;
        loadRow(bits(0), 0, r0);
        loadRow(bits(1), 0, r1);
        loadRow(bits(2), 0, r2);
        loadRow(bits(3), 0, r3);
        const V t0 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);  // sines and cosines of lanes 0 and 1
        const V t1 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);  // their tails
        const V t2 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6);
        const V t3 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
        sine = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        cosine = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        sineTail = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        cosineTail = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    } else {
        static_assert(kLanes == 2);
        V low0, low1, high0, high1;
        loadRow(bits(0), 0, low0);
        loadRow(bits(1), 0, low1);
        loadRow(bits(0), 1, high0);
        loadRow(bits(1), 1, high1);
        sine = __builtin_shufflevector(low0, low1, 0, 2);
        sineTail = __builtin_shufflevector(low0, low1, 1, 3);
        cosine = __builtin_shufflevector(high0, high1, 0, 2);
        cosineTail = __builtin_shufflevector(high0, high1, 1, 3);
    }
}

// The fast path of one argument a = |x| < 3.5.
void fastCosineOf(double a, double& hi, double& low, double& t1, double& bound) noexcept {
    const double shifted = a * kPointsPerRadian + kRoundingShift;
    std::uint64_t shiftedBits;
    std::memcpy(&shiftedBits, &shifted, sizeof shiftedBits);
    const cosine_tables::Point& p = pointOf(shiftedBits);
    double y0, y1;
    reduce(a, shifted, y0, y1);
    fastCosine(y0, y1, p.sine, p.sineTail, p.cosine, p.cosineTail, hi, low, t1, bound);
}

// The huge path of a finite argument with a = |x| >= 3.5.
void hugeCosineOf(double x, double& hi, double& low, double& t1, double& bound) noexcept {
    const detail::HugeReduction r = detail::reduceHuge(x);
    const cosine_tables::Point& p = cosine_tables::kPoints[r.point];
    double fastBound;
    fastCosine(r.y0, r.y1, p.sine, p.sineTail, p.cosine, p.cosineTail, hi, low, t1, fastBound);
    double cosineSize, angleSize;
    magnitudeOf(p.cosine, cosineSize);
    magnitudeOf(r.y0, angleSize);
    bound = (kHugeBoundOfCosine * cosineSize + kHugeBoundOfAngle * angleSize) * (r.y0 * r.y0 + kBoundFloor) +
            kHugeBoundAbsolute;
}

bool isHuge(double a) noexcept { return a >= kInRange && a <= kLargestFinite; }

// An argument the fast path leaves (or did not decide): the huge path
// first where it applies, the exact path where that cannot decide either.
double offTheFastPath(double x) noexcept {
    double a;
    magnitudeOf(x, a);
    if (isHuge(a)) {
        double hi, low, t1, bound, head;
        bool decided;
        hugeCosineOf(x, hi, low, t1, bound);
        decide(hi, low, t1, bound, head, decided);
        if (decided) return head;
    }
    return exactCosine(x);
}

}  // namespace

double portableCosine(double x) noexcept {
    double a;
    magnitudeOf(x, a);
    if (!(a < kInRange)) return offTheFastPath(x);
    double hi, low, t1, bound, head;
    bool decided;
    fastCosineOf(a, hi, low, t1, bound);
    decide(hi, low, t1, bound, head, decided);
    return decided ? head : exactCosine(x);
}

bool detail::portableCosineFast(double x, double* hi, double* lo, double* bound, bool* decided) noexcept {
    double a;
    magnitudeOf(x, a);
    if (!(a < kInRange)) return false;
    double low, t1, head;
    fastCosineOf(a, *hi, low, t1, *bound);
    decide(*hi, low, t1, *bound, head, *decided);
    *lo = low + t1;  // (t1 + low is exact to far below the bound; the test holds hi + lo to it)
    return true;
}

bool detail::portableCosineHuge(double x, double* hi, double* lo, double* bound, bool* decided) noexcept {
    double a;
    magnitudeOf(x, a);
    if (!isHuge(a)) return false;
    double low, t1, head;
    hugeCosineOf(x, *hi, low, t1, *bound);
    decide(*hi, low, t1, *bound, head, *decided);
    *lo = low + t1;
    return true;
}

#if defined(__GNUC__)

namespace {

// Lane by lane as portableCosine: the fast path in every lane (a lane out of
// range computes cos 0 and is not taken). A lane the test does not decide
// gets kUndecided, which no cosine is, and leaves its mark in undecided.
constexpr double kUndecided = 2.0;

template <typename V, typename Mask>
[[gnu::always_inline]] inline void cosines(const V& x, V& out, Mask& undecided) {
    // A lane out of range computes on with its own value (NaN or large: no
    // trap, no use) but takes point 0: the mask is on the index alone, off
    // the arithmetic's path.
    V a;
    magnitudeOf(x, a);
    Mask inRange;
    magnitudeBelow(a, kInRange, inRange);
    const V shifted = a * kPointsPerRadian + kRoundingShift;
    V sine, sineTail, cosine, cosineTail;
    pointsOf(reinterpret_cast<Mask>(shifted) & inRange, sine, sineTail, cosine, cosineTail);
    V y0, y1;
    reduce(a, shifted, y0, y1);
    V hi, low, t1, bound, head;
    fastCosine(y0, y1, sine, sineTail, cosine, cosineTail, hi, low, t1, bound);
    Mask alike;
    decide(hi, low, t1, bound, head, alike);
    const Mask decided = alike & inRange;
    const Mask marker = reinterpret_cast<Mask>(V{} + kUndecided);
    out = reinterpret_cast<V>((reinterpret_cast<Mask>(head) & decided) | (marker & ~decided));
    undecided |= ~decided;
}

// The runs of lanes go without a branch; the lanes the test did not decide,
// rare, are found again by their mark and take the exact path.
template <typename V>
[[gnu::always_inline]] inline void cosinesOf(const double* in, double* out, int count) {
    using Mask = decltype(V{} < V{});
    constexpr int kLanes = sizeof(V) / sizeof(double);
    Mask undecided = {};
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        V x;
        std::memcpy(&x, in + i, sizeof x);
        V c;
        cosines(x, c, undecided);
        std::memcpy(out + i, &c, sizeof c);
    }
    if (i < count) {
        V x = {};
        std::memcpy(&x, in + i, sizeof(double) * static_cast<unsigned>(count - i));
        V c;
        cosines(x, c, undecided);
        std::memcpy(out + i, &c, sizeof(double) * static_cast<unsigned>(count - i));
    }
    bool any = false;
    for (int k = 0; k < kLanes; ++k) any |= undecided[k] != 0;
    if (any) [[unlikely]] {
        for (int k = 0; k < count; ++k)
            if (out[k] == kUndecided) out[k] = offTheFastPath(in[k]);
    }
}

typedef double Double2 __attribute__((vector_size(16)));
#if defined(__x86_64__) || defined(__i386__)
typedef double Double4 __attribute__((vector_size(32)));
[[gnu::target("avx2")]] void cosines4(const double* in, double* out, int count) noexcept {
    cosinesOf<Double4>(in, out, count);
}
#define VEXIL_HAS_COSINES4 1
typedef double Double8 __attribute__((vector_size(64)));
// Eight lanes at a time, a run of four or fewer left as four: the noise's
// counts are multiples of four.
[[gnu::target("avx512f")]] void cosines8(const double* in, double* out, int count) noexcept {
    using Mask8 = decltype(Double8{} < Double8{});
    Mask8 undecided = {};
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        Double8 x;
        std::memcpy(&x, in + i, sizeof x);
        Double8 c;
        cosines(x, c, undecided);
        std::memcpy(out + i, &c, sizeof c);
    }
    bool any = false;
    for (int k = 0; k < 8; ++k) any |= undecided[k] != 0;
    if (i < count) cosinesOf<Double4>(in + i, out + i, count - i);  // takes its own undecided lanes
    if (any) [[unlikely]] {
        for (int k = 0; k < i; ++k)
            if (out[k] == kUndecided) out[k] = offTheFastPath(in[k]);
    }
}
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

detail::PortableCosinesFunction detail::portableCosines8() noexcept {
#if defined(VEXIL_HAS_COSINES4)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return cosines8;
#endif
    return nullptr;
}

void portableCosines(const double* in, double* out, int count) noexcept {
    // Chosen once; all give the same bits, so the choice is speed alone.
    static const detail::PortableCosinesFunction chosen = [] {
        if (const detail::PortableCosinesFunction widest = detail::portableCosines8()) return widest;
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
detail::PortableCosinesFunction detail::portableCosines8() noexcept { return nullptr; }
void portableCosines(const double* in, double* out, int count) noexcept { detail::portableCosines2(in, out, count); }

#endif

}  // namespace vexil
