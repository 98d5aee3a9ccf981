/*
 * Gathers each channel's smallest and largest value and its sum in one pass over interleaved
 * pixels, then prints them below the timing lines.
 */
#include "tool/render/RenderStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/Format.h"

namespace vexil::host {

void printStats(std::span<const float> rgb, double seconds, double samples, std::FILE* to) {
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    // Summed in double, as a float total would lose small values once it grew large.
    double sum[3] = {0, 0, 0};
    const std::size_t pixels = rgb.size() / 3;
    for (std::size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c) {
            const float v = rgb[p * 3 + c];
            // A NaN compares false, so it leaves the range as it was, yet it turns the sum and the
            // mean into NaN.
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
            sum[c] += v;
        }
    std::fprintf(to, "time        %.3f s\nsamples     %.0f (%.3g per second)\n", seconds, samples,
                 seconds > 0 ? samples / seconds : 0.0);
    const char* names[3] = {"red", "green", "blue"};
    for (int c = 0; c < 3; ++c)
        std::fprintf(to, "%-11s min %s  max %s  mean %s\n", names[c], formatFloat(lo[c]).c_str(), formatFloat(hi[c]).c_str(),
                     formatFloat(static_cast<float>(sum[c] / pixels)).c_str());
}

}  // namespace vexil::host
