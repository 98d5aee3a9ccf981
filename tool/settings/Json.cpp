#include "tool/settings/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/Format.h"

namespace vexil::host {

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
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
