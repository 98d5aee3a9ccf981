// Which window of the full image a render paints: a pixel rectangle given
// outright (--region), or one tile of a regular grid (--grid, --tile), so
// that a farm can hand each task its part and stitch the parts afterwards.
#ifndef VEXIL_TOOL_RENDER_REGION_H
#define VEXIL_TOOL_RENDER_REGION_H

#include <optional>
#include <string>

#include "tool/render/Render.h"

namespace vexil::host {

// The options as given; an empty text was not given.
struct WindowText {
    std::string region;  // "X,Y,W,H"
    std::string grid;    // "CxR"
    std::string tile;    // "I", or "I/N": the I-th of N (with no grid, N horizontal strips)

    bool given() const { return !region.empty() || !grid.empty() || !tile.empty(); }
};

// A tile's place in its grid: the index from 0, row by row, and the count.
struct TileNumber {
    int index = 0;
    int count = 1;
};

// The window those options name in a fullWidth x fullHeight image, and the
// tile's number when it is one of a grid; nullopt when none is given. A
// UsageError names what is wrong: a window outside the image or larger than
// 16384 a side, an index out of range, a grid finer than the image, a tile
// count that disagrees with the grid.
struct ChosenWindow {
    PixelWindow window;
    std::optional<TileNumber> tile;
};
std::optional<ChosenWindow> chooseWindow(const WindowText& text, int fullWidth, int fullHeight);

// Tile index of a columns x rows grid over the image, row by row from the top
// left: the sides are cut at floor(k * side / parts), so the remainder is
// spread one pixel at a time and the tiles cover the image exactly once.
PixelWindow gridWindow(int fullWidth, int fullHeight, int columns, int rows, int index);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_REGION_H
