// A text of a file already written whose value is known only once the pixels
// are (the digest of an image streamed row by row, never held whole): the
// file is written with a placeholder of the value's length among the texts
// ahead of its pixels, and the placeholder is overwritten in place after the
// last row. Nothing else of the file moves, so an OpenEXR file's line offsets
// stay right; a PNG's text chunk gets the checksum of its new bytes.
#ifndef VEXIL_TOOL_IMAGE_LATE_TEXT_H
#define VEXIL_TOOL_IMAGE_LATE_TEXT_H

#include <string>

namespace vexil::host {

// What stands for a value of size bytes until it is known.
std::string latePlaceholder(std::size_t size);

// Sets the text key, written with a value as long as value, of the file open
// on fd (for reading too) to value. A RuntimeError saying why when the file
// holds no such text ahead of its pixels, or one of another length.
void fillExrText(int fd, const std::string& key, const std::string& value);
void fillPngText(int fd, const std::string& key, const std::string& value);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_LATE_TEXT_H
