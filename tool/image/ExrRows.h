// An OpenEXR image written band by band onto a file descriptor: behind every
// OpenEXR file the tool writes, whole at once or, for an image never held
// whole (a stitch), a band at a time, with the same header, attributes and
// compression for the same pixels however the rows come. (The preview's
// in-memory encoder shares its line writer.)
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
    ExrRows(int fd, const std::string& name, int width, int height, const ExrEncoding& encoding = {},
            const Attributes& texts = {}, const std::optional<ImageWindow>& window = std::nullopt);
    ~ExrRows();
    ExrRows(const ExrRows&) = delete;
    ExrRows& operator=(const ExrRows&) = delete;

    // The next rows, from the top: width x rows RGB triples of linear floats.
    void write(const float* rgb, int rows);
    // After the last row: the table of line offsets.
    void finish();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_EXR_ROWS_H
