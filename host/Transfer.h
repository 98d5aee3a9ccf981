// Linear values to the integers of image files. PNG is display-referred: its
// codes are the sRGB encoding (IEC 61966-2-1) of the clamped linear value,
// rounded to nearest; with --linear they are the linear value itself. EXR
// keeps the linear floats and needs none of this.
#ifndef VEXIL_HOST_TRANSFER_H
#define VEXIL_HOST_TRANSFER_H

#include <cstdint>

namespace vexil::host {

// [0, 1] -> [0, 1]: 12.92 v up to 0.0031308, 1.055 v^(1/2.4) - 0.055 above,
// evaluated in double precision. Continuous, increasing.
double srgbEncode(double linear);

// A channel as a code of 8 or 16 bits: clamped to [0, 1] (NaN as 0), encoded
// as sRGB or kept linear, times 255 or 65535, rounded to nearest.
std::uint8_t srgbCode8(float value);
std::uint16_t srgbCode16(float value);
std::uint8_t linearCode8(float value);
std::uint16_t linearCode16(float value);

}  // namespace vexil::host

#endif  // VEXIL_HOST_TRANSFER_H
