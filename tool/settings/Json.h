// JSON forms of texts, numbers and parameter values, for vexil info --json,
// vexil compare --json and the preview server's description of a module.
#ifndef VEXIL_TOOL_SETTINGS_JSON_H
#define VEXIL_TOOL_SETTINGS_JSON_H

#include <string>

#include "host/TextureModule.h"

namespace vexil::host {

// A JSON string literal.
std::string jsonString(const std::string& s);
// A string literal, or null for a String without text.
std::string jsonText(const Text& text);
// A number; floats that JSON cannot hold (NaN, infinities) become strings.
std::string jsonFloat(float v);
// The same for a double: the shortest text that reads back as v, the tool's one
// writer of such text (the render record's bounds keep printf's %g forms).
std::string jsonDouble(double v);
// bool, number, text, or a colour as [r, g, b].
std::string jsonValue(const Value& value);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SETTINGS_JSON_H
