// Parameters by name, as the vexil tool's --set takes them: the exact name,
// or a forgiving form (any case, "-" or "_" for spaces), and a value parsed
// by the parameter's type.
#ifndef VEXIL_TOOL_SETTINGS_SETTINGS_H
#define VEXIL_TOOL_SETTINGS_SETTINGS_H

#include <string>
#include <vector>

#include "host/TextureModule.h"

namespace vexil::host {

// The index of the parameter called name; a UsageError naming the nearest
// names when there is none.
unsigned resolveParameter(const TextureObject& texture, const std::string& name);

// text as a value of the parameter's type: bool (true/false/1/0/on/off/yes/no),
// int, float (also nan, inf), color ("R,G,B" or "#RRGGBB"), string (one of the
// listed choices, when there are any). A UsageError says what would be valid;
// values beyond the tool's limits (checkValueLimits) are refused or, unless
// warn is false (a value that is read once more later), warned of.
Value parseValue(const ParameterInfo& parameter, const std::string& text, bool warn = true);

// Sets the parameter and reads it back; a RuntimeError when the module
// declines or reports another value.
void applyValue(TextureObject& texture, const ParameterInfo& parameter, const Value& value);

// NAME=VALUE, resolved, parsed and applied, in order.
void applySetting(TextureObject& texture, const std::string& setting);

// A new object of the module with each NAME=VALUE applied, in order.
TextureObject configuredTexture(const TextureModule& module, const std::vector<std::string>& settings);

// Splits NAME=VALUE at the first "="; a UsageError without one.
std::pair<std::string, std::string> splitSetting(const std::string& setting);

// The values of a sweep: text split at commas; for a colour parameter each
// value is either "#RRGGBB" or three numbers R,G,B.
std::vector<std::string> splitValueList(const ParameterInfo& parameter, const std::string& text);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SETTINGS_SETTINGS_H
