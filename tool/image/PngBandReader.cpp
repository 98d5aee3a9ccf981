/*
 * Copies a PNG's stored rows into their place in a wider buffer, band after band. The first read()
 * opens the file and compares its storage with what the constructor was given; each row then goes
 * from libpng straight into the caller's buffer and from there into the digest. next_ counts the
 * rows taken and enforces their order.
 */
#include "tool/image/PngBandReader.h"

#include "tool/base/Errors.h"
#include "tool/image/InputFile.h"
#include "tool/image/PngCodec.h"

namespace vexil::host {

// input is declared before png because png reads from its stream: it is built first and destroyed
// last.
struct PngBandReader::File {
    explicit File(const std::string& path) : input(path), png(input.stream(), path) { png.readInfo(); }
    InputFile input;
    PngReader png;
};

PngBandReader::PngBandReader(std::string path, int x, int y, int width, int height, int depth)
    : path_(std::move(path)), x_(x), y_(y), width_(width), height_(height), depth_(depth) {}
// Defaulted here, where File is complete, as unique_ptr needs to delete it.
PngBandReader::~PngBandReader() = default;
PngBandReader::PngBandReader(PngBandReader&&) noexcept = default;
PngBandReader& PngBandReader::operator=(PngBandReader&&) noexcept = default;

void PngBandReader::read(int y0, int y1, std::uint8_t* rows, std::size_t rowBytes) {
    if (!file_) {
        file_ = std::make_unique<File>(path_);
        const PngReader& png = file_->png;
        const PngStorage& stored = png.storage();
        // The file read now must be the one whose header was checked: the
        // rows are copied as they are stored.
        if (png.width() != width_ || png.height() != height_ || stored.bitDepth != depth_ ||
            stored.colourType != PngColourType::Rgb || stored.interlaced)
            throw RuntimeError("cannot read " + path_ + ": it is no longer the " + std::to_string(width_) + "x" +
                               std::to_string(height_) + " " + std::to_string(depth_) +
                               "-bit RGB PNG its header said");
    }
    const std::size_t pixelBytes = static_cast<std::size_t>(depth_ / 8) * 3;
    const std::size_t tileBytes = static_cast<std::size_t>(width_) * pixelBytes;
    // Full-image rows become file rows by subtracting y_: with y_ 100 and height_ 50, the first
    // band must start at 100 and none may pass 150.
    if (y0 - y_ != next_ || y1 - y_ > height_) throw RuntimeError("cannot read " + path_ + ": rows out of order");
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = rows + static_cast<std::size_t>(y - y0) * rowBytes + static_cast<std::size_t>(x_) * pixelBytes;
        file_->png.readStoredRow(row);
        // Only the tile's own bytes are hashed, not the rest of the full-width row.
        digest_.add(row, tileBytes);
        ++next_;
    }
    if (next_ == height_) file_->png.readEnd();
}

void PngBandReader::close() { file_.reset(); }

}  // namespace vexil::host
