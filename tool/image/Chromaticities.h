// The primaries and white point an image file states for its values (an
// OpenEXR chromaticities attribute, a PNG cHRM chunk), as CIE 1931 xy. The
// tool renders in Rec.709/sRGB primaries with a D65 white, and states those
// unless a colour conversion took the values elsewhere.
#ifndef VEXIL_TOOL_IMAGE_CHROMATICITIES_H
#define VEXIL_TOOL_IMAGE_CHROMATICITIES_H

namespace vexil::host {

struct Chromaticities {
    float redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
};

// ITU-R BT.709 and IEC 61966-2-1 (sRGB): the same primaries, D65 white.
inline constexpr Chromaticities kRec709Chromaticities{0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_CHROMATICITIES_H
