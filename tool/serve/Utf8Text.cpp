/*
 * Copies a text and escapes whatever is not well-formed UTF-8. utf8Text walks the bytes, asks
 * sequenceAt for the length of the sequence at each place, and either copies it whole or writes
 * one byte as \xHH and tries again at the next.
 */
#include "tool/serve/Utf8Text.h"

#include <cstdio>

namespace vexil::host {

namespace {

// The length of the well-formed sequence at text[at], or 0 (RFC 3629's table).
std::size_t sequenceAt(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The length is checked first, so that byte() does not read past the end of a sequence cut
    // short: E2 82 at the end of a text claims three bytes, gives 0, and comes out as \xE2\x82.
    if (at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    return length;
}

}  // namespace

std::string utf8Text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceAt(text, at);
        if (length > 0) {
            out.append(text, at, length);
            at += length;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[at]));
            out += escape;
            ++at;
        }
    }
    return out;
}

}  // namespace vexil::host
