/*
 * Builds the smaller mip levels while the rows of the full image stream past. Each row given to
 * add enters feed at level 1, which sums it into the output row it belongs to; once that box of
 * rows is complete, the mean is rounded, emitted and fed to the next level. Rows must therefore
 * arrive in order from the top, without gaps.
 */
#include "tool/image/MipLevels.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vexil::host {

const char* const kMipmapFilterKey = "mipmapFilter";
const char* const kMipmapFilterText =
    "box: each pixel the mean of the 2x2 pixels above it (3 wide or tall at the last column or row of an odd side), "
    "summed in double and rounded once to the file's type; levels ROUND_DOWN";

int mipLevelCount(int width, int height) {
    // A 5 x 3 image counts sides 5, 2, 1, so three levels.
    int side = std::max(width, height), levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

float roundToHalf(double d) {
    // Rounded to odd into a float first: with its 13 bits beyond a half's,
    // the nearest half of that float is the nearest half of d itself.
    float f = static_cast<float>(d);
    if (std::isfinite(f) && static_cast<double>(f) != d) {
        // Step back to the float just below d in magnitude; if its last bit is even, the next one
        // outwards is the odd neighbour. For d = 1 + 2^-11 + 2^-40, the plain float 1 + 2^-11
        // would tie down to 1, but the odd one correctly gives 1 + 2^-10.
        if (std::fabs(static_cast<double>(f)) > std::fabs(d)) f = std::nextafter(f, 0.0f);
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        if ((bits & 1u) == 0)
            f = std::nextafter(f, std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(d)));
    }
    return static_cast<float>(Imath::half(f));
}

namespace {

// The first and one past the last source index of output index i, of a side
// of n above and out below.
void boxOf(int i, int n, int out, int& first, int& end) {
    if (n == 1) {
        first = 0;
        end = 1;
        return;
    }
    // A side of 5 above 2 gives the boxes 0-1 and 2-4.
    first = 2 * i;
    end = i == out - 1 ? n : 2 * i + 2;
}

}  // namespace

MipChain::MipChain(int width, int height, ExrPixelType type, Emit emit) : type_(type), emit_(std::move(emit)) {
    // An entry for level 0 keeps index and level number equal.
    levels_.push_back({width, height, 0, 0, {}, {}});
    while (width > 1 || height > 1) {
        const int w = std::max(1, width / 2), h = std::max(1, height / 2);
        levels_.push_back({w, h, width, height, std::vector<double>(static_cast<std::size_t>(w) * 3),
                           std::vector<float>(static_cast<std::size_t>(w) * 3)});
        width = w;
        height = h;
    }
}

void MipChain::feed(int level, int y, const float* rgb) {
    if (level >= static_cast<int>(levels_.size())) return;
    Level& l = levels_[level];
    // The clamp sends the extra row of an odd height to the last output row: row 4 of 5 goes to 1,
    // not 2.
    const int row = l.aboveHeight > 1 ? std::min(y / 2, l.height - 1) : 0;
    int rowFirst, rowEnd;
    boxOf(row, l.aboveHeight, l.height, rowFirst, rowEnd);
    if (y == rowFirst) std::fill(l.sums.begin(), l.sums.end(), 0.0);
    for (int i = 0; i < l.width; ++i) {
        int first, end;
        boxOf(i, l.above, l.width, first, end);
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int x = first; x < end; ++x) sum += static_cast<double>(rgb[static_cast<std::size_t>(x) * 3 + c]);
            l.sums[static_cast<std::size_t>(i) * 3 + c] += sum;
        }
    }
    if (y != rowEnd - 1) return;
    for (int i = 0; i < l.width; ++i) {
        int first, end;
        boxOf(i, l.above, l.width, first, end);
        const double count = static_cast<double>(end - first) * (rowEnd - rowFirst);
        for (int c = 0; c < 3; ++c) {
            const std::size_t k = static_cast<std::size_t>(i) * 3 + c;
            const double mean = l.sums[k] / count;
            l.row[k] = type_ == ExrPixelType::Half ? roundToHalf(mean) : static_cast<float>(mean);
        }
    }
    emit_(level, row, l.row.data());
    // The next level averages the rounded values, as stored in the file. The recursion ends past
    // the last level.
    feed(level + 1, row, l.row.data());
}

}  // namespace vexil::host
