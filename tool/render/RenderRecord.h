// The record of what makes a render's pixels, written into the tiles and
// frames of a farm job, so that a stitch can tell tiles of one render from
// another's and a retried task can tell its own finished output.
#ifndef VEXIL_TOOL_RENDER_RENDER_RECORD_H
#define VEXIL_TOOL_RENDER_RENDER_RECORD_H

#include <optional>
#include <string>

#include "host/TextureModule.h"
#include "tool/image/ImageLabels.h"
#include "tool/render/Render.h"

namespace vexil::host {

// "key=value" lines: the module's name and version, every parameter's value,
// the full size, bounds (exactly, as doubles), scene, slice, scale and
// antialiasing. Not the window, the frame number or the thread count.
std::string settingsRecord(const TextureModule& module, const TextureObject& texture, const RenderSettings& view);

// FNV-1a 64 of the text, as 16 hex digits.
std::string recordDigest(const std::string& text);

// The labels of one window (and frame) of that render.
ImageLabels renderLabels(const std::string& record, const RenderSettings& view, std::optional<int> frame);

// The line of a record that differs first from another's, for a message;
// empty when they are the same.
std::string firstDifference(const std::string& record, const std::string& other);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_RENDER_RECORD_H
