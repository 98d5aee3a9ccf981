// The check of a view that render and sweep share, after its options are read.
#ifndef VEXIL_TOOL_RENDER_VIEW_CHECK_H
#define VEXIL_TOOL_RENDER_VIEW_CHECK_H

#include "tool/render/Render.h"

namespace vexil::host {

// A UsageError naming the first option out of range and its valid range.
void checkView(const RenderSettings& view);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_VIEW_CHECK_H
