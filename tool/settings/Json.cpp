#include "tool/settings/Json.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "host/Format.h"

namespace vexil::host {

// The text as UTF-8 with every invalid sequence replaced by U+FFFD: a file's
// texts are whatever its writer put there, and JSON is UTF-8 or no JSON.
std::string jsonString(const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string jsonText(const Text& text) { return text ? jsonString(*text) : "null"; }

std::string jsonFloat(float v) {
    const std::string s = formatFloat(v);
    return std::isfinite(v) ? s : jsonString(s);
}

std::string jsonDouble(double v) {
    if (std::isnan(v)) return jsonString(std::signbit(v) ? "-nan" : "nan");
    if (std::isinf(v)) return jsonString(v < 0 ? "-inf" : "inf");
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

std::string jsonValue(const Value& value) {
    struct Visitor {
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(int v) const { return std::to_string(v); }
        std::string operator()(float v) const { return jsonFloat(v); }
        std::string operator()(const Text& v) const { return jsonText(v); }
        std::string operator()(const OrzaPlugin::Color& c) const {
            return "[" + jsonFloat(c.r) + ", " + jsonFloat(c.g) + ", " + jsonFloat(c.b) + "]";
        }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace vexil::host
