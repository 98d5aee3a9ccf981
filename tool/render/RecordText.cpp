/*
 * Writes record fields with the tool's shared escapes and reads them back in one pass from left to
 * right, so that no decoded character is taken for the start of another escape.
 */
#include "tool/render/RecordText.h"

#include <charconv>

#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"

namespace vexil::host {

std::string escapedField(const std::string& text, bool name) { return escapedText(text, name); }

std::string unescapedField(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            out += text[at];
            continue;
        }
        // A backslash at the very end gives '\0' here, which matches no escape and so throws.
        const char kind = at + 1 < text.size() ? text[at + 1] : '\0';
        unsigned byte = 0;
        if (kind == '\\') {
            out += '\\';
            at += 1;
        } else if (kind == 'n') {
            out += '\n';
            at += 1;
        } else if (kind == 'x' && at + 4 <= text.size() &&
                   std::from_chars(text.data() + at + 2, text.data() + at + 4, byte, 16).ptr == text.data() + at + 4) {
            out += static_cast<char>(byte);
            // Three here and one from the loop step over all four characters, as in \x1B.
            at += 3;
        } else {
            throw RuntimeError("the record holds a broken escape in " + quotedText(text));
        }
    }
    return out;
}

}  // namespace vexil::host
