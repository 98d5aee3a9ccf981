// A sequence of frames through the 3D texture: frame F samples the plane at
// z = slice + F x slice step, so stepping through z animates the texture, and
// any one frame can be rendered alone (one frame per farm task) with the very
// slice it has in the sequence.
#ifndef VEXIL_TOOL_RENDER_FRAMES_H
#define VEXIL_TOOL_RENDER_FRAMES_H

#include <optional>
#include <string>
#include <vector>

#include "tool/render/Region.h"

namespace vexil::host {

constexpr int kMaxFrame = 9999999;

// The options as given; an empty text was not given.
struct FrameText {
    std::string frames;          // "A-B" or "A-B:STEP"
    std::string frame;           // "F": one frame
};

// The frames to render, in order; empty when neither option is given. A
// UsageError for a malformed range or a --frame outside --frames.
std::vector<int> chooseFrames(const FrameText& text);

// The slice of frame F: worked out in double and rounded once, so that it
// depends on the frame alone.
float frameSlice(float slice, double sliceStep, int frame);

// The output name of one render: with a frame, each run of '#' becomes the
// frame number with at least as many digits; with a tile, "{i}" and "{n}"
// become its index and the tile count, both with the count's digits and at
// least three ("bake.tile-{i}-of-{n}.exr" -> "bake.tile-003-of-016.exr").
// Names are left as they are where no frame or tile applies.
std::string outputName(const std::string& pattern, std::optional<int> frame, std::optional<TileNumber> tile);

// A UsageError when the pattern would give several renders one name: more
// than one frame without a '#'.
void checkOutputPattern(const std::string& pattern, std::size_t frameCount);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_FRAMES_H
