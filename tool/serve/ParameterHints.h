// What the preview page offers for a parameter beyond what the module says:
// a slider's range and step, and one line of help. The module's own names and
// texts stay as they are; these only add to them.
#ifndef VEXIL_TOOL_SERVE_PARAMETER_HINTS_H
#define VEXIL_TOOL_SERVE_PARAMETER_HINTS_H

#include <optional>
#include <string>

#include "host/TextureModule.h"

namespace vexil::host {

struct ParameterHint {
    double min = 0.0;  // a float's slider, an int's box
    double max = 1.0;
    double step = 0.01;
    std::string help;  // empty when the host knows nothing to add
};

// The hint for one parameter of the module called moduleName: from the table
// for the modules this host knows, otherwise a range around the parameter's
// value (0 to 1 for floats that start there, 0 to twice the value above it).
ParameterHint hintFor(const std::string& moduleName, const ParameterInfo& parameter,
                      const std::optional<Value>& value);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SERVE_PARAMETER_HINTS_H
