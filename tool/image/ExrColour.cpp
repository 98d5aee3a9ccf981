/*
 * Sets the red, green, blue and white points, where given, as the header's standard attribute; the
 * header travels by value, so the caller's own stays as it was.
 */
#include "tool/image/ExrColour.h"

#include <OpenEXR/ImfStandardAttributes.h>

namespace vexil::host {

Imf::Header withChromaticities(Imf::Header header, const std::optional<Chromaticities>& primaries) {
    if (!primaries) return header;
    const Chromaticities& c = *primaries;
    Imf::addChromaticities(header, Imf::Chromaticities(Imath::V2f(c.redX, c.redY), Imath::V2f(c.greenX, c.greenY),
                                                       Imath::V2f(c.blueX, c.blueY), Imath::V2f(c.whiteX, c.whiteY)));
    return header;
}

}  // namespace vexil::host
