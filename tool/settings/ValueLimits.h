// Values the module stores as given but the tool will not set from its
// command line, or sets with a warning.
#ifndef VEXIL_TOOL_SETTINGS_VALUE_LIMITS_H
#define VEXIL_TOOL_SETTINGS_VALUE_LIMITS_H

#include <functional>
#include <string>

#include "host/TextureModule.h"

namespace vexil::host {

// Octaves (an int parameter of that name): each doubles the frequency, which
// passes the largest double after about 1024 octaves and then leaves every
// line undrawn; long before that, past 64 octaves, the frequency outruns what
// a float position resolves and further octaves only cost time.
constexpr int kOctavesWarning = 64;
constexpr int kMaxOctaves = 1024;

// Where a warning goes: the text without "vexil: warning: ". The command
// line prints it on standard error; the preview server shows it on the page.
using Warnings = std::function<void(const std::string&)>;
void printWarning(const std::string& warning);
// A sink that drops them: for a value that is read once more later.
void noWarning(const std::string& warning);

// A UsageError for a value beyond its limit; a warning for one in the range
// that works but only costs time.
void checkValueLimits(const ParameterInfo& parameter, const Value& value, const Warnings& warn = printWarning);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SETTINGS_VALUE_LIMITS_H
