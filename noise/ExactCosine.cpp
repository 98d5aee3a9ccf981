#include "noise/ExactArithmetic.h"  // first: it sets the rules for what follows
#include "noise/ExactCosine.h"

#include <bit>
#include <cstdint>

#include "noise/CosineTables.h"

namespace vexil {

namespace {

// Numbers are arrays of 32-bit limbs, least significant first: products fit
// in 64 bits on every target, 32-bit ones included.
using Limb = std::uint32_t;
using Wide = std::uint64_t;
constexpr int kLimbBits = 32;

// The precisions: fraction limbs of the fixed-point series, 96, 288 and 544 bits.
constexpr int kLevelFractionLimbs[] = {3, 9, 17};
constexpr int kLevels = 3;
constexpr int kMaxFraction = 17;
// The remainder and the angle carry 64 bits more than the series.
constexpr int kGuardLimbs = 2;
constexpr int kMaxMantissa = kMaxFraction + kGuardLimbs;
// The widest reduction product: all of 2/pi times a two-limb significand;
// its fraction, for the smallest exponents, a few limbs more.
constexpr int kMaxProduct = cosine_tables::kTwoOverPiWords + 2;
constexpr int kMaxRemainder = kMaxProduct + 4;
static_assert(kMaxMantissa + 1 <= cosine_tables::kHalfPiFractionWords + 1, "pi/2 is as long as the angle");

constexpr int ceilDiv(int a, int b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// Series terms: the smallest count j of terms after which (pi/4)^j / j! (at
// most 0.8^j / j!) is below 2^-(bits + 3). Doubles suffice to find it: their
// rounding is 2^-50 relative, far inside the factor of 2 of margin.
constexpr int termsFor(int bits) {
    double term = 1.0, bound = 1.0;
    for (int i = 0; i < bits + 3; ++i) bound *= 0.5;
    int j = 0;
    while (term >= bound) {
        ++j;
        term = term * 0.8 / j;
    }
    return j;
}
constexpr int kLevelTerms[kLevels] = {termsFor(kLimbBits * kLevelFractionLimbs[0]),
                                      termsFor(kLimbBits * kLevelFractionLimbs[1]),
                                      termsFor(kLimbBits * kLevelFractionLimbs[2])};
constexpr int kMaxTerms = termsFor(kLimbBits * kMaxFraction) + 1;

// 1/k! for k < kMaxTerms: floor(2^(32 kMaxFraction) / k!), with an integer
// limb on top. Each row is the one before divided by k, rounded down, which
// is floor(2^(32 kMaxFraction) / k!) exactly (floor(floor(v) / k) = floor(v / k)).
struct InverseFactorials {
    Limb value[kMaxTerms][kMaxFraction + 1];
};
constexpr InverseFactorials makeInverseFactorials() {
    InverseFactorials t{};
    t.value[0][kMaxFraction] = 1;
    for (int k = 1; k < kMaxTerms; ++k) {
        Wide remainder = 0;
        for (int i = kMaxFraction; i >= 0; --i) {
            const Wide digit = (remainder << kLimbBits) | t.value[k - 1][i];
            t.value[k][i] = static_cast<Limb>(digit / static_cast<Wide>(k));
            remainder = digit % static_cast<Wide>(k);
        }
    }
    return t;
}
constexpr InverseFactorials kInverseFactorials = makeInverseFactorials();

// out[0 .. na + nb) = a b. Inlined, so that the series' constant sizes unroll.
[[gnu::always_inline]] inline void multiply(const Limb* a, int na, const Limb* b, int nb, Limb* out) noexcept {
    for (int i = 0; i < na + nb; ++i) out[i] = 0;
    for (int i = 0; i < na; ++i) {
        Wide carry = 0;
        for (int j = 0; j < nb; ++j) {
            const Wide t = static_cast<Wide>(a[i]) * b[j] + out[i + j] + carry;  // below 2^64
            out[i + j] = static_cast<Limb>(t);
            carry = t >> kLimbBits;
        }
        out[i + nb] = static_cast<Limb>(carry);
    }
}

int bitLength(const Limb* a, int n) noexcept {
    for (int i = n - 1; i >= 0; --i)
        if (a[i] != 0) return kLimbBits * i + static_cast<int>(std::bit_width(a[i]));
    return 0;
}

bool bitAt(const Limb* a, int n, int bit) noexcept {
    const int limb = bit / kLimbBits;
    return limb < n && ((a[limb] >> (bit % kLimbBits)) & 1u) != 0;
}

// out[0 .. nout) = floor(a / 2^bits), bits >= 0.
void shiftRight(const Limb* a, int n, int bits, Limb* out, int nout) noexcept {
    const int limbs = bits / kLimbBits, rest = bits % kLimbBits;
    for (int i = 0; i < nout; ++i) {
        const int k = i + limbs;
        const Wide low = k < n ? a[k] : 0u;
        const Wide high = k + 1 < n ? a[k + 1] : 0u;
        out[i] = static_cast<Limb>(((high << kLimbBits) | low) >> rest);
    }
}

// out[0 .. nout) = a 2^bits (the caller leaves room), bits >= 0.
void shiftLeft(const Limb* a, int n, int bits, Limb* out, int nout) noexcept {
    const int limbs = bits / kLimbBits, rest = bits % kLimbBits;
    for (int i = 0; i < nout; ++i) {
        const int k = i - limbs;
        const Wide low = k - 1 >= 0 && k - 1 < n ? a[k - 1] : 0u;
        const Wide high = k >= 0 && k < n ? a[k] : 0u;
        out[i] = static_cast<Limb>(((high << kLimbBits) | low) >> (kLimbBits - rest));
    }
}

// out = a - b on n limbs, or 0 where b > a: the series' partial sums are
// never negative, so clamping there takes no error away from the bound.
[[gnu::always_inline]] inline void subtractOrZero(const Limb* a, const Limb* b, Limb* out, int n) noexcept {
    Wide borrow = 0;
    for (int i = 0; i < n; ++i) {
        const Wide d = static_cast<Wide>(a[i]) - b[i] - borrow;
        out[i] = static_cast<Limb>(d);
        borrow = (d >> kLimbBits) & 1u;
    }
    if (borrow != 0)
        for (int i = 0; i < n; ++i) out[i] = 0;
}

// a + small on n limbs, saturating at the top.
void addSmall(const Limb* a, int n, Wide small, Limb* out) noexcept {
    Wide carry = small;
    for (int i = 0; i < n; ++i) {
        const Wide s = static_cast<Wide>(a[i]) + (carry & 0xFFFFFFFFu);
        out[i] = static_cast<Limb>(s);
        carry = (carry >> kLimbBits) + (s >> kLimbBits);
    }
    if (carry != 0)
        for (int i = 0; i < n; ++i) out[i] = 0xFFFFFFFFu;
}

// The double nearest m 2^exponent (m >= 0), ties to even, subnormals included.
double nearestDouble(const Limb* m, int n, int exponent) noexcept {
    const int length = bitLength(m, n);
    if (length == 0) return 0.0;
    const int top = length - 1 + exponent;  // the leading bit's weight
    constexpr int kSignificand = 53, kMinNormal = -1022;
    const int keep = top >= kMinNormal ? kSignificand : kSignificand - (kMinNormal - top);
    if (keep < 0) return 0.0;  // below half the least subnormal
    const int dropped = length - keep;
    Wide kept;
    if (dropped <= 0) {
        Limb two[2];
        shiftLeft(m, n, -dropped, two, 2);
        kept = (static_cast<Wide>(two[1]) << kLimbBits) | two[0];
    } else {
        Limb two[2];
        shiftRight(m, n, dropped, two, 2);
        kept = (static_cast<Wide>(two[1]) << kLimbBits) | two[0];
        if (bitAt(m, n, dropped - 1)) {
            bool above = false;
            for (int i = 0; i < dropped - 1 && !above; ++i) above = bitAt(m, n, i);
            if (above || (kept & 1u) != 0) ++kept;
        }
    }
    // value = kept 2^(exponent + dropped); kept <= 2^53.
    const int scale = exponent + dropped;
    if (keep < kSignificand) return std::bit_cast<double>(kept);  // scale is -1074: the subnormal's bits
    Wide significand = kept;
    int weight = scale + kSignificand - 1;
    if (significand >> kSignificand) {
        significand >>= 1;
        ++weight;
    }
    const auto biased = static_cast<Wide>(weight + 1023);
    return std::bit_cast<double>((biased << 52) | (significand & ((Wide{1} << 52) - 1)));
}

// cos x at one precision, x finite with |x| >= 2^-27. See the header for the
// method; the bounds are in the comments, in units of the last fixed-point
// bit (2^-P, P = 32 F) unless said otherwise.
template <int kLevel>
double atLevel(double x, bool& decided) noexcept {
    constexpr int fraction = kLevelFractionLimbs[kLevel];
    constexpr int fixedLimbs = fraction + 1;
    constexpr int bits = kLimbBits * fraction;                  // P
    constexpr int mantissaLimbs = fraction + kGuardLimbs;
    constexpr int mantissaBits = kLimbBits * mantissaLimbs;      // P + 64
    decided = false;

    // |x| = m 2^e.
    const Wide magnitude = std::bit_cast<Wide>(x) & 0x7FFFFFFFFFFFFFFFull;
    const int biased = static_cast<int>(magnitude >> 52);
    const Wide m = (magnitude & ((Wide{1} << 52) - 1)) | (biased != 0 ? Wide{1} << 52 : 0);
    const int e = (biased != 0 ? biased : 1) - 1075;
    const Limb significand[2] = {static_cast<Limb>(m), static_cast<Limb>(m >> kLimbBits)};

    // |x| 2/pi = q + f (mod 4), q an integer, |f| <= 1/2, from the words
    // w0..w1 of 2/pi: the earlier words contribute multiples of 4, and the
    // later ones less than m 2^(e - 32 (w1 + 1)) < 2^(53 - fb), fb the
    // product's fraction bits. That error is at most 2^(54 - L) relative to
    // |f|, L its bit length in the product; the window widens until L is at
    // least P + 64, which leaves 2^-(P + 10).
    Limb product[kMaxProduct];
    Limb remainder[kMaxRemainder];
    int fractionBits = 0, length = 0, quadrant = 0;
    bool negative = false;
    for (int extra = 96;;) {
        const int w0 = e >= 2 ? (e - 2) / kLimbBits : 0;
        const int w1 = ceilDiv(e + mantissaBits + extra + 53, kLimbBits) - 1;
        // Past the table only for |x| 2/pi within 2^-469 of an integer, relative
        // to its spacing; no double comes within 2^-62.
        if (w1 >= cosine_tables::kTwoOverPiWords) return 0.0;  // not decided
        const int words = w1 - w0 + 1;
        Limb window[cosine_tables::kTwoOverPiWords];
        for (int i = 0; i < words; ++i) window[i] = cosine_tables::kTwoOverPi[w1 - i];
        multiply(window, words, significand, 2, product);
        const int productLimbs = words + 2;
        fractionBits = kLimbBits * (w1 + 1) - e;
        quadrant = static_cast<int>(bitAt(product, productLimbs, fractionBits)) |
                   static_cast<int>(bitAt(product, productLimbs, fractionBits + 1)) << 1;
        const int remainderLimbs = ceilDiv(fractionBits, kLimbBits);
        for (int i = 0; i < remainderLimbs; ++i) remainder[i] = i < productLimbs ? product[i] : 0u;
        const int topBits = fractionBits - kLimbBits * (remainderLimbs - 1);
        if (topBits < kLimbBits) remainder[remainderLimbs - 1] &= (Limb{1} << topBits) - 1u;
        negative = bitAt(remainder, remainderLimbs, fractionBits - 1);
        if (negative) {  // f = remainder - 1: its magnitude is 2^fb - remainder
            Wide carry = 1;
            for (int i = 0; i < remainderLimbs; ++i) {
                const Wide s = static_cast<Wide>(static_cast<Limb>(~remainder[i])) + carry;
                remainder[i] = static_cast<Limb>(s);
                carry = s >> kLimbBits;
            }
            if (topBits < kLimbBits) remainder[remainderLimbs - 1] &= (Limb{1} << topBits) - 1u;
            quadrant = (quadrant + 1) & 3;
        }
        length = bitLength(remainder, remainderLimbs);
        if (length >= mantissaBits) {
            // |f| ~ F 2^(ef), F of exactly P + 64 bits: 2^(1 - (P + 64)) more.
            Limb f[kMaxMantissa];
            shiftRight(remainder, remainderLimbs, length - mantissaBits, f, mantissaLimbs);
            const int fExponent = length - mantissaBits - fractionBits;

            // |y| = |f| pi/2 ~ Y 2^(ey), Y of P + 64 bits: pi/2 to 2^-(P + 64)
            // and the truncation, 2^(1 - (P + 64)) each. All told the angle
            // is within 2^-(P + 9) of |y|, relative.
            Limb halfPi[kMaxMantissa + 1];
            for (int i = 0; i < mantissaLimbs; ++i)
                halfPi[i] = cosine_tables::kHalfPiFraction[mantissaLimbs - 1 - i];
            halfPi[mantissaLimbs] = 1;
            Limb angleProduct[2 * kMaxMantissa + 1];
            multiply(f, mantissaLimbs, halfPi, mantissaLimbs + 1, angleProduct);
            const int angleLength = bitLength(angleProduct, 2 * mantissaLimbs + 1);
            Limb angle[kMaxMantissa];
            shiftRight(angleProduct, 2 * mantissaLimbs + 1, angleLength - mantissaBits, angle, mantissaLimbs);
            const int angleExponent = fExponent - mantissaBits + (angleLength - mantissaBits);

            // z = y^2 in fixed point, within 2 of it: y^2 <= 0.62, so the
            // angle's error makes 2 0.62 2^-9 of it, and the truncation 1.
            Limb square[2 * kMaxMantissa];
            multiply(angle, mantissaLimbs, angle, mantissaLimbs, square);
            Limb z[kMaxFraction + 1];
            shiftRight(square, 2 * mantissaLimbs, -2 * angleExponent - bits, z, fixedLimbs);

            // The series by Horner's rule, t = c_j - z t from the last term:
            // cos y = sum (-1)^k z^k / (2k)!, sin y = y sum (-1)^k z^k / (2k + 1)!,
            // K + 1 terms, the first left out below 2^-(P + 2). With the
            // coefficients and the products rounded down (1 each), z within
            // 2, the partial sums at most 1/2 after the first step and
            // z <= 0.62, the error e of a step is at most 2 + 0.51 2 + 0.62 e':
            // at most 8.1 in all, 9.1 with the omitted terms.
            const bool sine = (quadrant & 1) != 0;
            constexpr int terms = kLevelTerms[kLevel];
            constexpr int lastTerm = ceilDiv(terms - 2, 2);  // K
            const int first = sine ? 1 : 0;
            constexpr int coefficientOffset = kMaxFraction - fraction;
            Limb t[kMaxFraction + 1], zt[2 * (kMaxFraction + 1)];
            for (int i = 0; i < fixedLimbs; ++i)
                t[i] = kInverseFactorials.value[2 * lastTerm + first][coefficientOffset + i];
            for (int k = lastTerm - 1; k >= 0; --k) {
                multiply(z, fixedLimbs, t, fixedLimbs, zt);
                const Limb* c = kInverseFactorials.value[2 * k + first] + coefficientOffset;
                subtractOrZero(c, zt + fraction, t, fixedLimbs);
            }

            // cos y = t within 16; sin y = Y t 2^(ey - P), the sum within
            // 16 / 0.9 relative to it (sin y / y >= 0.9), the angle within
            // 2^-(P + 9): 18 2^-P relative in all, below 2^(5 - P).
            Limb result[kMaxMantissa + kMaxFraction + 1];
            int resultLimbs, resultExponent;
            Limb bound[kMaxMantissa + kMaxFraction + 1];
            if (sine) {
                multiply(angle, mantissaLimbs, t, fixedLimbs, result);
                resultLimbs = mantissaLimbs + fixedLimbs;
                resultExponent = angleExponent - bits;
                shiftRight(result, resultLimbs, bits - 5, bound, resultLimbs);
                addSmall(bound, resultLimbs, 1, bound);
            } else {
                for (int i = 0; i < fixedLimbs; ++i) result[i] = t[i];
                resultLimbs = fixedLimbs;
                resultExponent = -bits;
                for (int i = 0; i < resultLimbs; ++i) bound[i] = 0;
                bound[0] = 16;
            }
            // Both ends of the interval round alike, or this precision cannot tell.
            Limb low[kMaxMantissa + kMaxFraction + 1], high[kMaxMantissa + kMaxFraction + 1];
            Wide borrow = 0, carry = 0;
            for (int i = 0; i < resultLimbs; ++i) {
                const Wide d = static_cast<Wide>(result[i]) - bound[i] - borrow;
                low[i] = static_cast<Limb>(d);
                borrow = (d >> kLimbBits) & 1u;
                const Wide s = static_cast<Wide>(result[i]) + bound[i] + carry;
                high[i] = static_cast<Limb>(s);
                carry = s >> kLimbBits;
            }
            const double nearest = nearestDouble(result, resultLimbs, resultExponent);
            decided = borrow == 0 && carry == 0 &&
                      nearestDouble(low, resultLimbs, resultExponent) ==
                          nearestDouble(high, resultLimbs, resultExponent);
            // cos(q pi/2 + y): cos y, -sin y, -cos y, sin y.
            const bool flip = sine ? (quadrant == 1) != negative : quadrant == 2;
            return flip ? -nearest : nearest;
        }
        extra += mantissaBits - length + kLimbBits;
    }
}

double atLevel(double x, int level, bool& decided) noexcept {
    static_assert(kLevels == 3);
    switch (level) {
    case 0: return atLevel<0>(x, decided);
    case 1: return atLevel<1>(x, decided);
    default: return atLevel<2>(x, decided);
    }
}

}  // namespace

double detail::exactCosineAtLevel(double x, int level, bool* decided) noexcept {
    return atLevel(x, level, *decided);
}

double exactCosine(double x) noexcept {
    const Wide magnitude = std::bit_cast<Wide>(x) & 0x7FFFFFFFFFFFFFFFull;
    constexpr Wide kInfinity = 0x7FF0000000000000ull;
    constexpr Wide kQuietNaN = 0x7FF8000000000000ull;
    constexpr Wide kTiny = 0x3E40000000000000ull;  // 2^-27
    if (magnitude >= kInfinity) return std::bit_cast<double>(kQuietNaN);
    // 1 - x^2/2 < cos x <= 1 and x^2/2 < 2^-55, a quarter of the spacing below 1.
    if (magnitude < kTiny) return 1.0;
    double nearest = 0.0;
    for (int level = 0; level < kLevels; ++level) {
        bool decided;
        nearest = atLevel(x, level, decided);
        if (decided) return nearest;
    }
    return nearest;
}

}  // namespace vexil
