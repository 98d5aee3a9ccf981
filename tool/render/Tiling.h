// Whether a set of windows covers a full image exactly once: what a stitch
// checks before it writes anything.
#ifndef VEXIL_TOOL_RENDER_TILING_H
#define VEXIL_TOOL_RENDER_TILING_H

#include <string>
#include <vector>

#include "tool/render/Render.h"

namespace vexil::host {

// A UsageError naming the first fault: a window that leaves the image, two
// windows that overlap (and where), or pixels that no window covers (a
// rectangle of them). names[k] names windows[k] in the messages.
void checkTiling(int fullWidth, int fullHeight, const std::vector<PixelWindow>& windows,
                 const std::vector<std::string>& names);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_TILING_H
