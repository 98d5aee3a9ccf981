#include "tool/base/MessageText.h"

#include <cstdio>

namespace vexil::host {

namespace {

// The length of the UTF-8 sequence that starts at text[at], or 0 when none does.
std::size_t utf8Length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned value = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, value = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, value = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, value = lead & 0x07;
    else
        return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(at + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
    return length;
}

// The escaped form of the character at text[at], and how many bytes of text it stands for.
std::size_t escapeOne(const std::string& text, std::size_t at, bool escapeEquals, std::string& out) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8Length(text, at);
    if (c == '\\') {
        out += "\\\\";
    } else if (c == '\n') {
        out += "\\n";
    } else if (length == 0 || c < 0x20 || c == 0x7F || (escapeEquals && c == '=')) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
    } else {
        out.append(text, at, length);
        return length;
    }
    return 1;
}

// The escapes of text's first characters, as many as kMessageTextBytes hold.
struct Cut {
    std::string prefix;
    bool whole = true;
};
Cut escapedPrefix(const std::string& text) {
    Cut cut;
    for (std::size_t at = 0; at < text.size();) {
        std::string next;
        const std::size_t used = escapeOne(text, at, false, next);
        if (cut.prefix.size() + next.size() > kMessageTextBytes) {
            cut.whole = false;
            break;
        }
        cut.prefix += next;
        at += used;
    }
    return cut;
}

}  // namespace

std::string escapedText(const std::string& text, bool escapeEquals) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) at += escapeOne(text, at, escapeEquals, out);
    return out;
}

std::string messageText(const std::string& text) {
    const Cut cut = escapedPrefix(text);
    return cut.whole ? cut.prefix : cut.prefix + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string quotedText(const std::string& text) {
    const Cut cut = escapedPrefix(text);
    return "\"" + cut.prefix + (cut.whole ? "\"" : "...\" (" + std::to_string(text.size()) + " bytes)");
}

}  // namespace vexil::host
