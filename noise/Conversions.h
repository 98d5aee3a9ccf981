// Conversions between floating point and 32-bit integers that are defined for
// every input, so that no value a host can set leads to undefined behaviour and
// every build gives the same bits; and selections that compile without branches.
#ifndef VEXIL_NOISE_CONVERSIONS_H
#define VEXIL_NOISE_CONVERSIONS_H

#include <bit>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexil {

// Truncation toward zero to a signed 32-bit integer. A value that has no such
// integer (NaN, an infinity, a magnitude of 2^31 or more) gives INT32_MIN,
// which is also what the x86 conversion instructions answer for it. Range: every
// int32; a step function, discontinuous at each integer but 0. The bounds
// below are exact in their types (2^31 and -2^31 - 1; -2^31 in float).
inline std::int32_t truncateToInt32Portable(double value) noexcept {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<std::int32_t>(value);
    return INT32_MIN;
}
inline std::int32_t truncateToInt32Portable(float value) noexcept {
    if (value >= -2147483648.0f && value < 2147483648.0f) return static_cast<std::int32_t>(value);
    return INT32_MIN;
}

#if defined(__SSE2__)
inline std::int32_t truncateToInt32(double value) noexcept {
    return _mm_cvttsd_si32(_mm_set_sd(value));
}
inline std::int32_t truncateToInt32(float value) noexcept {
    return _mm_cvttss_si32(_mm_set_ss(value));
}
#else
inline std::int32_t truncateToInt32(double value) noexcept { return truncateToInt32Portable(value); }
inline std::int32_t truncateToInt32(float value) noexcept { return truncateToInt32Portable(value); }
#endif

// Round to nearest single-precision value: relative error at most 2^-24 for
// normal results; magnitudes of 2^128 - 2^103 or more become infinities.
inline float narrowToFloat(double value) noexcept { return static_cast<float>(value); }

// a when condition holds, else b, by masking bits: compilers turn a
// floating-point ?: into a branch, and the conditions on a colour request's
// hot path are as unpredictable as the sample positions. Exactly a or b, bit
// for bit, NaN payloads and the sign of zero included.
inline float chooseFloat(bool condition, float a, float b) noexcept {
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(condition);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) | (std::bit_cast<std::uint32_t>(b) & ~mask));
}
template <typename T>
inline T* choosePointer(bool condition, T* a, T* b) noexcept {
    const std::uintptr_t mask = 0u - static_cast<std::uintptr_t>(condition);
    return reinterpret_cast<T*>((reinterpret_cast<std::uintptr_t>(a) & mask) |
                                (reinterpret_cast<std::uintptr_t>(b) & ~mask));
}

// floorf and ceilf, exact for every input and free of branches. Values of
// magnitude 2^23 (8388608.0f, exact) or more are already integral; NaN and
// infinities pass through; the sign of a zero result follows the input, as
// the library's does. Range: the integral floats; steps at each integer.
inline float floorFloat(float value) noexcept {
    const float whole = static_cast<float>(truncateToInt32(value));
    const float below = std::copysign(whole - static_cast<float>(whole > value), value);
    return chooseFloat(std::fabs(value) < 8388608.0f, below, value);
}
inline float ceilFloat(float value) noexcept {
    const float whole = static_cast<float>(truncateToInt32(value));
    const float above = std::copysign(whole + static_cast<float>(whole < value), value);
    return chooseFloat(std::fabs(value) < 8388608.0f, above, value);
}

}  // namespace vexil

#endif  // VEXIL_NOISE_CONVERSIONS_H
