// What an image file says about itself beyond its pixels: where it lies in a
// larger image (a tile's OpenEXR data window inside the display window) and
// named texts (OpenEXR string attributes, PNG text chunks).
#ifndef VEXIL_TOOL_IMAGE_IMAGE_LABELS_H
#define VEXIL_TOOL_IMAGE_IMAGE_LABELS_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexil::host {

// Named texts of an image file, in the file's order.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// The labels of the tool's windowed and framed renders. The settings are
// "key=value" lines; their digest is what tiles of one render share.
inline constexpr const char* kSettingsLabel = "vexil:settings";
inline constexpr const char* kSettingsDigestLabel = "vexil:settingsDigest";
inline constexpr const char* kTileLabel = "vexil:tile";  // "X,Y,W,H of FWxFH"
inline constexpr const char* kFrameLabel = "vexil:frame";

struct ImageLabels {
    // The full image this one is a window of; a zero full width: it is whole.
    int fullWidth = 0, fullHeight = 0;
    int x = 0, y = 0;
    Attributes text;

    bool empty() const { return fullWidth == 0 && text.empty(); }
    std::optional<std::string> find(const std::string& name) const {
        for (const auto& [key, value] : text)
            if (key == name) return value;
        return std::nullopt;
    }
};

// The labels of a PNG or OpenEXR file, read from its header alone (a PNG's
// text before its pixels; its place, from the tile label); a RuntimeError
// when it cannot be read.
ImageLabels readImageLabels(const std::string& path);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_IMAGE_LABELS_H
