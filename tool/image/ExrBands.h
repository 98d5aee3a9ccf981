// An OpenEXR file read band by band into rows of a larger image, for an image
// never held whole (a stitch reading its tiles): each band is read from the
// file's own rows into a buffer of full-width rows, where each pixel lands at
// its place in the full image.
#ifndef VEXIL_TOOL_IMAGE_EXR_BANDS_H
#define VEXIL_TOOL_IMAGE_EXR_BANDS_H

#include <memory>
#include <string>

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
    // columns; other pixels are left as they are. A RuntimeError naming the
    // file when they cannot be read.
    void read(int y0, int y1, float* rows, int width);
    // Closes the file until the next read.
    void close();

    struct File;

private:
    std::string path_;
    std::unique_ptr<File> file_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_EXR_BANDS_H
