// The options of vexil render that cut a job for a farm: a window of the full
// image, frames through the texture's z, and skipping outputs that a retried
// task already finished. With any of them, every output carries the render's
// record (tool/render/Record.h), which the skip and the stitch compare.
#ifndef VEXIL_TOOL_RENDER_FARM_OPTIONS_H
#define VEXIL_TOOL_RENDER_FARM_OPTIONS_H

#include <string>

#include "tool/render/Frames.h"
#include "tool/render/Region.h"

namespace vexil::host {

struct FarmOptions {
    WindowText window;
    FrameText frames;
    std::string sliceStep;  // z between frame F and F + 1; empty: not given (kDefaultSliceStep)
    bool skipExisting = false;

    bool given() const {
        return window.given() || !frames.frames.empty() || !frames.frame.empty() || skipExisting;
    }
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_FARM_OPTIONS_H
