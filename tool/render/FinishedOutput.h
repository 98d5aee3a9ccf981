// Whether the file a retried farm task finds at its output is that task's
// finished work (--skip-existing): its record must name this very render
// (settings, window, frame, storage), its header must store the pixels as
// the record says, and its pixels must still decode to the digest the record
// names. Outputs appear only whole, so such a file is done; a file cut short,
// damaged on disk, holding other pixels under the right header, or written
// by a tool that recorded no digest of its pixels is rendered again.
#ifndef VEXIL_TOOL_RENDER_FINISHED_OUTPUT_H
#define VEXIL_TOOL_RENDER_FINISHED_OUTPUT_H

#include <string>

#include "tool/image/ImageFile.h"
#include "tool/render/Record.h"
#include "tool/render/Render.h"

namespace vexil::host {

// How the output is asked to store the pixels.
struct Storage {
    ImageFormat format = ImageFormat::Png;
    PngEncoding png;
    ExrEncoding exr;
};

struct FinishedCheck {
    bool finished = false;
    // When not finished: why, for one line ("its pixels are not those its
    // record names"); empty when there is no file at all.
    std::string why;
};

// What path holds against the render wanted (its record, of view) stored so.
// The cheap checks come first; the pixels are read last, through every one.
FinishedCheck checkFinished(const std::string& path, const Record& wanted, const RenderSettings& view,
                            const Storage& storage);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_FINISHED_OUTPUT_H
