// The colour conversion of a render: the one the command line names with
// --colorspace (and --from-space, --ocio), or the one that a --like image's
// record names, made ready before any work and checked against the output.
// An OpenEXR output stores the converted floats without a chromaticities
// attribute (the tool cannot say the target's primaries); a PNG takes only a
// display-referred target, whose values are its codes as they are.
#ifndef VEXIL_TOOL_CLI_RENDER_COLOUR_H
#define VEXIL_TOOL_CLI_RENDER_COLOUR_H

#include <optional>

#include "tool/cli/Commands.h"
#include "tool/color/ColourConversion.h"
#include "tool/render/Record.h"

namespace vexil::host {

// None when request asks for no conversion; else the conversion, with
// request's PNG and OpenEXR encodings set to store its values. A UsageError
// (status 2) for --from-space or --ocio without a conversion, no config
// named, a name the config lacks, a scene-referred target for a PNG, or
// --linear with a display-referred one; a RuntimeError (status 1) when the
// config does not load and, for a recorded conversion, when no config is
// named or the config's cache ID is not the recorded one.
std::optional<ColourConversion> colourConversionOf(RenderRequest& request);

// The record of a render with conversion: the conversion, the config's name
// and cache ID added.
void recordConversion(Record& record, const ColourConversion& conversion);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_CLI_RENDER_COLOUR_H
