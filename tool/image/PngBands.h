// The image data of a PNG (its IDAT chunks' contents), made in bands that
// deflate apart and in parallel: the rows, each filtered (Up: each byte less
// the byte above it), are cut into bands of a fixed number of rows, set by
// the row's size alone; each band is deflated on its own (raw deflate,
// ending on a byte boundary: a sync flush, the last band the stream's end),
// and the bands joined in order make one zlib stream: one header, the bands'
// data, the Adler-32 of all the filtered rows (zlib's adler32_combine).
// The bytes therefore depend on the pixels alone, never on the threads that
// made them or on how the rows were handed over (all at once or band by band).
#ifndef VEXIL_TOOL_IMAGE_PNG_BANDS_H
#define VEXIL_TOOL_IMAGE_PNG_BANDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexil::host {

class PngBands {
public:
    // Rows of width RGB pixels of depth bits a sample, height of them.
    PngBands(int width, int depth, int height);

    std::size_t rowBytes() const { return rowBytes_; }
    // Rows a band holds (the last band of the image may hold fewer).
    int rowsPerBand() const { return rowsPerBand_; }

    // The stream's next bytes for the next count rows, whose samples lie one
    // row after another (big-endian at 16 bits); above is the row before the
    // first of them (nullptr for the image's first row). count is a whole
    // number of bands, or the rest of the image. One string per band, in
    // order: the first band's opens with the zlib header and the last band's
    // ends with the check value. The bands deflate on the threads that
    // useFileThreads names; a std::bad_alloc or a std::runtime_error (zlib's
    // words) when one cannot.
    std::vector<std::string> encode(const std::uint8_t* samples, int count, const std::uint8_t* above);

    // Whether every row has been encoded.
    bool done() const { return next_ == height_; }

private:
    std::size_t rowBytes_;
    int height_;
    int rowsPerBand_;
    int next_ = 0;            // the next row to encode
    unsigned long adler_ = 1;  // of the filtered rows so far
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_PNG_BANDS_H
