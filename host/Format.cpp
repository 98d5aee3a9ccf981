/*
 * Turns parameter values into text by visiting the variant; single floats and colour channels
 * share one routine, so they read alike.
 */
#include "host/Format.h"

#include <charconv>
#include <cmath>

namespace vexil::host {

std::string formatFloat(float value) {
    // NaN is spelled out here, sign included, so its text does not depend on the library's
    // to_chars.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating null, so result.ptr marks the end.
    return std::string(buffer, result.ptr);
}

std::string formatValue(const Value& value) {
    struct Formatter {
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(int v) const { return std::to_string(v); }
        std::string operator()(float v) const { return formatFloat(v); }
        std::string operator()(const Text& v) const { return v ? "\"" + *v + "\"" : "(none)"; }
        std::string operator()(const OrzaPlugin::Color& v) const {
            return formatFloat(v.r) + "," + formatFloat(v.g) + "," + formatFloat(v.b);
        }
    };
    return std::visit(Formatter{}, value);
}

}  // namespace vexil::host
