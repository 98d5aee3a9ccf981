// A cosine of the noise's own, for builds whose colours must be the same bits
// on every IEEE-754 target (VEXIL_PORTABLE_COS): the C library's cos differs
// between libraries and, within glibc, between the variants it picks by CPU.
//
// It serves the one argument form the noise has, (c - trunc(c)) * 3.141596,
// so |x| < 3.1416: a reduction by multiples of pi/2 carried in two doubles,
// then a fixed polynomial, in plain double arithmetic with every operation
// rounded as written. Within 1 ulp of the correctly rounded cosine there (the
// ctest portable_cosine_accuracy measures it against MPFR). An argument
// beyond 3.5 (only coordinates of 2^31 or more, which all share one cell, make
// one) is first folded into [0, pi] by an exact remainder modulo the double
// nearest 2 pi: a value in [-1, 1], no longer the cosine of that argument. NaN
// and the infinities give NaN.
#ifndef VEXIL_NOISE_PORTABLE_COSINE_H
#define VEXIL_NOISE_PORTABLE_COSINE_H

namespace vexil {

// One cosine, lane by lane the same operations as portableCosines.
double portableCosine(double x) noexcept;

// out[i] = portableCosine(in[i]) for i < count, several at a time in vector
// registers; the same bits as one at a time, whatever the vector width.
void portableCosines(const double* in, double* out, int count) noexcept;

namespace detail {
// The vector widths themselves, for the tests that hold them to the scalar form.
void portableCosines2(const double* in, double* out, int count) noexcept;
// Null where the processor (or the build's target) has no AVX2.
using PortableCosinesFunction = void (*)(const double*, double*, int) noexcept;
PortableCosinesFunction portableCosines4() noexcept;
}  // namespace detail

}  // namespace vexil

#endif  // VEXIL_NOISE_PORTABLE_COSINE_H
