// The largest views the vexil tool accepts, shared by the checks of the
// command line and the sweep's contact sheet, and the most text it reads
// from an image file.
#ifndef VEXIL_TOOL_BASE_LIMITS_H
#define VEXIL_TOOL_BASE_LIMITS_H

namespace vexil::host {

constexpr int kMaxSide = 16384;   // pixels, either side of any image
// A full image of which each render paints only a window (a tile of a farm
// job, stitched afterwards): either side; every window stays within kMaxSide.
constexpr int kMaxFullSide = 1 << 20;
constexpr int kMaxAa = 16;        // N x N samples per pixel
constexpr int kMaxThreads = 1024;

// One text of an image file, a PNG text chunk (as stored, and inflated) or an
// OpenEXR attribute (of any type), and all of one file's texts together: a
// record takes a few kilobytes, and a file that claims more is refused
// before anything is allocated for it.
constexpr unsigned kMaxTextBytes = 4u << 20;
constexpr unsigned kMaxAllTextBytes = 16u << 20;

}  // namespace vexil::host

#endif  // VEXIL_TOOL_BASE_LIMITS_H
