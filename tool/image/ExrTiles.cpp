/*
 * Gathers incoming rows into bands one tile high and hands each finished band to OpenEXR as a row
 * of tiles. A row enters level 0 through addRow and putRow; with more than one level it also goes
 * on to a MipChain, whose callback brings the lower levels' rows back to putRow as they are made.
 * Rows must come in order from the top, because next_ and each band's first row only move forward.
 * readExrLevels goes the other way and loads one image per level.
 */
#include "tool/image/ExrTiles.h"

#include <OpenEXR/ImfTiledInputFile.h>

#include <algorithm>
#include <cstring>

#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/image/ExrInput.h"

namespace vexil::host {

ExrTileWriter::ExrTileWriter(Imf::OStream& stream, int width, int height, const ExrEncoding& encoding,
                             Attributes texts, const std::optional<ImageWindow>& window)
    : type_(encoding.type),
      sample_(encoding.type == ExrPixelType::Half ? sizeof(Imath::half) : sizeof(float)),
      width_(width),
      tileHeight_(encoding.tileHeight) {
    if (encoding.mipmap) setAttribute(texts, kMipmapFilterKey, kMipmapFilterText);
    const Imf::Header header = exrHeader(width, height, encoding, texts, window);
    origin_ = header.dataWindow().min;
    file_ = std::make_unique<Imf::TiledOutputFile>(stream, header);
    const int levels = encoding.mipmap ? file_->numLevels() : 1;
    for (int level = 0; level < levels; ++level) {
        Band band;
        band.width = file_->levelWidth(level);
        band.height = file_->levelHeight(level);
        // Room for a full tile height even where the level has fewer rows, so the box that putRow
        // describes has memory behind all of it. A level 5 pixels wide with 64-row tiles of halves
        // takes 5 * 64 * 3 * 2 = 1920 bytes.
        band.bytes.resize(static_cast<std::size_t>(band.width) * tileHeight_ * 3 * sample_);
        bands_.push_back(std::move(band));
    }
    if (levels > 1)
        chain_.emplace(width, height, type_, [this](int level, int y, const float* rgb) {
            const std::size_t count = static_cast<std::size_t>(bands_[level].width) * 3;
            if (type_ == ExrPixelType::Float) return putRow(level, y, reinterpret_cast<const char*>(rgb));
            // Each value is a half already: the conversion is exact.
            narrowed_.assign(rgb, rgb + count);
            putRow(level, y, reinterpret_cast<const char*>(narrowed_.data()));
        });
}

ExrTileWriter::~ExrTileWriter() = default;

void ExrTileWriter::write(const float* rgb, int rows, PixelsDigest* digest) {
    const std::size_t row = static_cast<std::size_t>(width_) * 3;
    for (int y = 0; y < rows; ++y) {
        const ExrSamples samples(rgb + y * row, row, type_);
        if (digest) samples.addTo(*digest);
        addRow(samples.data());
    }
}

void ExrTileWriter::write(const ExrSamples& samples, int rows) {
    const std::size_t row = static_cast<std::size_t>(width_) * 3 * sample_;
    for (int y = 0; y < rows; ++y) addRow(samples.data() + y * row);
}

void ExrTileWriter::addRow(const char* stored) {
    putRow(0, next_++, stored);
    if (!chain_) return;
    // Stored floats go to the chain as they are; halves are widened first, because the chain takes
    // floats.
    if (type_ == ExrPixelType::Float) return chain_->add(reinterpret_cast<const float*>(stored));
    const std::size_t count = static_cast<std::size_t>(width_) * 3;
    widened_.resize(count);
    const Imath::half* halves = reinterpret_cast<const Imath::half*>(stored);
    for (std::size_t k = 0; k < count; ++k) widened_[k] = halves[k];
    chain_->add(widened_.data());
}

void ExrTileWriter::putRow(int level, int y, const char* stored) {
    Band& band = bands_[level];
    const std::size_t row = static_cast<std::size_t>(band.width) * 3 * sample_;
    std::memcpy(band.bytes.data() + static_cast<std::size_t>(y - band.first) * row, stored, row);
    // A band is written when its own last row or the level's last row arrives. With tiles 64 high
    // and a level of 100 rows, y = 63 writes tile row 0, and y = 99 writes tile row 1 with 36 rows
    // filled.
    if (y - band.first != tileHeight_ - 1 && y != band.height - 1) return;
    // The box is in data window coordinates, hence the origin; in a level's last band it may reach
    // below the level's last row.
    const Imath::Box2i box(Imath::V2i(origin_.x, origin_.y + band.first),
                           Imath::V2i(origin_.x + band.width - 1, origin_.y + band.first + tileHeight_ - 1));
    file_->setFrameBuffer(rgbSlices(type_ == ExrPixelType::Half ? Imf::HALF : Imf::FLOAT, band.bytes.data(), box));
    const int tileRow = band.first / tileHeight_;
    file_->writeTiles(0, file_->numXTiles(level) - 1, tileRow, tileRow, level);
    band.first += tileHeight_;
}

std::vector<Image> readExrLevels(const std::string& path) {
    try {
        bool mipmapped = false;
        {
            // Opened here only to look at the header, with its attribute sizes checked; the scope
            // closes it before the file is opened again below.
            ExrInput exr(path);
            const Imf::Header& header = exr.file().header();
            // Rip-map files pass this test too and are refused by their mode further down.
            mipmapped = header.hasTileDescription() && header.tileDescription().mode != Imf::ONE_LEVEL;
        }
        if (!mipmapped) return {readImage(path)};
        const InputFile input(path);
        DescriptorInput stream(input);
        Imf::TiledInputFile file(stream);
        if (file.header().tileDescription().mode != Imf::MIPMAP_LEVELS)
            throw RuntimeError("cannot read " + path + ": its levels are not mip-map levels");
        std::vector<Image> levels;
        for (int level = 0; level < file.numLevels(); ++level) {
            // Each level has its own data window, which ties the level's first pixel to the
            // image's first float.
            const Imath::Box2i window = file.dataWindowForLevel(level);
            Image image(file.levelWidth(level), file.levelHeight(level));
            file.setFrameBuffer(rgbSlices(Imf::FLOAT, reinterpret_cast<char*>(image.rgb.data()), window));
            file.readTiles(0, file.numXTiles(level) - 1, 0, file.numYTiles(level) - 1, level);
            levels.push_back(std::move(image));
        }
        return levels;
    } catch (const RuntimeError&) {
        throw;
    } catch (const std::exception& error) {
        throw RuntimeError("cannot read " + path + ": " + messageText(error.what()));
    }
}

}  // namespace vexil::host
