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
// UsageError for a malformed range or frame, and for both options at once
// (--frame is one frame of a sequence, for a farm task: --frames beside it
// would say nothing or contradict it).
std::vector<int> chooseFrames(const FrameText& text);

// The z from one frame to the next: sliceStep as given, 0.05 when it is
// empty (not given). A UsageError for one that does not read as a finite
// number, and for one given without frames, where it would change nothing.
constexpr const char* kDefaultSliceStep = "0.05";
double chooseSliceStep(const FrameText& text, const std::string& sliceStep);

// The slice of frame F: worked out in double and rounded once, so that it
// depends on the frame alone.
float frameSlice(float slice, double sliceStep, int frame);

// The output name of one render: with a frame, each run of '#' becomes the
// frame number with at least as many digits; with a tile, "{i}" and "{n}"
// become its index and the tile count, both with the count's digits and at
// least three ("bake.tile-{i}-of-{n}.exr" -> "bake.tile-003-of-016.exr").
// Names are left as they are where no frame or tile applies.
std::string outputName(const std::string& pattern, std::optional<int> frame, std::optional<TileNumber> tile);

// A UsageError when the pattern would give several renders one name: a tile
// of more than one without "{i}", more than one frame without a '#'. The
// message names a pattern that would do. One frame (--frame, or a range of
// one) and a window given outright (--region) may write a name of their own.
void checkOutputPattern(const std::string& pattern, std::size_t frameCount, std::optional<TileNumber> tile);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_FRAMES_H
