// vexil stitch: the tiles of one render into the full image, OpenEXR tiles
// (their values) or PNG tiles (their codes, kept as they are). Everything the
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
#include <type_traits>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/base/MessageText.h"
#include "tool/image/ExrBands.h"
#include "tool/image/ExrRows.h"
#include "tool/image/ImageFile.h"
#include "tool/image/ImageHeader.h"
#include "tool/image/PngBandReader.h"
#include "tool/image/PngRows.h"
#include "tool/image/SameFile.h"
#include "tool/image/TemporaryFile.h"
#include "tool/render/Record.h"
#include "tool/render/Tiling.h"
#include "tool/settings/Parse.h"

namespace vexil::host {

namespace {

// Rows of the full width held at once: about this many bytes of them.
constexpr std::size_t kBandBytes = 64u << 20;

struct Tile {
    std::string path;
    PixelWindow window;  // where its pixels lie
    Record record;
    ImageFormat format = ImageFormat::Exr;
    // How its header stores the pixels, as a record's pixels text begins:
    // "float", "half", "8-bit sRGB", "16-bit linear", ...
    std::string stored;
    PngEncoding png;  // of a PNG tile: its depth and transfer
    // Open while the bands cross it: OpenEXR tiles' floats, PNG tiles' codes.
    std::optional<ExrBandReader> exrRows;
    std::optional<PngBandReader> pngRows;

    const PixelsDigest& digest() const { return exrRows ? exrRows->digest() : pngRows->digest(); }
    void close() {
        if (exrRows) exrRows->close();
        if (pngRows) pngRows->close();
    }
};

struct Full {
    int width = 0, height = 0;
};

std::string windowText(const PixelWindow& w) {
    return std::to_string(w.x) + "," + std::to_string(w.y) + "," + std::to_string(w.width) + "," +
           std::to_string(w.height);
}

std::string formatName(ImageFormat format) { return format == ImageFormat::Png ? "a PNG" : "an OpenEXR file"; }

// An OpenEXR tile's storage and place: its data window in a display window
// at the origin, which is the full image.
void readExrTile(Tile& tile, const ImageHeader& header, Full& full) {
    const std::string& path = tile.path;
    const char* channels[] = {"R", "G", "B"};
    for (int k = 0; k < 3; ++k)
        if (header.exr.rgb[k] == ExrChannelType::None)
            throw RuntimeError("cannot stitch " + path + ": it has no " + channels[k] + " channel");
    if (!header.exr.oneType() || (header.exr.rgb[0] != ExrChannelType::Float && header.exr.rgb[0] != ExrChannelType::Half))
        throw UsageError("cannot stitch " + path + ": its R, G and B are not all 32-bit floats or all halves");
    const ImageWindow& place = *header.window;
    if (place.fullX != 0 || place.fullY != 0)
        throw UsageError("cannot stitch " + path + ": its display window does not start at 0,0");
    tile.stored = header.exr.rgb[0] == ExrChannelType::Half ? "half" : "float";
    tile.window = {place.x, place.y, header.width, header.height};
    full = {place.fullWidth, place.fullHeight};
    tile.exrRows.emplace(path);
}

// A PNG tile's storage, as vexil render writes it (RGB of 8 or 16 bits, not
// interlaced, sRGB, linear data or a display's codes), and its place: its
// oFFs chunk in the full image that its record sizes. A PNG without oFFs is
// a whole image at the origin; a tile without one cannot say where its
// pixels lie.
void readPngTile(Tile& tile, const ImageHeader& header, Full& full) {
    const std::string& path = tile.path;
    const PngStorage& png = header.png;
    if (png.colourType != PngColourType::Rgb || png.interlaced || (png.bitDepth != 8 && png.bitDepth != 16))
        throw UsageError("cannot stitch " + path +
                         ": it is not an RGB PNG of 8 or 16 bits, not interlaced, as vexil render writes them");
    tile.png.depth = png.bitDepth;
    if (png.gamma == 1.0 && !png.srgb)
        tile.png.linear = true;
    else if (!png.gamma && !png.srgb)
        tile.png.displayCodes = true;
    else if (!png.srgb)
        throw UsageError("cannot stitch " + path + ": its gAMA of " + std::to_string(*png.gamma) +
                         " is a transfer vexil render does not write");
    tile.stored = pixelsText(ImageFormat::Png, tile.png, {});
    parseSize(tile.record.view.size, full.width, full.height, kMaxFullSide);  // read by recordFrom already
    if (header.window) {
        tile.window = {header.window->x, header.window->y, header.width, header.height};
    } else if (!tile.record.window) {
        tile.window = {0, 0, header.width, header.height};
    } else {
        throw UsageError("cannot stitch " + path +
                         ": it carries no oFFs chunk, so its pixels do not say where they lie (an older vexil wrote "
                         "it); render the tile again");
    }
    tile.pngRows.emplace(path, tile.window.x, tile.window.y, header.width, header.height, png.bitDepth);
}

Tile readTileHeader(const std::string& path, std::optional<Full>& full) {
    const ImageHeader header = readImageHeader(path, PngTexts::BeforePixels);
    Tile tile;
    tile.path = path;
    tile.format = header.format;
    const bool hasRecord = std::any_of(header.texts.begin(), header.texts.end(),
                                       [](const auto& text) { return text.first.starts_with("vexil:"); });
    // An OpenEXR file's own faults come first, as they always have.
    Full size;
    if (header.format == ImageFormat::Exr) readExrTile(tile, header, size);
    if (hasRecord) tile.record = recordFrom(header.texts, path);
    if (tile.record.digest.empty() || tile.record.isSweep())
        throw UsageError("cannot stitch " + path +
                         ": it carries no render record; tiles come from vexil render with --grid and --tile, or --region");
    checkIntact(tile.record, path);
    if (header.format == ImageFormat::Png) readPngTile(tile, header, size);
    // The record's storage must be the header's: the digest is of it.
    if (pixelsType(tile.record.pixels) != tile.stored)
        throw RuntimeError("cannot stitch " + path + ": its record says its pixels are stored as " + tile.record.pixels +
                           ", its header stores them as " + tile.stored);
    // Lossy tiles hold pixels near the render's: a stitched image records the
    // render's own pixels, compressed afterwards if asked.
    if (lossyPixels(tile.record.pixels))
        throw UsageError("cannot stitch " + path + ": its pixels are stored as " + tile.record.pixels +
                         ", a lossy compression; render the tiles with a lossless one and give the stitch "
                         "--compression");
    // The record's window must be where the pixels are.
    const PixelWindow recorded = tile.record.window.value_or(PixelWindow{0, 0, size.width, size.height});
    if (windowText(recorded) != windowText(tile.window))
        throw RuntimeError("cannot stitch " + path + ": its record places it at " + windowText(recorded) +
                           ", its pixels lie at " + windowText(tile.window));
    if (!full) full = size;
    if (size.width != full->width || size.height != full->height)
        throw UsageError("tile " + path + " is of a " + std::to_string(size.width) + "x" + std::to_string(size.height) +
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
        // One storage for all: the stitch passes a PNG's codes on as they
        // are, and an OpenEXR file's values.
        if (tile.format != first.format)
            throw UsageError("tile " + tile.path + " is " + formatName(tile.format) + " of " + tile.stored + ", " +
                             first.path + " " + formatName(first.format) + " of " + first.stored +
                             "; render every tile to .png or every tile to .exr");
        if (tile.stored != first.stored)
            throw UsageError("tile " + tile.path + " stores its pixels as " + tile.record.pixels + ", " + first.path +
                             " as " + first.record.pixels + "; render every tile with the same " +
                             (tile.format == ImageFormat::Png ? "--depth and --linear" : "-d"));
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

// Fills rows y0 to y1 of the band (rowSamples samples a row: floats of
// OpenEXR tiles, bytes of PNG tiles' codes) from the tiles that cross them,
// opening each tile at its first row and, after its last, checking its
// pixels against its record and closing it.
template <class Sample>
void readBand(std::vector<Tile>& tiles, std::vector<Sample>& band, std::size_t rowSamples, int y0, int y1) {
    for (Tile& tile : tiles) {
        const int top = std::max(y0, tile.window.y), bottom = std::min(y1, tile.window.y + tile.window.height);
        if (top >= bottom) continue;
        Sample* rows = band.data() + static_cast<std::size_t>(top - y0) * rowSamples;
        if constexpr (std::is_same_v<Sample, float>)
            tile.exrRows->read(top, bottom, rows, static_cast<int>(rowSamples / 3));
        else
            tile.pngRows->read(top, bottom, rows, rowSamples);
        if (bottom != tile.window.y + tile.window.height) continue;
        if (!tile.record.pixelsDigest.empty() && tile.digest().text() != tile.record.pixelsDigest)
            throw RuntimeError("cannot stitch " + tile.path +
                               ": its pixels are not those its record names (the file was damaged or its pixels "
                               "replaced after it was written); render the tile again");
        tile.close();
    }
}

// Rows of the full image a band holds, of rowBytes bytes each.
int bandRows(std::size_t rowBytes, int height) {
    return static_cast<int>(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, static_cast<std::size_t>(height)));
}

// The full image's rows from the tiles, band by band, each row handed to
// writeRow: rowLength samples of the tiles' kind.
template <typename Sample, typename WriteRow>
void writeBands(std::vector<Tile>& tiles, std::size_t rowLength, int height, WriteRow writeRow) {
    const int rows = bandRows(rowLength * sizeof(Sample), height);
    std::vector<Sample> band(rowLength * static_cast<std::size_t>(rows));
    for (int y0 = 0; y0 < height; y0 += rows) {
        const int y1 = std::min(height, y0 + rows);
        readBand(tiles, band, rowLength, y0, y1);
        for (int y = y0; y < y1; ++y) writeRow(band.data() + static_cast<std::size_t>(y - y0) * rowLength);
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
    const Tile& first = tiles.front();
    const bool pngTiles = first.format == ImageFormat::Png;
    // PNG tiles hold a transfer's codes of 8 or 16 bits, the render's values
    // rounded: their stitch is the PNG of those codes, as they are.
    if (pngTiles && format == ImageFormat::Exr)
        throw UsageError("the tiles are PNGs of " + first.stored +
                         " codes, not the render's values; stitch them to .png, or render the tiles as .exr for an "
                         "OpenEXR image");
    if (pngTiles && request.pngGiven &&
        (request.png.depth != first.png.depth || request.png.linear != first.png.linear))
        throw UsageError("the tiles store " + first.stored +
                         " codes, which their stitch keeps as they are; leave out --depth and --linear, or give "
                         "the tiles' own");
    // Converted values (render --colorspace, one conversion for all: it is in
    // the digest) are stored as they are, in an OpenEXR file that states no
    // primaries; whether a PNG could hold them, only the config tells. PNG
    // tiles hold them already, in the codes their render chose.
    const std::string& conversion = first.record.colorspace;
    if (format == ImageFormat::Png && !pngTiles && !conversion.empty())
        throw UsageError("the tiles hold values converted " + quotedText(conversion) +
                         " by OpenColorIO; stitch them to .exr");
    ExrEncoding stored = request.exr;
    if (!conversion.empty()) stored.chromaticities.reset();
    if (format == ImageFormat::Png && (full->width > kMaxSide || full->height > kMaxSide))
        throw UsageError("a PNG holds at most " + std::to_string(kMaxSide) + " pixels a side; this image is " +
                         std::to_string(full->width) + "x" + std::to_string(full->height) +
                         (pngTiles ? ": render the tiles as .exr" : ": stitch it to .exr"));
    // Row by row, tiles in the order the bands meet them.
    std::stable_sort(tiles.begin(), tiles.end(), [](const Tile& a, const Tile& b) { return a.window.y < b.window.y; });

    const std::size_t rowSamples = static_cast<std::size_t>(full->width) * 3;
    // OpenEXR compresses and decompresses the blocks of a band on these
    // threads; each keeps a few blocks of every open file in memory.
    useFileThreads(request.threads);

    TemporaryFile file(request.output);
    if (pngTiles) {
        // The tiles' codes, row by row, into a PNG of their encoding.
        const RecordLabels labels = outputLabels(first, pixelsText(ImageFormat::Png, first.png, {}));
        PngRows png(file.descriptor(), request.output, full->width, full->height, first.png, labels.texts,
                    labels.pixelsDigestKey);
        const std::size_t rowBytes = rowSamples * static_cast<std::size_t>(first.png.depth / 8);
        writeBands<std::uint8_t>(tiles, rowBytes, full->height, [&](const std::uint8_t* row) { png.writeStored(row); });
        png.finish();
    } else if (format == ImageFormat::Exr) {
        const int rows = bandRows(rowSamples * sizeof(float), full->height);
        std::vector<float> band(rowSamples * static_cast<std::size_t>(rows));
        try {
            const RecordLabels labels = outputLabels(first, pixelsText(ImageFormat::Exr, {}, stored));
            ExrRows out(file.descriptor(), request.output, full->width, full->height, stored, labels.texts,
                        std::nullopt, labels.pixelsDigestKey);
            for (int y0 = 0; y0 < full->height; y0 += rows) {
                const int y1 = std::min(full->height, y0 + rows);
                readBand(tiles, band, rowSamples, y0, y1);
                out.write(band.data(), y1 - y0);
            }
            out.finish();
        } catch (const std::bad_alloc& error) {
            // OpenEXR's blocks in flight that find no memory: a write that failed.
            throw RuntimeError("cannot write " + request.output + ": " + error.what());
        }
    } else {
        const RecordLabels labels = outputLabels(first, pixelsText(ImageFormat::Png, request.png, {}));
        PngRows png(file.descriptor(), request.output, full->width, full->height, request.png, labels.texts,
                    labels.pixelsDigestKey);
        writeBands<float>(tiles, rowSamples, full->height, [&](const float* row) { png.write(row); });
        png.finish();
    }
    file.commit();
    if (!request.quiet)
        std::printf("wrote %s (%dx%d from %zu tiles)\n", request.output.c_str(), full->width, full->height,
                    tiles.size());
    return 0;
}

}  // namespace vexil::host
