// What an OpenEXR header says of its values' colours: the chromaticities
// attribute (OpenEXR's standard one), for the one line writer of the tool.
#ifndef VEXIL_TOOL_IMAGE_EXR_COLOUR_H
#define VEXIL_TOOL_IMAGE_EXR_COLOUR_H

#include <OpenEXR/ImfHeader.h>

#include <optional>

#include "tool/image/Chromaticities.h"

namespace vexil::host {

// header with the chromaticities attribute of primaries; header as it is for none.
Imf::Header withChromaticities(Imf::Header header, const std::optional<Chromaticities>& primaries);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_EXR_COLOUR_H
