// A PNG read band by band into rows of a larger image, for an image never
// held whole (a stitch reading its PNG tiles): each band is read from the
// file's rows, one at a time through libpng, into a buffer of full-width rows
// of stored samples, where each pixel lands at its place in the full image.
// The samples stay the codes the file stores (8 or 16 bits, big-endian), and
// their digest (PixelsDigest.h) is kept as they pass, so that the reader can
// tell, after the last row, whether they are those the file's record names.
#ifndef VEXIL_TOOL_IMAGE_PNG_BAND_READER_H
#define VEXIL_TOOL_IMAGE_PNG_BAND_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tool/image/PixelsDigest.h"

namespace vexil::host {

class PngBandReader {
public:
    // The file at path, whose width x height RGB pixels of depth bits a
    // sample, not interlaced, lie at x, y of the full image (as its header
    // said). Opens nothing yet: the file is opened by the first read.
    PngBandReader(std::string path, int x, int y, int width, int height, int depth);
    ~PngBandReader();
    PngBandReader(PngBandReader&&) noexcept;
    PngBandReader& operator=(PngBandReader&&) noexcept;

    // Rows y0 to y1 - 1 of the file, in the coordinates of the full image,
    // into rows: rowBytes bytes a full row, rows[0] the first byte of pixel 0
    // of row y0. The file's pixels land at their own columns; other bytes are
    // left as they are. Bands come from the top, each after the one before;
    // the chunks after the pixels are read with the last row. A RuntimeError
    // naming the file when they cannot be read, or when the file is no
    // longer stored as its header said.
    void read(int y0, int y1, std::uint8_t* rows, std::size_t rowBytes);
    // Closes the file until the next read.
    void close();
    // The digest of the stored samples read so far, in the file's row order.
    const PixelsDigest& digest() const { return digest_; }

    struct File;

private:
    std::string path_;
    int x_, y_, width_, height_, depth_;
    int next_ = 0;  // the file's next row to read
    std::unique_ptr<File> file_;
    PixelsDigest digest_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_PNG_BAND_READER_H
