// The cosine of any double rounded to the nearest double (ties to even), by
// integer arithmetic alone: the portable cosine's exact path, for the
// arguments its fast path cannot decide, the huge ones, NaN and infinities.
//
// The argument is reduced by its product with 2/pi (2048 bits of it, wide
// enough for every double), the sine or cosine of the remainder summed as a
// series in fixed point of 96 bits; every truncation is counted in an error
// bound, and the result is returned once both ends of the interval it spans
// round to the same double: unless cos x lies within about 2^-91 of a
// midpoint between two doubles, relative to it. Otherwise the same is done
// at 288 and then 544 bits. Past 544 bits (within about 2^-538 of a
// midpoint, which no double is known to come near) the nearest double to the
// last approximation is returned. |x| < 2^-27 gives 1 at once, NaN and the
// infinities the quiet NaN with no payload and the sign bit clear. Integer
// operations alone: the same bits on every target.
#ifndef VEXIL_NOISE_EXACT_COSINE_H
#define VEXIL_NOISE_EXACT_COSINE_H

namespace vexil {

double exactCosine(double x) noexcept;

namespace detail {
// The same at one precision: 0, 1 or 2 for 96, 288 or 544 bits. Sets
// *decided to whether the rounding was certain there; the result is the
// nearest double to the approximation either way. x finite, |x| >= 2^-27.
// For the tests.
double exactCosineAtLevel(double x, int level, bool* decided) noexcept;
}  // namespace detail

}  // namespace vexil

#endif  // VEXIL_NOISE_EXACT_COSINE_H
