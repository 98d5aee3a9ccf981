// What an image's record must be for the tool to render the image again
// (vexil render --like, and the preview page that opens a file), and the
// settings it holds as --set takes them. One set of checks and messages for
// both, so that a file the page refuses is the file --like refuses.
#ifndef VEXIL_TOOL_RENDER_RENDER_AGAIN_H
#define VEXIL_TOOL_RENDER_RENDER_AGAIN_H

#include <string>
#include <vector>

#include "tool/render/Record.h"

namespace vexil::host {

// A RuntimeError naming image when the record is a sweep sheet's, holds what
// this tool does not know, was edited after its pixels were made, or is not
// that of the file's pixels (a record read from a file: readRecord).
void checkRenderable(const Record& record, const std::string& image);

// The warning for a record of another version of the tool; empty for this one's.
std::string otherToolWarning(const Record& record, const std::string& image);

// The recorded parameters as NAME=VALUE settings in index order, each value as
// --set takes it back (a text without its quotes); a String without text,
// which no --set can give and the object starts with, is left out.
std::vector<std::string> recordedSettings(const Record& record);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_RENDER_AGAIN_H
