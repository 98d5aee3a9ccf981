// A PNG written row by row onto a file descriptor, for an image that is never
// held whole (a stitch): the one PNG writer of the tool's whole images, with
// the same header, colour chunk, samples and bands (PngBands.h), so both give
// the same image data bytes for the same pixels; the texts stand in iTXt
// chunks. One of
// them may be the digest of the stored samples (PixelsDigest.h), put in
// place after the last row.
#ifndef VEXIL_TOOL_IMAGE_PNG_ROWS_H
#define VEXIL_TOOL_IMAGE_PNG_ROWS_H

#include <cstdint>
#include <memory>
#include <string>

#include "tool/image/ImageFile.h"

namespace vexil::host {

class PngRows {
public:
    // Writes the header and the texts; name is what messages call the file.
    // A RuntimeError when anything cannot be written, here and below. The
    // text digestKey, when not empty, becomes the digest of the rows written
    // (the descriptor must be open for reading too).
    PngRows(int fd, const std::string& name, int width, int height, const PngEncoding& encoding,
            const Attributes& texts, const std::string& digestKey = {});
    ~PngRows();
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    // The next row: width RGB triples of linear floats.
    void write(const float* rgb);
    // The next row as the file stores it: width RGB triples of the
    // encoding's codes, big-endian at 16 bits (another PNG's stored row).
    void writeStored(const std::uint8_t* samples);
    // After the last row; then the digest.
    void finish();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_PNG_ROWS_H
