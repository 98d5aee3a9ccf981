// The differences of two images of one size, channel by channel: what vexil
// compare reports, judges by and draws.
#ifndef VEXIL_TOOL_IMAGE_IMAGE_DIFFERENCE_H
#define VEXIL_TOOL_IMAGE_IMAGE_DIFFERENCE_H

#include <array>
#include <vector>

#include "tool/image/Image.h"

namespace vexil::host {

// How far apart two samples are: |p - q|, 0 for two equal values (two equal
// infinities too) and for two NaNs, and without bound for a NaN against a
// number.
double sampleDifference(float p, float q);

// The absolute differences of a set of samples.
struct DifferenceSummary {
    double max = 0.0;
    int maxX = 0, maxY = 0;  // the first pixel, row by row, where max is reached
    double mean = 0.0;
    double rms = 0.0;   // the root of the mean square
    double psnr = 0.0;  // 10 log10(1 / mean square) in dB, for a peak of 1 (infinite for identical samples)
};

struct ImageDifference {
    long long pixels = 0;
    std::array<DifferenceSummary, 3> channels;  // R, G, B
    DifferenceSummary overall;                  // over every sample of every channel
    // For each of the thresholds asked for, in their order: the pixels where
    // some channel differs by more than it.
    std::vector<long long> beyond;
};

// a and b have one size.
ImageDifference measureDifference(const Image& a, const Image& b, const std::vector<double>& thresholds);

// Each sample's difference times scale, as a float (a difference without
// bound is infinite).
Image differenceImage(const Image& a, const Image& b, double scale);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_IMAGE_DIFFERENCE_H
