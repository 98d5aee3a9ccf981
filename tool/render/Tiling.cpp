/*
 * Proves that windows tile an image by cutting it along every window edge and giving each
 * resulting cell one owner. checkTiling first refuses windows that leave the image, then marks
 * cells window by window, where a cell already owned is an overlap, and last looks for cells
 * without an owner. The later steps rely on the first: they add positions and sizes as plain int
 * and look edges up as cuts.
 */
#include "tool/render/Tiling.h"

#include <algorithm>
#include <cstdint>

#include "tool/base/Errors.h"

namespace vexil::host {

namespace {

std::string describe(const PixelWindow& w) {
    return std::to_string(w.x) + "," + std::to_string(w.y) + "," + std::to_string(w.width) + "," +
           std::to_string(w.height);
}

// The sorted, distinct cuts along one axis, the image's own two edges included. Windows 0 to 60
// and 60 to 100 of a side of 100 give 0, 60, 100: two cells. Duplicates must go, or cells of zero
// width would appear that no window covers.
std::vector<int> edges(int side, const std::vector<PixelWindow>& windows, bool across) {
    std::vector<int> cuts = {0, side};
    for (const PixelWindow& w : windows) {
        cuts.push_back(across ? w.x : w.y);
        cuts.push_back(across ? w.x + w.width : w.y + w.height);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// Finds the exact position only because each value looked up is itself one of the cuts.
int indexOf(const std::vector<int>& cuts, int value) {
    return static_cast<int>(std::lower_bound(cuts.begin(), cuts.end(), value) - cuts.begin());
}

}  // namespace

void checkTiling(int fullWidth, int fullHeight, const std::vector<PixelWindow>& windows,
                 const std::vector<std::string>& names) {
    for (std::size_t k = 0; k < windows.size(); ++k) {
        const PixelWindow& w = windows[k];
        // The sums are widened to 64 bits so that a huge position plus size cannot overflow and
        // pass. Once this holds, x + width and y + height fit in an int.
        if (w.x < 0 || w.y < 0 || w.width < 1 || w.height < 1 || static_cast<std::int64_t>(w.x) + w.width > fullWidth ||
            static_cast<std::int64_t>(w.y) + w.height > fullHeight)
            throw UsageError("tile " + names[k] + " (pixels " + describe(w) + ") lies outside the " +
                             std::to_string(fullWidth) + "x" + std::to_string(fullHeight) + " image");
    }
    // The windows' edges cut the image into cells that each window covers
    // whole or not at all: an owner per cell finds every overlap and hole,
    // in as many steps as there are cells.
    const std::vector<int> xs = edges(fullWidth, windows, true), ys = edges(fullHeight, windows, false);
    const std::size_t columns = xs.size() - 1, rows = ys.size() - 1;
    // Multiplied as doubles, so the product cannot wrap before it is compared. A regular 10 x 10
    // grid has 100 cells, but windows whose edges all differ add up to two cuts each per axis, and
    // the owner table takes four bytes a cell.
    if (static_cast<double>(columns) * static_cast<double>(rows) > 2e8)
        throw UsageError("the tiles' edges do not line up well enough to be checked (" + std::to_string(columns) + " x " +
                         std::to_string(rows) + " cells); expected the tiles of one grid");
    std::vector<std::int32_t> owner(columns * rows, -1);
    for (std::size_t k = 0; k < windows.size(); ++k) {
        const PixelWindow& w = windows[k];
        const int c0 = indexOf(xs, w.x), c1 = indexOf(xs, w.x + w.width);
        const int r0 = indexOf(ys, w.y), r1 = indexOf(ys, w.y + w.height);
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c) {
                std::int32_t& cell = owner[static_cast<std::size_t>(r) * columns + c];
                if (cell >= 0) {
                    const PixelWindow& o = windows[static_cast<std::size_t>(cell)];
                    // The two windows share this cell, so their intersection is never empty.
                    // Windows 0 to 60 and 50 to 110 across meet at x 50 with width 10.
                    const int x0 = std::max(w.x, o.x), y0 = std::max(w.y, o.y);
                    const int x1 = std::min(w.x + w.width, o.x + o.width), y1 = std::min(w.y + w.height, o.y + o.height);
                    throw UsageError("tiles " + names[static_cast<std::size_t>(cell)] + " and " + names[k] +
                                     " overlap at pixels " + describe({x0, y0, x1 - x0, y1 - y0}));
                }
                cell = static_cast<std::int32_t>(k);
            }
    }
    // Goes row by row from the top left, so the hole reported is the topmost, and the leftmost in
    // its row of cells.
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c)
            if (owner[r * columns + c] < 0) {
                // Widen the hole along its row for a more useful rectangle.
                std::size_t end = c;
                while (end < columns && owner[r * columns + end] < 0) ++end;
                // end is one past the last empty cell; xs has one entry more than there are
                // columns, so xs[end] exists even at the right edge. The height is that of one row
                // of cells, so a larger hole is named only in part.
                const PixelWindow hole{xs[c], ys[r], xs[end] - xs[c], ys[r + 1] - ys[r]};
                throw UsageError("no tile covers pixels " + describe(hole) + " of the " + std::to_string(fullWidth) +
                                 "x" + std::to_string(fullHeight) + " image: a tile is missing");
            }
}

}  // namespace vexil::host
