// Linear values to the integers of image files. PNG is display-referred: its
// codes are the sRGB encoding (IEC 61966-2-1) of the clamped linear value,
// rounded to nearest; with --linear they are the linear value itself. EXR
// keeps the linear floats and needs none of this.
#ifndef VEXIL_TOOL_IMAGE_TRANSFER_H
#define VEXIL_TOOL_IMAGE_TRANSFER_H

#include <cstddef>
#include <cstdint>

namespace vexil::host {

// [0, 1] -> [0, 1]: 12.92 v up to 0.0031308, 1.055 v^(1/2.4) - 0.055 above,
// evaluated in double precision. Continuous, increasing.
double srgbEncode(double linear);

// A channel as a code of 8 or 16 bits: clamped to [0, 1] (NaN as 0), encoded
// as sRGB or kept linear, times 255 or 65535, rounded to nearest.
//
// The sRGB codes come from a table of the first float of every code, found
// once from srgbEncode and indexed by the float's high bits, so that a
// channel costs a lookup and a comparison or two instead of a pow; the
// *Reference forms evaluate srgbEncode itself, and a test holds the two equal
// on every float.
std::uint8_t srgbCode8(float value);
std::uint16_t srgbCode16(float value);
std::uint8_t srgbCode8Reference(float value);
std::uint16_t srgbCode16Reference(float value);
std::uint8_t linearCode8(float value);
std::uint16_t linearCode16(float value);

// A PNG's sample bytes for count channels: 8-bit codes, or 16-bit ones
// big-endian as the format stores them; sRGB-encoded, or linear.
void pngSampleBytes(const float* in, std::size_t count, int depth, bool linear, std::uint8_t* out);

// Whole rows at once, the same codes as above, one per float of in.
void srgbCodes8(const float* in, std::size_t count, std::uint8_t* out);
void srgbCodes16(const float* in, std::size_t count, std::uint16_t* out);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_TRANSFER_H
