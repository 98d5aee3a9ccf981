// vexil stitch: the tiles of a farm job joined into the full image.
#ifndef VEXIL_TOOL_FARM_STITCH_H
#define VEXIL_TOOL_FARM_STITCH_H

#include <string>
#include <vector>

#include "tool/image/ImageFile.h"

namespace vexil::host {

// Tiles of one render (all OpenEXR of one type, or all PNG of one depth and
// transfer, each carrying its place and the render's record) into one image,
// checked to cover it exactly once, streamed in bands. PNG tiles make a PNG
// of their own encoding; OpenEXR tiles either format.
struct StitchRequest {
    std::vector<std::string> tiles;
    std::string output;
    PngEncoding png;
    bool pngGiven = false;  // --depth or --linear on the command line
    ExrEncoding exr;  // float unless asked, whatever the tiles store
    int threads = 0;  // 0: all cores
    bool quiet = false;
};
int runStitch(const StitchRequest& request);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_FARM_STITCH_H
