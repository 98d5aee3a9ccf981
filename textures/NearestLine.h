// Where a coordinate lies among the lines, in the terms of BaseTexture::round
// and bit for bit its results, but in short chains without branches: these run
// once per colour request, and where a sample falls within its band is no
// pattern a branch predictor could learn.
//
// round(c) takes floor(c) when the single-precision fraction c - floor(c) is
// below 0.5 and ceil(c) otherwise. That fraction is exact whenever it is below
// 0.5 (it rounds only for negative c with a fraction near 1), so round(c) is
// floor(c + 1/2) in exact arithmetic, up to the sign of a zero result, and the
// distance |c - round(c)| is the exact distance from c to its nearest integer.
// Both need the default rounding mode, round to nearest, as all of the
// module's arithmetic does.
#ifndef VEXIL_TEXTURES_NEAREST_LINE_H
#define VEXIL_TEXTURES_NEAREST_LINE_H

#include <cmath>
#include <cstdint>

#include "noise/Conversions.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexil {

// |c - round(c)|: 0 to 0.5 for finite c, NaN for NaN and infinities.
inline float distanceToNearestLine(float c) noexcept {
    const float x = std::fabs(c);
    // From 2^23 on every float is an integer; 2^23 stands in for all of them,
    // and a NaN passes unchanged (minss answers its second operand then).
#if defined(__SSE2__)
    const float bounded = _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(8388608.0f), _mm_set_ss(x)));
#else
    const float bounded = 8388608.0f < x ? 8388608.0f : x;
#endif
    // Adding 2^23 rounds to an integer (a tie either way is at the same
    // distance); subtracting it again is exact.
    const float nearest = (bounded + 8388608.0f) - 8388608.0f;
    // x - x adds nothing for a finite x and makes infinities NaN.
    return std::fabs(bounded - nearest) + (x - x);
}

// truncate(round(c)): the index of the line nearest to c, or INT32_MIN when
// round(c) has no 32-bit integer (NaN, infinities, magnitudes of 2^31 or more).
inline std::int32_t nearestLineIndex(float c) noexcept {
    const double shifted = static_cast<double>(c) + 0.5;      // exact
    const std::int32_t truncated = truncateToInt32(shifted);  // INT32_MIN when out of range
    const bool roundsDown = static_cast<double>(truncated) > shifted && truncated != INT32_MIN;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(truncated) - static_cast<std::uint32_t>(roundsDown));
}

}  // namespace vexil

#endif  // VEXIL_TEXTURES_NEAREST_LINE_H
