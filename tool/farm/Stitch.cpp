// vexil stitch: the tiles of one render into the full image. Everything the
// headers say is checked before a pixel is read; then the image is written
// in bands of rows, each band read from the tiles it crosses, so the full
// image is never held in memory. Each tile's pixels are checked against the
// digest its record names as they pass, and the output's own digest is put
// in place after its last row: a damaged tile fails the stitch, which then
// leaves nothing behind.
#include "tool/farm/Stitch.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <new>
#include <optional>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/base/MessageText.h"
#include "tool/image/ExrBands.h"
#include "tool/image/ExrRows.h"
#include "tool/image/ImageFile.h"
#include "tool/image/ImageHeader.h"
#include "tool/image/PngRows.h"
#include "tool/image/SameFile.h"
#include "tool/image/TemporaryFile.h"
#include "tool/render/Record.h"
#include "tool/render/Tiling.h"

namespace vexil::host {

namespace {

// Rows of the full width held at once: about this many bytes of them.
constexpr std::size_t kBandBytes = 64u << 20;

struct Tile {
    std::string path;
    PixelWindow window;  // where its pixels lie
    Record record;
    ExrBandReader rows;  // open while the bands cross it
};

struct Full {
    int width = 0, height = 0;
};

std::string windowText(const PixelWindow& w) {
    return std::to_string(w.x) + "," + std::to_string(w.y) + "," + std::to_string(w.width) + "," +
           std::to_string(w.height);
}

Tile readTileHeader(const std::string& path, std::optional<Full>& full) {
    if (formatOf(path) != ImageFormat::Exr)
        throw UsageError("cannot stitch " + path + ": stitch reads OpenEXR tiles; render the tiles as .exr");
    const ImageHeader header = readImageHeader(path, PngTexts::BeforePixels);
    const char* channels[] = {"R", "G", "B"};
    for (int k = 0; k < 3; ++k)
        if (header.exr.rgb[k] == ExrChannelType::None)
            throw RuntimeError("cannot stitch " + path + ": it has no " + channels[k] + " channel");
    if (!header.exr.oneType() || (header.exr.rgb[0] != ExrChannelType::Float && header.exr.rgb[0] != ExrChannelType::Half))
        throw UsageError("cannot stitch " + path + ": its R, G and B are not all 32-bit floats or all halves");
    const ImageWindow& place = *header.window;
    if (place.fullX != 0 || place.fullY != 0)
        throw UsageError("cannot stitch " + path + ": its display window does not start at 0,0");
    Tile tile{path, {place.x, place.y, header.width, header.height}, {}, ExrBandReader(path)};
    const bool hasRecord = std::any_of(header.texts.begin(), header.texts.end(),
                                       [](const auto& text) { return text.first.starts_with("vexil:"); });
    if (hasRecord) tile.record = recordFrom(header.texts, path);
    if (tile.record.digest.empty() || tile.record.isSweep())
        throw UsageError("cannot stitch " + path +
                         ": it carries no render record; tiles come from vexil render with --grid and --tile, or --region");
    checkIntact(tile.record, path);
    // The record's storage must be the header's: the digest is of it.
    const std::string stored = header.exr.rgb[0] == ExrChannelType::Half ? "half" : "float";
    if (pixelsType(tile.record.pixels) != stored)
        throw RuntimeError("cannot stitch " + path + ": its record says its pixels are stored as " + tile.record.pixels +
                           ", its header stores them as " + stored);
    // Lossy tiles hold pixels near the render's: a stitched image records the
    // render's own pixels, compressed afterwards if asked.
    if (lossyPixels(tile.record.pixels))
        throw UsageError("cannot stitch " + path + ": its pixels are stored as " + tile.record.pixels +
                         ", a lossy compression; render the tiles with a lossless one and give the stitch "
                         "--compression");
    // The record's window must be where the pixels are.
    const PixelWindow recorded = tile.record.window.value_or(PixelWindow{0, 0, place.fullWidth, place.fullHeight});
    if (windowText(recorded) != windowText(tile.window))
        throw RuntimeError("cannot stitch " + path + ": its record places it at " + windowText(recorded) +
                           ", its pixels lie at " + windowText(tile.window));
    const int width = place.fullWidth, height = place.fullHeight;
    if (!full) full = Full{width, height};
    if (width != full->width || height != full->height)
        throw UsageError("tile " + path + " is of a " + std::to_string(width) + "x" + std::to_string(height) +
                         " image, the first tile of a " + std::to_string(full->width) + "x" +
                         std::to_string(full->height) + " one");
    return tile;
}

// Every tile of the same render and frame as the first, and all of them covering the image once.
void checkTiles(const std::vector<Tile>& tiles, const Full& full) {
    const Tile& first = tiles.front();
    for (const Tile& tile : tiles) {
        if (tile.record.digest != first.record.digest)
            throw UsageError("tile " + tile.path + " is of another render than " + first.path + ": " +
                             firstDifference(tile.record, first.record));
        if (pixelsType(tile.record.pixels) != pixelsType(first.record.pixels))
            throw UsageError("tile " + tile.path + " stores its pixels as " + tile.record.pixels + ", " + first.path +
                             " as " + first.record.pixels + "; render every tile with the same -d");
        if (tile.record.frame != first.record.frame) {
            const auto frameText = [](const Record& r) { return r.frame ? std::to_string(*r.frame) : "(none)"; };
            throw UsageError("tile " + tile.path + " is frame " + frameText(tile.record) + ", " + first.path +
                             " frame " + frameText(first.record));
        }
    }
    std::vector<PixelWindow> windows;
    std::vector<std::string> names;
    for (const Tile& tile : tiles) {
        windows.push_back(tile.window);
        names.push_back(tile.path);
    }
    checkTiling(full.width, full.height, windows, names);
}

// The full image's record: the tiles' own settings, of all of the image,
// stored as pixels says; its pixels' digest is the writer's.
RecordLabels outputLabels(const Tile& first, const std::string& pixels) {
    Record record = first.record;
    record.tool = toolVersion();
    record.window.reset();
    record.pixelsDigest.clear();
    return labelsOf(record, pixels);
}

// Fills rows y0 to y1 of the band from the tiles that cross them, opening each
// tile at its first row and, after its last, checking its pixels against its
// record and closing it.
void readBand(std::vector<Tile>& tiles, std::vector<float>& band, int width, int y0, int y1) {
    for (Tile& tile : tiles) {
        const int top = std::max(y0, tile.window.y), bottom = std::min(y1, tile.window.y + tile.window.height);
        if (top >= bottom) continue;
        tile.rows.read(top, bottom, band.data() + static_cast<std::size_t>(top - y0) * width * 3, width);
        if (bottom != tile.window.y + tile.window.height) continue;
        if (!tile.record.pixelsDigest.empty() && tile.rows.digest().text() != tile.record.pixelsDigest)
            throw RuntimeError("cannot stitch " + tile.path +
                               ": its pixels are not those its record names (the file was damaged or its pixels "
                               "replaced after it was written); render the tile again");
        tile.rows.close();
    }
}

}  // namespace

int runStitch(const StitchRequest& request) {
    const ImageFormat format = formatOf(request.output);
    checkPngEncoding(request.png, request.output);
    checkExrEncoding(request.exr, request.output);
    checkOutputIsNoInput("stitch", request.output, request.tiles);
    std::optional<Full> full;
    std::vector<Tile> tiles;
    for (const std::string& path : request.tiles) tiles.push_back(readTileHeader(path, full));
    checkTiles(tiles, *full);
    for (const Tile& tile : tiles)
        if (tile.record.pixelsDigest.empty())
            std::cerr << "vexil: warning: " << tile.path
                      << " records no digest of its pixels (an older vexil wrote it); they are stitched unchecked\n";
    // Converted values (render --colorspace, one conversion for all: it is in
    // the digest) are stored as they are, in an OpenEXR file that states no
    // primaries; whether a PNG could hold them, only the config tells.
    const std::string& conversion = tiles.front().record.colorspace;
    if (format == ImageFormat::Png && !conversion.empty())
        throw UsageError("the tiles hold values converted " + quotedText(conversion) +
                         " by OpenColorIO; stitch them to .exr");
    ExrEncoding stored = request.exr;
    if (!conversion.empty()) stored.chromaticities.reset();
    if (format == ImageFormat::Png && (full->width > kMaxSide || full->height > kMaxSide))
        throw UsageError("a PNG holds at most " + std::to_string(kMaxSide) + " pixels a side; this image is " +
                         std::to_string(full->width) + "x" + std::to_string(full->height) + ": stitch it to .exr");
    // Row by row, tiles in the order the bands meet them.
    std::stable_sort(tiles.begin(), tiles.end(), [](const Tile& a, const Tile& b) { return a.window.y < b.window.y; });

    const std::size_t rowBytes = static_cast<std::size_t>(full->width) * 3 * sizeof(float);
    const int bandRows = static_cast<int>(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, full->height));
    std::vector<float> band(static_cast<std::size_t>(full->width) * bandRows * 3);
    // OpenEXR compresses and decompresses the blocks of a band on these
    // threads; each keeps a few blocks of every open file in memory.
    useFileThreads(request.threads);

    TemporaryFile file(request.output);
    if (format == ImageFormat::Exr) {
        try {
            const RecordLabels labels = outputLabels(tiles.front(), pixelsText(ImageFormat::Exr, {}, stored));
            ExrRows out(file.descriptor(), request.output, full->width, full->height, stored, labels.texts,
                        std::nullopt, labels.pixelsDigestKey);
            for (int y0 = 0; y0 < full->height; y0 += bandRows) {
                const int y1 = std::min(full->height, y0 + bandRows);
                readBand(tiles, band, full->width, y0, y1);
                out.write(band.data(), y1 - y0);
            }
            out.finish();
        } catch (const std::bad_alloc& error) {
            // OpenEXR's blocks in flight that find no memory: a write that failed.
            throw RuntimeError("cannot write " + request.output + ": " + error.what());
        }
    } else {
        const RecordLabels labels = outputLabels(tiles.front(), pixelsText(ImageFormat::Png, request.png, {}));
        PngRows png(file.descriptor(), request.output, full->width, full->height, request.png, labels.texts,
                    labels.pixelsDigestKey);
        for (int y0 = 0; y0 < full->height; y0 += bandRows) {
            const int y1 = std::min(full->height, y0 + bandRows);
            readBand(tiles, band, full->width, y0, y1);
            for (int y = y0; y < y1; ++y) png.write(band.data() + static_cast<std::size_t>(y - y0) * full->width * 3);
        }
        png.finish();
    }
    file.commit();
    if (!request.quiet)
        std::printf("wrote %s (%dx%d from %zu tiles)\n", request.output.c_str(), full->width, full->height,
                    tiles.size());
    return 0;
}

}  // namespace vexil::host
