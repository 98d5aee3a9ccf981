// The differences of two images placed in one frame (display window),
// channel by channel: what vexil compare reports, judges by and draws.
//
// Each image's pixels lie where its place puts them in its display window,
// and the two display windows are of one size (the caller checks it):
// positions are counted from the display window's top-left pixel, so two
// files whose display windows start elsewhere compare as frames. Pixels are
// compared where either image has data within the frame; a pixel where only
// one has data counts as absent in the other, and differs without bound, as
// a NaN against a number does. Pixels where neither has data, and data that
// lies outside the frame, are not compared.
#ifndef VEXIL_TOOL_IMAGE_IMAGE_DIFFERENCE_H
#define VEXIL_TOOL_IMAGE_IMAGE_DIFFERENCE_H

#include <array>
#include <vector>

#include "tool/image/Image.h"
#include "tool/image/ImageFile.h"

namespace vexil::host {

// How far apart two samples are: |p - q|, 0 for two equal values (two equal
// infinities too) and for two NaNs, and without bound for a NaN against a
// number.
double sampleDifference(float p, float q);

// The absolute differences of a set of samples.
struct DifferenceSummary {
    double max = 0.0;
    // The first pixel, row by row, where max is reached, in the frame's
    // coordinates (0, 0 also when no pixel is compared).
    int maxX = 0, maxY = 0;
    double mean = 0.0;
    double rms = 0.0;   // the root of the mean square
    double psnr = 0.0;  // 10 log10(1 / mean square) in dB, for a peak of 1 (infinite for identical samples)
};

struct ImageDifference {
    long long pixels = 0;                       // compared: where either image has data
    std::array<DifferenceSummary, 3> channels;  // R, G, B
    DifferenceSummary overall;                  // over every sample of every channel
    // For each of the thresholds asked for, in their order: the pixels where
    // some channel differs by more than it.
    std::vector<long long> beyond;
};

// a and b have display windows of one size.
ImageDifference measureDifference(const PlacedImage& a, const PlacedImage& b, const std::vector<double>& thresholds);

// The frame's pixels, each compared sample's difference times scale, as a
// float (a difference without bound is infinite); 0 where neither image has data.
Image differenceImage(const PlacedImage& a, const PlacedImage& b, double scale);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_IMAGE_DIFFERENCE_H
