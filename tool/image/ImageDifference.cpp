#include "tool/image/ImageDifference.h"

#include <cmath>

namespace vexil::host {

namespace {

// The running sums of one summary, finished by summarise.
struct Accumulator {
    double total = 0.0;
    double squares = 0.0;
    long long samples = 0;

    void add(double d) {
        total += d;
        squares += d * d;
        ++samples;
    }
};

void summarise(DifferenceSummary& s, const Accumulator& sums) {
    if (sums.samples == 0) return;
    const double meanSquare = sums.squares / static_cast<double>(sums.samples);
    s.mean = sums.total / static_cast<double>(sums.samples);
    s.rms = std::sqrt(meanSquare);
    s.psnr = meanSquare == 0.0 ? INFINITY : -10.0 * std::log10(meanSquare);
}

void noteMax(DifferenceSummary& s, double d, int x, int y) {
    if (d > s.max) {
        s.max = d;
        s.maxX = x;
        s.maxY = y;
    }
}

}  // namespace

double sampleDifference(float p, float q) {
    if (p == q) return 0.0;
    if (std::isnan(p) || std::isnan(q)) return std::isnan(p) && std::isnan(q) ? 0.0 : INFINITY;
    return std::fabs(static_cast<double>(p) - static_cast<double>(q));
}

ImageDifference measureDifference(const Image& a, const Image& b, const std::vector<double>& thresholds) {
    ImageDifference result;
    result.pixels = static_cast<long long>(a.width) * a.height;
    result.beyond.assign(thresholds.size(), 0);
    std::array<Accumulator, 3> channelSums;
    // One running sum over every sample in image order, as the overall mean
    // has always been added up.
    Accumulator overallSums;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const float* p = a.at(x, y);
            const float* q = b.at(x, y);
            double pixel = 0.0;
            for (int c = 0; c < 3; ++c) {
                const double d = sampleDifference(p[c], q[c]);
                channelSums[c].add(d);
                overallSums.add(d);
                noteMax(result.channels[c], d, x, y);
                pixel = d > pixel ? d : pixel;
            }
            noteMax(result.overall, pixel, x, y);
            for (std::size_t t = 0; t < thresholds.size(); ++t)
                if (pixel > thresholds[t]) ++result.beyond[t];
        }
    for (int c = 0; c < 3; ++c) summarise(result.channels[c], channelSums[c]);
    summarise(result.overall, overallSums);
    return result;
}

Image differenceImage(const Image& a, const Image& b, double scale) {
    Image difference(a.width, a.height);
    for (std::size_t i = 0; i < difference.rgb.size(); ++i)
        difference.rgb[i] = static_cast<float>(sampleDifference(a.rgb[i], b.rgb[i]) * scale);
    return difference;
}

}  // namespace vexil::host
