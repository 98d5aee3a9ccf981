// Numbers, colours and sizes as the vexil tool reads them, from its command
// line and from --set alike: one reading of each, so that every command and
// every setting agree on what a number is.
#ifndef VEXIL_TOOL_SETTINGS_PARSE_H
#define VEXIL_TOOL_SETTINGS_PARSE_H

#include <string>
#include <vector>

#include "plugin/OrzaPlugin.h"
#include "tool/base/Limits.h"

namespace vexil::host {

// The whole text as a decimal number with an optional sign ("+" too, which
// from_chars alone refuses); a float may also be nan or inf. False for
// anything else, an empty text, or a value out of the type's range.
bool readNumber(const std::string& text, int& out);
bool readNumber(const std::string& text, float& out);

// "#RRGGBB", a display colour: each channel an sRGB code, decoded to linear
// light (so a PNG stores those codes again); or three linear floats "R,G,B".
bool readColor(const std::string& text, OrzaPlugin::Color& out);

// text split at every separator: one part when there is none, empty parts kept.
std::vector<std::string> splitAt(const std::string& text, char separator);

// Checks of the command line: each a UsageError that says what would be valid.

// "W" or "WxH", each side in digits from 1 to maxSide (16384 unless a
// window of the image is rendered).
void parseSize(const std::string& text, int& width, int& height, int maxSide = kMaxSide);

// A finite float; what names it in the message.
float parseFiniteFloat(const std::string& what, const std::string& text);

// The rectangle of the plane that the pixels tile (its edges are the outer
// pixels' edges), "X0,Y0,X1,Y1": finite floats and a non-zero area.
struct Bounds {
    double x0, y0, x1, y1;
};
Bounds parseBounds(const std::string& text);

// One coordinate of a position: any float, nan and inf included.
float parseCoordinate(const std::string& text);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SETTINGS_PARSE_H
