#include "host/Transfer.h"

#include <cmath>

namespace vexil::host {

namespace {

// [0, 1], NaN as 0.
float clamped(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace

double srgbEncode(double linear) {
    // The breakpoint and the linear segment's slope are the standard's; the
    // two pieces meet there to within 1e-7 (the standard's own rounding).
    if (linear <= 0.0031308) return 12.92 * linear;
    return 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

std::uint8_t srgbCode8(float value) {
    return static_cast<std::uint8_t>(std::lround(srgbEncode(clamped(value)) * 255.0));
}

std::uint16_t srgbCode16(float value) {
    return static_cast<std::uint16_t>(std::lround(srgbEncode(clamped(value)) * 65535.0));
}

// The float product, rounded: the arithmetic the linear PNG always had.
std::uint8_t linearCode8(float value) { return static_cast<std::uint8_t>(std::lround(clamped(value) * 255.0f)); }
std::uint16_t linearCode16(float value) {
    return static_cast<std::uint16_t>(std::lround(static_cast<double>(clamped(value)) * 65535.0));
}

}  // namespace vexil::host
