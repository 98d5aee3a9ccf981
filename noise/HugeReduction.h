// The reduction of a huge argument for the portable cosine: |x| >= 3.5,
// finite, taken to a point a_N = N (kStep1 + kStep2 + kStep3) of the fast
// path's table (noise/CosineTables.h), N in [0, 256], and the rest y, so that
//     cos x = cos(a_N + y)
// up to the error stated below. It multiplies the significand by a window of
// 2/pi (the exact path's 2048 bits, noise/CosineTables.h) in integer
// arithmetic, so it takes the same bits on every target, 32-bit ones
// included; the noise's cosine (noise/PortableCosine.cpp) evaluates y with its
// fast path's series and decides the rounding with its own bound.
//
// Error: |y0 + y1 - y| <= 2^-104 |y| + 2^-139, y the true distance of |x|
// (mod 2 pi, up to the sign cos is blind to) from a_N; |y0| <= pi/512 (1 +
// 2^-100) rounded, |y1| <= 2^-53 |y0|. The derivation is in
// noise/HugeReduction.cpp; noise/tools/cosine_error_bound.py takes these
// figures as given.
#ifndef VEXIL_NOISE_HUGE_REDUCTION_H
#define VEXIL_NOISE_HUGE_REDUCTION_H

namespace vexil::detail {

struct HugeReduction {
    int point;  // N, 0..256
    double y0;  // y = y0 + y1, |y1| <= half the spacing of the doubles at y0
    double y1;
};

// x finite with |x| >= 3.5 (other arguments give an unspecified result).
HugeReduction reduceHuge(double x) noexcept;

}  // namespace vexil::detail

#endif  // VEXIL_NOISE_HUGE_REDUCTION_H
