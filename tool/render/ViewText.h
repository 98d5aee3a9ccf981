// The view as the vexil tool's options spell it (size, bounds, slice, scale,
// scene, antialiasing, threads); the table of those options, defined once,
// from which the command line declares them, --like puts the given ones over
// an image's recorded view and the preview server reads its request; and the
// one reading of the texts that the commands and the preview server share, so
// that both refuse a view with the same words.
#ifndef VEXIL_TOOL_RENDER_VIEW_TEXT_H
#define VEXIL_TOOL_RENDER_VIEW_TEXT_H

#include <string>

#include "tool/base/Limits.h"
#include "tool/render/Render.h"

namespace vexil::host {

struct ViewText {
    // Each field starts as its option's default (kViewOptions).
    ViewText();
    std::string size;    // empty: the command's default side, square
    std::string bounds;  // empty: the default plane
    std::string slice;
    std::string scale;
    std::string scene;
    int aa;
    int threads;
    int maxSide = kMaxSide;  // of --size: larger when only a window of the image is rendered
};

// One view option: "--" + name on the command line, name as a field of a
// preview request; read as text into a field of ViewText, or as a whole number.
struct ViewOption {
    const char* name;
    const char* help;  // size's is the start of each command's, which tells its default side
    std::string ViewText::*text;  // null for a number
    int ViewText::*number;        // null for a text
    const char* defaultText;
    int defaultNumber;
    // Part of an image's record of its view: what --like takes from the image
    // unless the command line gives it, and what a preview request may set.
    // Threads change no pixel: they are the command line's or the server's.
    bool recorded;
};

// In the order vexil render --help lists them.
inline constexpr ViewOption kViewOptions[] = {
    {"size", "W or WxH", &ViewText::size, nullptr, "", 0, true},
    {"bounds", "Plane: X0,Y0,X1,Y1, the rectangle the pixels tile (its edges are the outer pixels' edges), y up",
     &ViewText::bounds, nullptr, "", 0, true},
    {"slice", "Plane: its z coordinate", &ViewText::slice, nullptr, "0", 0, true},
    {"scale", "Sphere: sample positions are its surface points times this", &ViewText::scale, nullptr, "2", 0, true},
    {"scene", "plane, or sphere (a lit material ball)", &ViewText::scene, nullptr, "plane", 0, true},
    {"aa", "N: N x N samples per pixel (1 to 16)", nullptr, &ViewText::aa, nullptr, 1, true},
    {"threads", "Threads (1 to 1024; 0: all cores)", nullptr, &ViewText::threads, nullptr, 0, false},
};

// "--" + the option's name.
std::string optionName(const ViewOption& option);

// The option's field of from, copied into to.
void copyViewField(const ViewOption& option, const ViewText& from, ViewText& to);

// The settings the texts name, a square of defaultSide unless text.size says
// otherwise; a UsageError that says what would be valid.
RenderSettings readView(const ViewText& text, int defaultSide);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_VIEW_TEXT_H
