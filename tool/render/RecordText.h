// The texts of a record as they stand in a file. Every field is UTF-8 with
// the characters that could not stand in a PNG text chunk, or that the
// record's own lines use, escaped: "\" as "\\", a newline as "\n", other
// control characters (DEL too) and bytes that are not UTF-8 as "\xHH". The
// record's lists put one entry on each line, "NAME=VALUE", so a name's "="
// is escaped too. The escapes are those of every text from outside that the
// tool prints (tool/base/MessageText.h).
#ifndef VEXIL_TOOL_RENDER_RECORD_TEXT_H
#define VEXIL_TOOL_RENDER_RECORD_TEXT_H

#include <string>

namespace vexil::host {

std::string escapedField(const std::string& text, bool name = false);
// The text that escapedField made; a RuntimeError for a broken escape.
std::string unescapedField(const std::string& text);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_RECORD_TEXT_H
