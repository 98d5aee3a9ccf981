#include "noise/ExactArithmetic.h"  // first: it sets the rules for what follows
#include "noise/HugeReduction.h"

#include <bit>
#include <cstdint>

#include "noise/CosineTables.h"

namespace vexil::detail {

namespace {

// Numbers are arrays of 64-bit words, least significant first; a word
// product is one instruction where the compiler has a 128-bit integer and
// four 32-bit ones otherwise (32-bit x86), the same bits either way.
using Word = std::uint64_t;

struct WordProduct {
    Word high, low;
};

[[gnu::always_inline]] inline WordProduct multiplyWords(Word a, Word b) noexcept {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 DoubleWord;
    const DoubleWord p = static_cast<DoubleWord>(a) * b;
    return {static_cast<Word>(p >> 64), static_cast<Word>(p)};
#else
    const Word a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const Word p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const Word middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);  // below 3 2^32
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
#endif
}

// out[0 .. na + nb) = a b.
template <int na, int nb>
[[gnu::always_inline]] inline void multiply(const Word (&a)[na], const Word (&b)[nb], Word (&out)[na + nb]) noexcept {
    for (Word& w : out) w = 0;
    for (int i = 0; i < na; ++i) {
        Word carry = 0;
        for (int j = 0; j < nb; ++j) {
            // a b + out + carry < 2^128: the high word takes both carries.
            WordProduct p = multiplyWords(a[i], b[j]);
            p.low += out[i + j];
            p.high += p.low < out[i + j];
            p.low += carry;
            p.high += p.low < carry;
            out[i + j] = p.low;
            carry = p.high;
        }
        out[i + nb] = carry;
    }
}

// The 64 bits of v from bit `at` up, bits past either end 0; 0 <= at.
template <int n>
[[gnu::always_inline]] inline Word bitsFrom(const Word (&v)[n], int at) noexcept {
    const int word = at / 64, shift = at % 64;
    const Word low = word < n ? v[word] : 0;
    const Word high = word + 1 < n ? v[word + 1] : 0;
    return (low >> shift) | ((high << 1) << (63 - shift));  // no shift by 64 where shift is 0
}

// 2^k, -1022 <= k <= 1023.
double powerOfTwo(int k) noexcept { return std::bit_cast<double>(static_cast<Word>(k + 1023) << 52); }

}  // namespace

// |x| = m 2^e, m < 2^53 and, as |x| >= 3.5, -51 <= e <= 971. In steps, each
// error in units of the result's own:
//
// 1. |x| 2/pi mod 4 from the window of 2/pi's 32-bit words w0 .. w0 + 7
//    (w0 = floor((e - 2) / 32), or 0): the words before it add multiples of
//    m 2^(e - 32 w0) = 4 m 2^(e - 32 w0 - 2), and 32 w0 <= e - 2, so
//    multiples of 4; those after it less than m 2^-fb < 2^(53 - fb), fb =
//    32 w0 + 256 - e >= 223 the product's fraction bits: 2^-170 of x 2/pi.
// 2. Its bits 2^1 .. 2^-7 are K, |x| 256/pi = K + g mod 512, g in [0, 1)
//    (error 2^-163 in these units); f = g, or g - 1 and K + 1 where g >=
//    1/2, |f| <= 1/2, kept to 192 bits (2^-192 more).
// 3. The point: cos x = cos((K + f) pi/256); for K > 256 cos is even, so N =
//    512 - K and the sign of f turns. |y| = |f| pi/256 = y'' 2^-199, y''
//    = |f| (1 + H) in units of 2^-192, H the first 128 bits of pi/2's
//    fraction (2^-128 relative) and the product truncated to 192 bits (with
//    |f|'s own truncation, 3 units of 2^-192: 3 2^-199 in y).
// 4. a_N is N (kStep1 + kStep2 + kStep3), within N 2^-148 <= 2^-140 of
//    N pi/256 (the table's own contract), which adds to the distance.
// 5. y0 is the leading 53 bits of y'', rounded to nearest by the next bit
//    (|y1| at most half y0's spacing, below 2^-53 |y0|), y1 the next 64
//    bits, negated where y0 rounded up, truncated to 53: 2^-52 |y1| + 2^-64
//    of y0's spacing, below 2^-104.9 |y0|.
// All told: the relative errors 2^-104.9 and 2^-128, the absolute 2^-140,
// 2^-163 pi/256 < 2^-169 and 3 2^-199 in y: within 2^-104 |y| + 2^-139.
HugeReduction reduceHuge(double x) noexcept {
    const Word magnitude = std::bit_cast<Word>(x) & 0x7FFFFFFFFFFFFFFFull;
    const int biased = static_cast<int>(magnitude >> 52);
    const Word m = (magnitude & ((Word{1} << 52) - 1)) | (Word{1} << 52);
    const int e = biased - 1075;

    const int w0 = e >= 2 ? (e - 2) / 32 : 0;
    const std::uint32_t* t = cosine_tables::kTwoOverPi + w0;
    const auto pair = [t](int i) { return (static_cast<Word>(t[i]) << 32) | t[i + 1]; };
    const Word window[4] = {pair(6), pair(4), pair(2), pair(0)};
    const Word significand[1] = {m};
    Word product[5];
    multiply(significand, window, product);
    const int fractionBits = 32 * w0 + 256 - e;  // 223 .. 307
    const int unit = fractionBits - 7;           // the bit of |x| 256/pi's units

    unsigned k = static_cast<unsigned>(bitsFrom(product, unit) & 0x1FFu);
    Word f[3] = {bitsFrom(product, unit - 192), bitsFrom(product, unit - 128), bitsFrom(product, unit - 64)};
    bool negative = (f[2] >> 63) != 0;
    if (negative) {  // |f| = 2^192 - g, g >= 2^191: above 0, at most 2^191
        Word carry = 1;
        for (Word& w : f) {
            w = ~w + carry;
            carry = carry != 0 && w == 0;
        }
        ++k;
    }
    k &= 0x1FFu;
    if (k > 256) {
        k = 512 - k;
        negative = !negative;
    }

    // y'' = |f| pi/2 = |f| + |f| H, H the first 128 bits of pi/2's fraction.
    const std::uint32_t* h = cosine_tables::kHalfPiFraction;
    const Word halfPiFraction[2] = {(static_cast<Word>(h[2]) << 32) | h[3], (static_cast<Word>(h[0]) << 32) | h[1]};
    Word fh[5];
    multiply(f, halfPiFraction, fh);
    Word angle[3];
    Word carry = 0;
    for (int i = 0; i < 3; ++i) {  // |f| pi/2 < 1: no carry out
        const Word s = f[i] + fh[i + 2];
        const Word sum = s + carry;
        carry = static_cast<Word>(s < f[i]) + static_cast<Word>(sum < s);
        angle[i] = sum;
    }

    HugeReduction r{static_cast<int>(k), 0.0, 0.0};
    int word = 2;
    while (word >= 0 && angle[word] == 0) --word;
    if (word < 0) return r;  // y'' = 0: no double comes this near a point
    const int lead = 64 * word + 63 - std::countl_zero(angle[word]);  // the leading bit of y''

    // The leading 128 bits, with zeros below the last.
    const Word padded[5] = {0, 0, angle[0], angle[1], angle[2]};
    const Word top = bitsFrom(padded, lead + 128 - 63);
    const Word next = bitsFrom(padded, lead + 128 - 127);
    Word head = top >> 11;
    Word rest = (top << 53) | (next >> 11);  // below head's last bit, in units of 2^-64 of it
    const bool up = ((top >> 10) & 1u) != 0;
    if (up) {
        ++head;      // at most 2^53: a double still
        rest = -rest;  // rest >= 2^63: the tail is 2^64 - rest below head's last bit
    }
    const int headWeight = lead - 52 - 199;  // y'' 2^-199 = |y|
    r.y0 = static_cast<double>(head) * powerOfTwo(headWeight);
    if (rest != 0) {
        const int shift = std::countl_zero(rest);
        const Word tail = (rest << shift) >> 11;
        r.y1 = static_cast<double>(tail) * powerOfTwo(headWeight - 64 + 11 - shift);
        if (up) r.y1 = -r.y1;
    }
    if (negative) r.y0 = -r.y0, r.y1 = -r.y1;
    return r;
}

}  // namespace vexil::detail
