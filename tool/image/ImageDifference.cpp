#include "tool/image/ImageDifference.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

// The first compared pixel starts the maximum, so that it names a pixel that was compared.
void noteMax(DifferenceSummary& s, bool first, double d, int x, int y) {
    if (first || d > s.max) {
        s.max = d;
        s.maxX = x;
        s.maxY = y;
    }
}

// The pixels of an image that lie in the frame, in the frame's coordinates:
// [x0, x1) x [y0, y1).
struct Span {
    long long x0, y0, x1, y1;
    long long dx, dy;  // the frame position of the image's first pixel
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool holdsRow(long long y) const { return !empty() && y >= y0 && y < y1; }
    bool holds(long long x, long long y) const { return holdsRow(y) && x >= x0 && x < x1; }
};

Span spanOf(const PlacedImage& image) {
    const ImageWindow& w = image.place;
    Span s;
    s.dx = static_cast<long long>(w.x) - w.fullX;
    s.dy = static_cast<long long>(w.y) - w.fullY;
    s.x0 = std::max(0LL, s.dx);
    s.y0 = std::max(0LL, s.dy);
    s.x1 = std::min<long long>(w.fullWidth, s.dx + image.pixels.width);
    s.y1 = std::min<long long>(w.fullHeight, s.dy + image.pixels.height);
    return s;
}

// Calls visit(x, y, p, q) for every compared pixel, row by row and left to
// right, p and q its samples in a and b, or null where that image has none:
// the rows and columns that either image covers, skipping the gaps between
// them, so that two small windows far apart in a large frame cost their own
// pixels only.
template <class Visit>
void forEachCompared(const PlacedImage& a, const PlacedImage& b, Visit&& visit) {
    const Span sa = spanOf(a), sb = spanOf(b);
    long long top = std::numeric_limits<long long>::max(), bottom = std::numeric_limits<long long>::min();
    for (const Span* s : {&sa, &sb})
        if (!s->empty()) {
            top = std::min(top, s->y0);
            bottom = std::max(bottom, s->y1);
        }
    for (long long y = top; y < bottom; ++y) {
        // The row's runs of columns, left to right: one, or two that do not touch.
        std::pair<long long, long long> runs[2];
        int count = 0;
        if (sa.holdsRow(y)) runs[count++] = {sa.x0, sa.x1};
        if (sb.holdsRow(y)) runs[count++] = {sb.x0, sb.x1};
        if (count == 2) {
            if (runs[1].first < runs[0].first) std::swap(runs[0], runs[1]);
            if (runs[1].first <= runs[0].second) {
                runs[0].second = std::max(runs[0].second, runs[1].second);
                count = 1;
            }
        }
        for (int r = 0; r < count; ++r)
            for (long long x = runs[r].first; x < runs[r].second; ++x) {
                const float* p =
                    sa.holds(x, y) ? a.pixels.at(static_cast<int>(x - sa.dx), static_cast<int>(y - sa.dy)) : nullptr;
                const float* q =
                    sb.holds(x, y) ? b.pixels.at(static_cast<int>(x - sb.dx), static_cast<int>(y - sb.dy)) : nullptr;
                visit(static_cast<int>(x), static_cast<int>(y), p, q);
            }
    }
}

// A compared channel: its difference, or without bound where one image has no data.
double channelDifference(const float* p, const float* q, int c) {
    return p && q ? sampleDifference(p[c], q[c]) : INFINITY;
}

}  // namespace

double sampleDifference(float p, float q) {
    if (p == q) return 0.0;
    if (std::isnan(p) || std::isnan(q)) return std::isnan(p) && std::isnan(q) ? 0.0 : INFINITY;
    return std::fabs(static_cast<double>(p) - static_cast<double>(q));
}

ImageDifference measureDifference(const PlacedImage& a, const PlacedImage& b, const std::vector<double>& thresholds) {
    ImageDifference result;
    result.beyond.assign(thresholds.size(), 0);
    std::array<Accumulator, 3> channelSums;
    // One running sum over every sample in image order, as the overall mean
    // has always been added up.
    Accumulator overallSums;
    forEachCompared(a, b, [&](int x, int y, const float* p, const float* q) {
        const bool first = result.pixels == 0;
        ++result.pixels;
        double pixel = 0.0;
        for (int c = 0; c < 3; ++c) {
            const double d = channelDifference(p, q, c);
            channelSums[c].add(d);
            overallSums.add(d);
            noteMax(result.channels[c], first, d, x, y);
            pixel = d > pixel ? d : pixel;
        }
        noteMax(result.overall, first, pixel, x, y);
        for (std::size_t t = 0; t < thresholds.size(); ++t)
            if (pixel > thresholds[t]) ++result.beyond[t];
    });
    for (int c = 0; c < 3; ++c) summarise(result.channels[c], channelSums[c]);
    summarise(result.overall, overallSums);
    return result;
}

Image differenceImage(const PlacedImage& a, const PlacedImage& b, double scale) {
    Image difference(a.place.fullWidth, a.place.fullHeight);
    forEachCompared(a, b, [&](int x, int y, const float* p, const float* q) {
        float* out = difference.at(x, y);
        for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(channelDifference(p, q, c) * scale);
    });
    return difference;
}

}  // namespace vexil::host
