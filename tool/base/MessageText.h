// Texts that the tool did not write itself (a file's record, a library's
// message, a word of the command line) as they may stand in its messages and
// printouts: escaped, so that no byte of them reaches a terminal as a
// control, a NUL ends nothing and every byte can be read back, and, in a
// message, cut to a length that fits on a line.
//
// The escapes are the record's own (tool/render/RecordText.h): "\" as "\\",
// a newline as "\n", every other control character (DEL too) and every byte
// that is not part of UTF-8 as "\xHH"; printable UTF-8 stands as it is.
#ifndef VEXIL_TOOL_BASE_MESSAGE_TEXT_H
#define VEXIL_TOOL_BASE_MESSAGE_TEXT_H

#include <cstddef>
#include <string>

namespace vexil::host {

// The most bytes of one text from outside that a message repeats; the rest
// is left out, and the message says how long the text was.
constexpr std::size_t kMessageTextBytes = 200;

// text escaped whole; with escapeEquals, "=" as "\x3D" too (a record's
// names, which its NAME=VALUE lines end at the first "=").
std::string escapedText(const std::string& text, bool escapeEquals = false);

// text escaped and, beyond kMessageTextBytes of escapes, cut at a whole
// character with "..." and the text's length in bytes after it.
std::string messageText(const std::string& text);

// messageText in double quotes, as messages name a value: "abc", or
// "abc..." (5000000 bytes) for a text that was cut.
std::string quotedText(const std::string& text);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_BASE_MESSAGE_TEXT_H
