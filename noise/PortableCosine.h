// The noise's own cosine, whose colours are the same bits on every IEEE-754
// target (every build but VEXIL_LIBM_COS's): the C library's cos differs
// between libraries and, within glibc, between the variants it picks by CPU.
//
// cos x rounded to the nearest double, ties to even: being correctly rounded,
// it has one answer, whatever computes it. The noise's arguments, (c -
// trunc(c)) * 3.141596, lie below 3.1416; below 3.5 a fast path takes them,
// in plain double arithmetic with every operation rounded as written and
// several at a time in vector registers: a table's point a_N = N pi/256 near
// the argument, short series in the rest and a bound of its own error
// (noise/PortableCosine.cpp). Finite arguments of 3.5 and above (huge ones
// from coordinates of 2^31 or more) are reduced to the same points by
// integer arithmetic (noise/HugeReduction.h) and take the same series with a
// bound of their own. Where a bound leaves the rounding in doubt (1 in 13700
// of the fractal sums' arguments, 1 in 131000 of those from floats, 1 in
// 13700 of the huge ones), and for NaN and the infinities,
// noise/ExactCosine.h decides by integer arithmetic. NaN and the infinities
// give the quiet NaN with no payload and the sign bit clear. scripts/portable_cosine_accuracy.sh checks
// it against MPFR on every argument the noise forms from a float, 10^9 of
// the fractal sums' doubles and huge ones of every binade; the ctest
// portable_cosine_accuracy_tests on a sample.
#ifndef VEXIL_NOISE_PORTABLE_COSINE_H
#define VEXIL_NOISE_PORTABLE_COSINE_H

namespace vexil {

// One cosine, by the same path as portableCosines.
double portableCosine(double x) noexcept;

// out[i] = portableCosine(in[i]) for i < count, several at a time in vector
// registers; the same bits as one at a time, whatever the vector width. in
// and out must not overlap: the rare arguments the fast path leaves are
// taken again from in once all of out is written.
void portableCosines(const double* in, double* out, int count) noexcept;

namespace detail {
// The vector widths themselves, for the tests that hold them to the scalar form.
void portableCosines2(const double* in, double* out, int count) noexcept;
// Null where the processor (or the build's target) has no AVX2.
using PortableCosinesFunction = void (*)(const double*, double*, int) noexcept;
PortableCosinesFunction portableCosines4() noexcept;
// Null where the processor (or the build's target) has no AVX-512F.
PortableCosinesFunction portableCosines8() noexcept;
// The fast path alone, for the tests that hold it to its error bound: false
// for an argument it does not take (|x| >= 3.5, NaN); else hi + lo, within
// *bound of cos x, and *decided whether its test let hi + lo rounded stand.
bool portableCosineFast(double x, double* hi, double* lo, double* bound, bool* decided) noexcept;
// The same of the huge arguments' path: false unless x is finite with |x| >= 3.5.
bool portableCosineHuge(double x, double* hi, double* lo, double* bound, bool* decided) noexcept;
}  // namespace detail

}  // namespace vexil

#endif  // VEXIL_NOISE_PORTABLE_COSINE_H
