// vexil stitch: the tiles of one render into the full image. Everything is
// checked from the tiles' headers before a pixel is read; then the image is
// written in bands of rows, each band read from the tiles it crosses, so the
// full image is never held in memory.
#include "tool/farm/Stitch.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/image/DescriptorStream.h"
#include "tool/image/ImageFile.h"
#include "tool/image/PngRows.h"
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
    std::unique_ptr<Imf::InputFile> file;  // open while the bands cross it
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
    try {
        Imf::InputFile file(path.c_str());
        const Imf::Header& header = file.header();
        for (const char* channel : {"R", "G", "B"})
            if (!header.channels().findChannel(channel))
                throw RuntimeError("cannot stitch " + path + ": it has no " + channel + " channel");
        const Imath::Box2i display = header.displayWindow(), data = header.dataWindow();
        if (display.min != Imath::V2i(0, 0))
            throw UsageError("cannot stitch " + path + ": its display window does not start at 0,0");
        Attributes texts;
        for (auto it = header.begin(); it != header.end(); ++it)
            if (const auto* text = dynamic_cast<const Imf::StringAttribute*>(&it.attribute()))
                texts.emplace_back(it.name(), text->value());
        Tile tile{path, {data.min.x, data.min.y, data.max.x - data.min.x + 1, data.max.y - data.min.y + 1}, {},
                  nullptr};
        const bool hasRecord =
            std::any_of(texts.begin(), texts.end(), [](const auto& text) { return text.first.starts_with("vexil:"); });
        if (hasRecord) tile.record = recordFrom(texts, path);
        if (tile.record.digest.empty() || tile.record.isSweep())
            throw UsageError("cannot stitch " + path +
                             ": it carries no render record; tiles come from vexil render with --grid and --tile, or --region");
        checkIntact(tile.record, path);
        // The record's window must be where the pixels are.
        const PixelWindow recorded =
            tile.record.window.value_or(PixelWindow{0, 0, display.max.x + 1, display.max.y + 1});
        if (windowText(recorded) != windowText(tile.window))
            throw RuntimeError("cannot stitch " + path + ": its record places it at " + windowText(recorded) +
                               ", its pixels lie at " + windowText(tile.window));
        const int width = display.max.x + 1, height = display.max.y + 1;
        if (!full) full = Full{width, height};
        if (width != full->width || height != full->height)
            throw UsageError("tile " + path + " is of a " + std::to_string(width) + "x" + std::to_string(height) +
                             " image, the first tile of a " + std::to_string(full->width) + "x" +
                             std::to_string(full->height) + " one");
        return tile;
    } catch (const UsageError&) {
        throw;
    } catch (const RuntimeError&) {
        throw;
    } catch (const std::exception& error) {
        throw RuntimeError("cannot read " + path + ": " + error.what());
    }
}

// Every tile of the same render and frame as the first, and all of them covering the image once.
void checkTiles(const std::vector<Tile>& tiles, const Full& full) {
    const Tile& first = tiles.front();
    for (const Tile& tile : tiles) {
        if (tile.record.digest != first.record.digest)
            throw UsageError("tile " + tile.path + " is of another render than " + first.path + ": " +
                             firstDifference(tile.record, first.record));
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

// The full image's record: the tiles' own, of all of the image, stored as pixels says.
ImageLabels outputLabels(const Tile& first, const std::string& pixels) {
    Record record = first.record;
    record.tool = toolVersion();
    record.window.reset();
    return labelsOf(record, pixels);
}

// The output's header: the full window, the record's texts.
Imf::Header outputHeader(const Full& full, const ImageLabels& labels) {
    Imf::Header header(full.width, full.height);
    for (const auto& [key, text] : labels.text) header.insert(key, Imf::StringAttribute(text));
    for (const char* channel : {"R", "G", "B"}) header.channels().insert(channel, Imf::Channel(Imf::FLOAT));
    return header;
}

Imf::FrameBuffer bandFrame(std::vector<float>& band, int width, int y0, int y1) {
    const Imath::Box2i box(Imath::V2i(0, y0), Imath::V2i(width - 1, y1 - 1));
    const std::size_t pixel = 3 * sizeof(float);
    Imf::FrameBuffer frame;
    frame.insert("R", Imf::Slice::Make(Imf::FLOAT, band.data(), box, pixel));
    frame.insert("G", Imf::Slice::Make(Imf::FLOAT, band.data() + 1, box, pixel));
    frame.insert("B", Imf::Slice::Make(Imf::FLOAT, band.data() + 2, box, pixel));
    return frame;
}

// Fills rows y0 to y1 of the band from the tiles that cross them, opening each
// tile at its first row and closing it after its last.
void readBand(std::vector<Tile>& tiles, std::vector<float>& band, int width, int y0, int y1) {
    const Imf::FrameBuffer frame = bandFrame(band, width, y0, y1);
    for (Tile& tile : tiles) {
        const int top = std::max(y0, tile.window.y), bottom = std::min(y1, tile.window.y + tile.window.height);
        if (top >= bottom) continue;
        try {
            if (!tile.file) tile.file = std::make_unique<Imf::InputFile>(tile.path.c_str());
            tile.file->setFrameBuffer(frame);
            tile.file->readPixels(top, bottom - 1);
        } catch (const std::exception& error) {
            throw RuntimeError("cannot read " + tile.path + ": " + error.what());
        }
        if (bottom == tile.window.y + tile.window.height) tile.file.reset();
    }
}

}  // namespace

int runStitch(const StitchRequest& request) {
    const ImageFormat format = formatOf(request.output);
    checkPngEncoding(request.png, request.output);
    std::optional<Full> full;
    std::vector<Tile> tiles;
    for (const std::string& path : request.tiles) tiles.push_back(readTileHeader(path, full));
    checkTiles(tiles, *full);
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
        DescriptorStream stream(file.descriptor(), request.output);
        try {
            Imf::OutputFile out(stream, outputHeader(*full, outputLabels(tiles.front(), "float")));
            for (int y0 = 0; y0 < full->height; y0 += bandRows) {
                const int y1 = std::min(full->height, y0 + bandRows);
                readBand(tiles, band, full->width, y0, y1);
                out.setFrameBuffer(bandFrame(band, full->width, y0, y1));
                out.writePixels(y1 - y0);
            }
        } catch (const RuntimeError&) {
            throw;
        } catch (const std::exception& error) {
            throw RuntimeError("cannot write " + request.output + ": " +
                               (stream.failure().empty() ? error.what() : stream.failure()));
        }
        // The closing writes (the table of line offsets) fail silently in OpenEXR.
        if (!stream.failure().empty()) throw RuntimeError("cannot write " + request.output + ": " + stream.failure());
    } else {
        const ImageLabels labels = outputLabels(tiles.front(), pixelsText(ImageFormat::Png, request.png, {}));
        PngRows png(file.descriptor(), request.output, full->width, full->height, request.png, labels);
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
