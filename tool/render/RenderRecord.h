// The record of what makes a render's pixels, written into the tiles and
// frames of a farm job, so that a stitch can tell tiles of one render from
// another's and a retried task can tell its own finished output.
#ifndef VEXIL_TOOL_RENDER_RENDER_RECORD_H
#define VEXIL_TOOL_RENDER_RENDER_RECORD_H

#include <optional>
#include <string>

#include "host/TextureModule.h"
#include "tool/image/ImageFile.h"
#include "tool/render/Render.h"

namespace vexil::host {

// The labels of the tool's windowed and framed renders. The settings are
// "key=value" lines; their digest is what tiles of one render share.
inline constexpr const char* kSettingsLabel = "vexil:settings";
inline constexpr const char* kSettingsDigestLabel = "vexil:settingsDigest";
inline constexpr const char* kTileLabel = "vexil:tile";  // "X,Y,W,H of FWxFH"
inline constexpr const char* kFrameLabel = "vexil:frame";

// The labels of one window (and frame) of a render: where it lies in the
// full image, and its texts.
struct ImageLabels {
    ImageWindow window;
    Attributes text;

    std::optional<std::string> find(const std::string& name) const { return findAttribute(text, name); }
};

// "key=value" lines: the module's name and version, every parameter's value,
// the full size, bounds (exactly, as doubles), scene, slice, scale and
// antialiasing. Not the window, the frame number or the thread count.
std::string settingsRecord(const TextureModule& module, const TextureObject& texture, const RenderSettings& view);

// FNV-1a 64 of the text, as 16 hex digits.
std::string recordDigest(const std::string& text);

// The labels of one window (and frame) of that render.
ImageLabels renderLabels(const std::string& record, const RenderSettings& view, std::optional<int> frame);

// Where a tile lies in the full image, by its tile label (as a PNG, which
// has no place for a window, says it); none without a readable one.
std::optional<ImageWindow> tilePlace(const Attributes& texts);

// The line of a record that differs first from another's, for a message;
// empty when they are the same.
std::string firstDifference(const std::string& record, const std::string& other);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_RENDER_RECORD_H
