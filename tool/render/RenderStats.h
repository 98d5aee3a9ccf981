// The closing statistics of render and sweep: time, samples per second, and
// each channel's range and mean.
#ifndef VEXIL_TOOL_RENDER_RENDER_STATS_H
#define VEXIL_TOOL_RENDER_RENDER_STATS_H

#include <cstdio>
#include <span>

namespace vexil::host {

// rgb: the pixels the statistics cover, three channels each; printed on to
// (standard error when the image itself goes to standard output).
void printStats(std::span<const float> rgb, double seconds, double samples, std::FILE* to = stdout);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_RENDER_STATS_H
