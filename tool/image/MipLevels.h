// The levels of a mip-mapped OpenEXR file, as the tool makes and reads them.
// Sizes round down as OpenEXR's ROUND_DOWN has them: a level of w x h is
// followed by one of max(1, floor(w/2)) x max(1, floor(h/2)), down to 1 x 1.
// Each pixel of a level is the mean of the box of pixels of the level above
// (as the file stores them) that it covers: 2 x 2, except that the last
// column (row) of an odd side falls into the last output pixel, whose box is
// then 3 wide (tall), and that a side of 1 stays 1. The mean is worked out in
// double (each source row's samples summed left to right, the rows' sums top
// to bottom, divided by the box's pixel count) and rounded once to the file's
// type: to the nearest float, or the nearest half (ties to even), never
// through a float first. Level 0 is the image itself.
#ifndef VEXIL_TOOL_IMAGE_MIP_LEVELS_H
#define VEXIL_TOOL_IMAGE_MIP_LEVELS_H

#include <functional>
#include <string>
#include <vector>

#include "tool/image/ImageFile.h"

namespace vexil::host {

// What a mip-mapped file says of its levels (the text of its "mipmapFilter"
// attribute).
extern const char* const kMipmapFilterKey;
extern const char* const kMipmapFilterText;

// The number of levels of a w x h image, ROUND_DOWN: floor(log2(max(w, h))) + 1.
int mipLevelCount(int width, int height);

// d rounded once to the nearest half (ties to even), as a float.
float roundToHalf(double d);

// Makes every level below the first from the rows of level 0, a row at a
// time from the top, holding one row of sums per level: finished rows are
// handed to emit(level, y, rgb), rgb being that level's width of RGB triples
// as the file's type stores them (widened to floats).
class MipChain {
public:
    using Emit = std::function<void(int level, int y, const float* rgb)>;
    MipChain(int width, int height, ExrPixelType type, Emit emit);
    // The next row of level 0, its samples as the file stores them.
    void add(const float* rgb) { feed(1, next_++, rgb); }

private:
    struct Level {
        int width, height;        // this level's
        int above, aboveHeight;   // the level above's width and height
        std::vector<double> sums; // the output row being summed
        std::vector<float> row;   // the output row finished
    };
    void feed(int level, int y, const float* rgb);

    ExrPixelType type_;
    Emit emit_;
    std::vector<Level> levels_;  // [0] unused: level 0 is the input
    int next_ = 0;
};

// Every level of an OpenEXR file, level 0 first: one level for a file of one
// level, whether in scan lines or tiles. A RuntimeError naming path when it
// cannot be read.
std::vector<Image> readExrLevels(const std::string& path);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_MIP_LEVELS_H
