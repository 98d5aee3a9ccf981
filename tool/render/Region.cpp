/*
 * Turns the --region, --grid and --tile texts into one pixel rectangle inside the full image. A
 * region is parsed and held against the image directly. A tile first has its index, count and grid
 * checked against each other and the image, since gridWindow cuts the rectangle without checks of
 * its own. Both ways end in checkWindowSize, and input that fails a check becomes a UsageError.
 */
#include "tool/render/Region.h"

#include <cstdint>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/settings/Parse.h"

namespace vexil::host {

namespace {

// Digits alone, as a non-negative int.
bool readCount(const std::string& text, int& out) {
    // Testing the first character refuses a leading sign or blank before readNumber sees the text.
    return !text.empty() && text[0] >= '0' && text[0] <= '9' && readNumber(text, out);
}

// Edge k of a side cut into parts: 10 pixels in 3 parts have edges 0, 3, 6 and 10, so widths 3, 3
// and 4. The product is taken in 64 bits because side * k can exceed an int; with k at most parts
// the result is at most side.
int cut(int side, int parts, int k) {
    return static_cast<int>(static_cast<std::int64_t>(side) * k / parts);
}

void checkWindowSize(const PixelWindow& w, const std::string& what) {
    if (w.width > kMaxSide || w.height > kMaxSide)
        throw UsageError(what + " is " + std::to_string(w.width) + "x" + std::to_string(w.height) +
                         " pixels; one render paints at most " + std::to_string(kMaxSide) +
                         " a side (use a finer grid)");
}

PixelWindow parseRegion(const std::string& text, int fullWidth, int fullHeight) {
    const auto parts = splitAt(text, ',');
    int v[4];
    // The order matters: v starts unset, and the tests of v[2] and v[3] are reached only after all
    // four reads succeeded.
    if (parts.size() != 4 || !readCount(parts[0], v[0]) || !readCount(parts[1], v[1]) || !readCount(parts[2], v[2]) ||
        !readCount(parts[3], v[3]) || v[2] < 1 || v[3] < 1)
        throw UsageError("invalid --region \"" + text + "\"; expected X,Y,W,H in pixels, W and H at least 1");
    const PixelWindow w{v[0], v[1], v[2], v[3]};
    // Summed in 64 bits, as X and W may each be near the largest int. A window may end exactly at
    // the image's edge.
    if (static_cast<std::int64_t>(w.x) + w.width > fullWidth || static_cast<std::int64_t>(w.y) + w.height > fullHeight)
        throw UsageError("--region " + text + " lies outside the " + std::to_string(fullWidth) + "x" +
                         std::to_string(fullHeight) + " image");
    checkWindowSize(w, "--region " + text);
    return w;
}

// The single default column is what makes a tile given as I/N a full-width strip.
struct Grid {
    int columns = 1, rows = 1;
};

Grid parseGrid(const std::string& text) {
    const auto parts = splitAt(text, 'x');
    Grid g;
    if (parts.size() != 2 || !readCount(parts[0], g.columns) || !readCount(parts[1], g.rows) || g.columns < 1 ||
        g.rows < 1)
        throw UsageError("invalid --grid \"" + text + "\"; expected CxR, columns and rows at least 1");
    return g;
}

}  // namespace

// Needs positive columns and rows and an index below their product. Each size is the next edge
// minus this one, so neighbours meet without gap or overlap: tile 4 of a 3x2 grid over 10x10
// pixels is column 1, row 1, at 3,5 and 3x5 in size.
PixelWindow gridWindow(int fullWidth, int fullHeight, int columns, int rows, int index) {
    const int c = index % columns, r = index / columns;
    const int x = cut(fullWidth, columns, c), y = cut(fullHeight, rows, r);
    return {x, y, cut(fullWidth, columns, c + 1) - x, cut(fullHeight, rows, r + 1) - y};
}

std::optional<ChosenWindow> chooseWindow(const WindowText& text, int fullWidth, int fullHeight) {
    if (!text.given()) return std::nullopt;
    if (!text.region.empty()) {
        if (!text.grid.empty() || !text.tile.empty())
            throw UsageError("--region names its window itself; give it without --grid and --tile");
        return ChosenWindow{parseRegion(text.region, fullWidth, fullHeight), std::nullopt};
    }
    // With no region and no tile, the grid must be what was given.
    if (text.tile.empty()) throw UsageError("--grid " + text.grid + " needs --tile I: which tile to render");

    const auto parts = splitAt(text.tile, '/');
    TileNumber number;
    bool countGiven = parts.size() == 2;
    if (parts.size() > 2 || !readCount(parts[0], number.index) || (countGiven && !readCount(parts[1], number.count)) ||
        (countGiven && number.count < 1))
        throw UsageError("invalid --tile \"" + text.tile + "\"; expected I (with --grid CxR) or I/N, I from 0");
    Grid grid;
    if (!text.grid.empty()) {
        grid = parseGrid(text.grid);
        const std::int64_t cells = static_cast<std::int64_t>(grid.columns) * grid.rows;
        if (countGiven && number.count != cells)
            throw UsageError("--tile " + text.tile + " counts " + std::to_string(number.count) + " tiles but --grid " +
                             text.grid + " has " + std::to_string(cells));
        // Checked while still in 64 bits, so that the narrowing to int below loses nothing.
        if (cells > kMaxFullSide) throw UsageError("--grid " + text.grid + " has more tiles than the tool counts");
        number.count = static_cast<int>(cells);
    } else if (countGiven) {
        // 2/5 on an image 100 high is the strip from row 40 up to row 60.
        grid.rows = number.count;
    } else {
        throw UsageError("--tile " + text.tile + " needs --grid CxR, or the tile count as I/N");
    }
    // Waits until the count is settled by the grid or by I/N; it keeps the tile's row inside the
    // grid.
    if (number.index >= number.count)
        throw UsageError("--tile index " + std::to_string(number.index) + " is out of range; the grid has " +
                         std::to_string(number.count) + " tiles, 0 to " + std::to_string(number.count - 1));
    // More columns than pixels would give empty tiles: 2 pixels in 3 columns have edges 0, 0, 1
    // and 2. A width of 0 must not get through, because renderedWindow takes it to mean the whole
    // image.
    if (grid.columns > fullWidth || grid.rows > fullHeight)
        throw UsageError("a grid of " + std::to_string(grid.columns) + "x" + std::to_string(grid.rows) +
                         " tiles does not fit the " + std::to_string(fullWidth) + "x" + std::to_string(fullHeight) +
                         " image: every tile needs a pixel");
    const PixelWindow w = gridWindow(fullWidth, fullHeight, grid.columns, grid.rows, number.index);
    checkWindowSize(w, "tile " + std::to_string(number.index));
    return ChosenWindow{w, number};
}

}  // namespace vexil::host
