// The floating-point rules that bit-exact colours depend on, stated where the
// arithmetic is, so that a build outside this project's CMake files keeps them:
// every operation rounded as written (no fused multiply-add, no reassociation)
// and no vectorisation of the noise's widening and narrowing chain, which GCC
// 12 folds back to unrounded doubles. Include it first in every source file
// whose arithmetic reaches a colour.
#ifndef VEXIL_NOISE_EXACT_ARITHMETIC_H
#define VEXIL_NOISE_EXACT_ARITHMETIC_H

#if defined(__FAST_MATH__)
#error "bit-exact colours cannot be built with -ffast-math: it reassociates and contracts the noise arithmetic"
#endif
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "bit-exact colours need float and double arithmetic in their own precision (on 32-bit x86: -msse2 -mfpmath=sse)"
#endif

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
// GCC ignores the standard pragma; its optimize pragma sets the same rule
// for every function that follows in the unit.
#pragma GCC optimize("fp-contract=off", "no-tree-vectorize")
#endif

#endif  // VEXIL_NOISE_EXACT_ARITHMETIC_H
