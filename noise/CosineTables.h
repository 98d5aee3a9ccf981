// The constants of the portable cosine (noise/PortableCosine.cpp and
// noise/ExactCosine.cpp), written by noise/tools/make_cosine_tables.py with
// Python's integers and checked against MPFR by
// tests/portable_cosine_accuracy_test.cpp. Every double is the nearest one to
// the value it stands for (the 26-bit sines: the nearest of 26 bits); every
// word holds the next 32 bits of its constant.
#ifndef VEXIL_NOISE_COSINE_TABLES_H
#define VEXIL_NOISE_COSINE_TABLES_H

#include <cstdint>

namespace vexil::cosine_tables {

// pi/256 = kStep1 + kStep2 + kStep3 to 2^-148, the first two of 44 bits: N
// times either is exact for N < 512.
inline constexpr double kStep1 = 0x1.921fb54442e00p-7;
inline constexpr double kStep2 = -0x1.cf72cece67600p-52;
inline constexpr double kStep3 = 0x1.701b839a25205p-99;

// The fast path's points a_N = N (kStep1 + kStep2 + kStep3), N = 0..285:
// sin a_N = sine + sineTail to 2^-79 relative, sine of at most 26
// significant bits so that its product with either half of a split double is
// exact, and cos a_N = cosine + cosineTail to 2^-105 relative (at N = 128,
// where cos a_N is below 2^-145, all of it in the tail, to 2^-53 of it, so
// that the head is 0 and adds exactly). A point is 32 bytes, aligned: one
// load of four lanes' width.
struct alignas(32) Point {
    double sine;
    double sineTail;
    double cosine;
    double cosineTail;
};
inline constexpr int kPointCount = 286;  // round(a 256/pi) <= 285 for a < 3.5
extern const Point kPoints[kPointCount];

// 2/pi = sum of kTwoOverPi[w] 2^(-32 (w + 1)): 2048 bits, enough to reduce
// the largest double at the exact path's highest precision.
inline constexpr int kTwoOverPiWords = 64;
extern const std::uint32_t kTwoOverPi[kTwoOverPiWords];

// pi/2 = 1 + sum of kHalfPiFraction[w] 2^(-32 (w + 1)): 640 bits.
inline constexpr int kHalfPiFractionWords = 20;
extern const std::uint32_t kHalfPiFraction[kHalfPiFractionWords];

}  // namespace vexil::cosine_tables

#endif  // VEXIL_NOISE_COSINE_TABLES_H
