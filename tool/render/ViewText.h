// The view as the vexil tool's options spell it (size, bounds, slice, scale,
// scene, antialiasing, threads), and the one reading of those texts that the
// commands and the preview server share, so that both refuse a view with the
// same words.
#ifndef VEXIL_TOOL_RENDER_VIEW_TEXT_H
#define VEXIL_TOOL_RENDER_VIEW_TEXT_H

#include <string>

#include "tool/base/Limits.h"
#include "tool/render/Render.h"

namespace vexil::host {

// Either side of the image when --size is not given.
constexpr int kDefaultSide = 512;

struct ViewText {
    std::string size;  // empty: defaultSide square
    std::string bounds;  // empty: the default plane
    std::string slice = "0";
    std::string scale = "2";
    std::string scene = "plane";
    int aa = 1;
    int threads = 0;
    int maxSide = kMaxSide;  // of --size: larger when only a window of the image is rendered
};

// The settings the texts name; a UsageError that says what would be valid.
RenderSettings readView(const ViewText& text, int defaultSide);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_VIEW_TEXT_H
