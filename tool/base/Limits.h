// The largest views the vexil tool accepts, shared by the checks of the
// command line and the sweep's contact sheet.
#ifndef VEXIL_TOOL_BASE_LIMITS_H
#define VEXIL_TOOL_BASE_LIMITS_H

namespace vexil::host {

constexpr int kMaxSide = 16384;   // pixels, either side of any image
// A full image of which each render paints only a window (a tile of a farm
// job, stitched afterwards): either side; every window stays within kMaxSide.
constexpr int kMaxFullSide = 1 << 20;
constexpr int kMaxAa = 16;        // N x N samples per pixel
constexpr int kMaxThreads = 1024;

}  // namespace vexil::host

#endif  // VEXIL_TOOL_BASE_LIMITS_H
