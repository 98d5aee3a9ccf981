// An OpenEXR file read band by band into rows of a larger image, for an image
// never held whole (a stitch reading its tiles): each band is read from the
// file's own rows into a buffer of full-width rows, where each pixel lands at
// its place in the full image. The samples are read as the file stores them,
// float or half, and their digest (PixelsDigest.h) is kept as they pass, so
// that the reader can tell, after the last row, whether they are those the
// file's record names.
#ifndef VEXIL_TOOL_IMAGE_EXR_BANDS_H
#define VEXIL_TOOL_IMAGE_EXR_BANDS_H

#include <memory>
#include <string>

#include "tool/image/PixelsDigest.h"

namespace vexil::host {

class ExrBandReader {
public:
    // Opens nothing yet: the file is opened by the first read.
    explicit ExrBandReader(std::string path);
    ~ExrBandReader();
    ExrBandReader(ExrBandReader&&) noexcept;
    ExrBandReader& operator=(ExrBandReader&&) noexcept;

    // Rows y0 to y1 - 1 of the file's data window, in the coordinates of the
    // full image, into rows: RGB floats, width pixels a row, rows[0] the
    // first channel of pixel 0 of row y0. The file's pixels land at their own
    // columns; other pixels are left as they are. Bands come from the top,
    // each after the one before. A RuntimeError naming the file when they
    // cannot be read, or when R, G and B are not all floats or all halves.
    void read(int y0, int y1, float* rows, int width);
    // Closes the file until the next read.
    void close();

    // The digest of the stored samples read so far, in the file's row order.
    const PixelsDigest& digest() const { return digest_; }

    struct File;

private:
    std::string path_;
    std::unique_ptr<File> file_;
    PixelsDigest digest_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_EXR_BANDS_H
