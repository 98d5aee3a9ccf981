// Bit-for-bit equality of floats and colours: the one comparison for "the same
// colour", since NaNs with equal bits are the same value and 0 and -0 are not.
#ifndef VEXIL_HOST_SAME_BITS_H
#define VEXIL_HOST_SAME_BITS_H

#include <bit>
#include <cstdint>

#include "plugin/OrzaPlugin.h"

namespace vexil::host {

inline bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

inline bool sameBits(const OrzaPlugin::Color& a, const OrzaPlugin::Color& b) {
    return sameBits(a.r, b.r) && sameBits(a.g, b.g) && sameBits(a.b, b.b);
}

}  // namespace vexil::host

#endif  // VEXIL_HOST_SAME_BITS_H
