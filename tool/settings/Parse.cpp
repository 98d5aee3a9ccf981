/*
 * Reads numbers, colours, sizes and bounds out of text. Every number but the digits of a hex
 * colour goes through readWhole, which takes a text whole or not at all. The read functions report
 * failure as false and leave the message to their caller; the parse functions build on them and
 * throw a UsageError that quotes the text.
 */
#include "tool/settings/Parse.h"

#include <charconv>
#include <cmath>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/base/MessageText.h"

namespace vexil::host {

namespace {

// from_chars stops at the first character it cannot use and still reports success, so the end is
// compared too: 12px stops at p and is refused. By then out is already 12, so it counts only when
// the answer is true.
template <typename Number>
bool readWhole(const std::string& text, Number& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') {
        ++begin;  // from_chars takes no plus sign, but a minus after it: one sign only
        if (begin != end && *begin == '-') return false;
    }
    const auto result = std::from_chars(begin, end, out);
    return result.ec == std::errc() && result.ptr == end && begin != end;
}

bool readHexColor(const std::string& text, OrzaPlugin::Color& out) {
    if (text.size() != 7 || text[0] != '#') return false;
    unsigned channels[3];
    for (int k = 0; k < 3; ++k) {
        const char* begin = text.data() + 1 + 2 * k;
        // Both digits must be used: for #1G0000 the first channel reads 1 and stops at G, which
        // the pointer check catches.
        const auto result = std::from_chars(begin, begin + 2, channels[k], 16);
        if (result.ec != std::errc() || result.ptr != begin + 2) return false;
    }
    out = {channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f};
    return true;
}

// A side of a size: digits alone, no sign.
bool readSide(const std::string& text, int& out) {
    return !text.empty() && text[0] >= '0' && text[0] <= '9' && readNumber(text, out);
}

}  // namespace

bool readNumber(const std::string& text, int& out) { return readWhole(text, out); }
bool readNumber(const std::string& text, float& out) { return readWhole(text, out); }

// A failed triple can leave out partly written: 1,2,z sets r and g before it fails, so out holds
// only after true.
bool readColor(const std::string& text, OrzaPlugin::Color& out) {
    if (readHexColor(text, out)) return true;
    const std::vector<std::string> parts = splitAt(text, ',');
    return parts.size() == 3 && readNumber(parts[0], out.r) && readNumber(parts[1], out.g) &&
           readNumber(parts[2], out.b);
}

std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

void parseSize(const std::string& text, int& width, int& height, int maxSide) {
    const std::size_t x = text.find('x');
    const std::string w = text.substr(0, x);
    // No x means a square: 512 gives 512 by 512. Only the first x separates, so 1x2x3 leaves 2x3
    // as the height, which readSide refuses.
    const std::string h = x == std::string::npos ? w : text.substr(x + 1);
    if (!readSide(w, width) || !readSide(h, height) || width < 1 || height < 1 || width > maxSide ||
        height > maxSide)
        throw UsageError("invalid size " + quotedText(text) + "; expected W or WxH, each from 1 to " + std::to_string(maxSide));
}

float parseFiniteFloat(const std::string& what, const std::string& text) {
    float v = 0;
    if (!readNumber(text, v) || !std::isfinite(v))
        throw UsageError("invalid " + what + " " + quotedText(text) + "; expected a finite number");
    return v;
}

Bounds parseBounds(const std::string& text) {
    double b[4];
    std::size_t start = 0;
    for (int k = 0; k < 4; ++k) {
        // The fourth number takes all that is left, so a fifth is not dropped unseen: 0,0,1,1,5
        // leaves 1,5, which fails as a float.
        const std::size_t comma = k < 3 ? text.find(',', start) : std::string::npos;
        if (k < 3 && comma == std::string::npos)
            throw UsageError("invalid bounds " + quotedText(text) + "; expected X0,Y0,X1,Y1");
        b[k] = parseFiniteFloat("bounds", text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma + 1;
    }
    // The sides are compared after rounding to float, so 0.1 and 0.10000000001 are the same edge
    // and refused. X0 above X1 passes.
    if (b[0] == b[2] || b[1] == b[3])
        throw UsageError("bounds " + quotedText(text) + " have zero area; expected X0 != X1 and Y0 != Y1");
    return {b[0], b[1], b[2], b[3]};
}

float parseCoordinate(const std::string& text) {
    float v = 0;
    if (!readNumber(text, v))
        throw UsageError("invalid coordinate " + quotedText(text) + "; expected a float (nan and inf too)");
    return v;
}

}  // namespace vexil::host
