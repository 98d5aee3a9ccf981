// An OpenEXR image written band by band onto a file descriptor: behind every
// OpenEXR file the tool writes, whole at once or, for an image never held
// whole (a stitch), a band at a time, with the same header, attributes and
// compression for the same pixels however the rows come: in scan lines, or
// in tiles with or without mip-map levels (ExrTiles.h). (The preview's
// in-memory encoder shares its line writer.) Either way one text may be the
// digest of the stored pixels (PixelsDigest.h): worked out before the header
// of a whole image, and put in place after the last row of a streamed one.
#ifndef VEXIL_TOOL_IMAGE_EXR_ROWS_H
#define VEXIL_TOOL_IMAGE_EXR_ROWS_H

#include <memory>
#include <optional>
#include <string>

#include "tool/image/ImageFile.h"

namespace vexil::host {

class ExrRows {
public:
    // Writes the header: RGB channels of the encoding's type, the texts as
    // string attributes, and with a window its data window inside the full
    // display window. name is what messages call the file. A RuntimeError
    // "cannot write NAME: why" when anything cannot be written, here and
    // below; running out of memory is a std::bad_alloc, for the caller to say.
    // The text digestKey, when not empty, becomes the digest of the rows
    // written (the descriptor must be open for reading too).
    ExrRows(int fd, const std::string& name, int width, int height, const ExrEncoding& encoding = {},
            const Attributes& texts = {}, const std::optional<ImageWindow>& window = std::nullopt,
            const std::string& digestKey = {});
    ~ExrRows();
    ExrRows(const ExrRows&) = delete;
    ExrRows& operator=(const ExrRows&) = delete;

    // The next rows, from the top: width x rows RGB triples of linear floats.
    void write(const float* rgb, int rows);
    // After the last row: the table of line offsets, and the digest.
    void finish();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// A whole image onto fd, as above in one band; the text digestKey, when not
// empty, is the digest of its samples, worked out before the header.
void writeExrImage(int fd, const std::string& name, const Image& image, const ExrEncoding& encoding,
                   Attributes texts, const std::optional<ImageWindow>& window, const std::string& digestKey);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_EXR_ROWS_H
