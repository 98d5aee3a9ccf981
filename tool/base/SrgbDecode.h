// The sRGB transfer function's decoding (IEC 61966-2-1): a display value, as
// a fraction of full scale, to the linear light it stands for. It is the
// inverse of the encoding that a PNG's codes come from (srgbEncode in
// tool/image/Transfer.h), so a colour typed as #RRGGBB, read through it, is
// stored in a PNG as those very codes; a test holds every 8-bit code to that
// round trip and to the float nearest the exact decoding.
#ifndef VEXIL_TOOL_BASE_SRGB_DECODE_H
#define VEXIL_TOOL_BASE_SRGB_DECODE_H

#include <cmath>

namespace vexil::host {

// [0, 1] -> [0, 1]: v / 12.92 up to 0.04045, ((v + 0.055) / 1.055)^2.4
// above, in double precision with the standard's constants.
inline double srgbDecode(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// An 8-bit display code (0 to 255) as linear light.
inline float srgbDecode8(unsigned code) { return static_cast<float>(srgbDecode(code / 255.0)); }

}  // namespace vexil::host

#endif  // VEXIL_TOOL_BASE_SRGB_DECODE_H
