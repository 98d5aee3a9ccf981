/*
 * Holds the int parameter named Octaves to two limits, throwing above the upper one and optionally
 * warning between them; every other parameter passes unchecked.
 */
#include "tool/settings/ValueLimits.h"

#include <iostream>
#include <string>

#include "tool/base/Errors.h"

namespace vexil::host {

void checkValueLimits(const ParameterInfo& parameter, const Value& value, bool warn) {
    if (parameter.type != OrzaPlugin::TypeInt || parameter.name != Text("Octaves")) return;
    const int octaves = std::get<int>(value);
    // So 64 passes silently, 65 to 1024 can warn, and 1025 throws even when warn is false.
    if (octaves > kMaxOctaves)
        throw UsageError("invalid value \"" + std::to_string(octaves) + "\" for \"Octaves\"; expected at most " +
                         std::to_string(kMaxOctaves) + ": beyond that the frequency overflows and the picture is empty");
    if (warn && octaves > kOctavesWarning)
        std::cerr << "vexil: warning: Octaves " << octaves << " is above " << kOctavesWarning
                  << ": octaves past that sample finer than a float position resolves, costing time for no detail\n";
}

}  // namespace vexil::host
