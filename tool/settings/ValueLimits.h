// Values the module stores as given but the tool will not set from its
// command line, or sets with a warning.
#ifndef VEXIL_TOOL_SETTINGS_VALUE_LIMITS_H
#define VEXIL_TOOL_SETTINGS_VALUE_LIMITS_H

#include "host/TextureModule.h"

namespace vexil::host {

// Octaves (an int parameter of that name): each doubles the frequency, which
// passes the largest double after about 1024 octaves and then leaves every
// line undrawn; long before that, past 64 octaves, the frequency outruns what
// a float position resolves and further octaves only cost time.
constexpr int kOctavesWarning = 64;
constexpr int kMaxOctaves = 1024;

// A UsageError for a value beyond its limit; unless warn is false, a warning
// on standard error for one in the range that works but only costs time.
void checkValueLimits(const ParameterInfo& parameter, const Value& value, bool warn = true);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SETTINGS_VALUE_LIMITS_H
