// The vexil tool's parsers on fuzzed text: numbers, colours, sizes, bounds and
// coordinates (tool/settings/Parse.h), and --set NAME=VALUE settings resolved, parsed
// and applied to a texture of the loaded module (tool/settings/Settings.h), and settings
// files read and applied as --settings does (tool/settings/SettingsFile.h). A bad text
// is a UsageError and nothing else; a value that parses prints back (as the
// tool prints it) and reads again to the same bits, a NaN to a NaN of the
// same sign (NaNs print as "nan" and "-nan" whatever their payload); and the
// module reads back every setting the parser lets through.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>

#include "fuzz/support/Check.h"
#include "fuzz/support/FuzzedData.h"
#include "host/Format.h"
#include "host/TextureModule.h"
#include "tool/base/Errors.h"
#include "tool/settings/Parse.h"
#include "tool/settings/Settings.h"
#include "tool/settings/SettingsFile.h"

namespace {

using namespace vexil::host;

const TextureModule& module() {
    static const TextureModule loaded = TextureModule::load(VEXIL_MODULE_PATH);
    return loaded;
}

// The same float, or both NaN with the same sign: what the printed form keeps.
bool printedAlike(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool printedAlike(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (const float* f = std::get_if<float>(&a)) return printedAlike(*f, std::get<float>(b));
    if (const auto* c = std::get_if<OrzaPlugin::Color>(&a)) {
        const auto& d = std::get<OrzaPlugin::Color>(b);
        return printedAlike(c->r, d.r) && printedAlike(c->g, d.g) && printedAlike(c->b, d.b);
    }
    return a == b;
}

void checkFloatRoundTrip(float v, const std::string& text) {
    const std::string printed = formatFloat(v);
    float again = 0;
    FUZZ_CHECK(readNumber(printed, again), "\"%s\" read, its print \"%s\" does not", text.c_str(), printed.c_str());
    FUZZ_CHECK(printedAlike(v, again), "\"%s\" printed \"%s\" reads as another float", text.c_str(), printed.c_str());
}

// The text of a value as --set takes it: formatValue's form, a text without its quotes.
std::string settable(const Value& v) {
    if (const Text* t = std::get_if<Text>(&v)) return t->value_or("");
    return formatValue(v);
}

void parsers(int which, const std::string& text) {
    switch (which) {
        case 0: {
            int v = 0;
            if (readNumber(text, v)) {
                int again = 0;
                FUZZ_CHECK(readNumber(std::to_string(v), again) && again == v, "int \"%s\"", text.c_str());
            }
            break;
        }
        case 1: {
            float v = 0;
            if (readNumber(text, v)) checkFloatRoundTrip(v, text);
            break;
        }
        case 2: {
            OrzaPlugin::Color c{};
            if (readColor(text, c)) {
                const std::string printed = formatValue(c);
                OrzaPlugin::Color again{};
                FUZZ_CHECK(readColor(printed, again), "colour \"%s\" printed \"%s\"", text.c_str(), printed.c_str());
                FUZZ_CHECK(printedAlike(c, again), "colour \"%s\" printed \"%s\" reads as another", text.c_str(),
                           printed.c_str());
            }
            break;
        }
        case 3: {
            int w = 0, h = 0;
            try {
                parseSize(text, w, h);
            } catch (const UsageError&) {
                break;
            }
            FUZZ_CHECK(w >= 1 && h >= 1 && w <= 16384 && h <= 16384, "size \"%s\" gave %dx%d", text.c_str(), w, h);
            int w2 = 0, h2 = 0;
            parseSize(std::to_string(w) + "x" + std::to_string(h), w2, h2);
            FUZZ_CHECK(w2 == w && h2 == h, "size \"%s\"", text.c_str());
            break;
        }
        case 4: {
            Bounds b;
            try {
                b = parseBounds(text);
            } catch (const UsageError&) {
                break;
            }
            const double all[] = {b.x0, b.y0, b.x1, b.y1};
            std::string printed;
            for (double d : all) {
                FUZZ_CHECK(std::isfinite(d) && static_cast<float>(d) == d, "bounds \"%s\": %g", text.c_str(), d);
                printed += (printed.empty() ? "" : ",") + formatFloat(static_cast<float>(d));
            }
            FUZZ_CHECK(b.x0 != b.x1 && b.y0 != b.y1, "bounds \"%s\" without area", text.c_str());
            const Bounds again = parseBounds(printed);
            FUZZ_CHECK(std::bit_cast<std::uint64_t>(again.x0) == std::bit_cast<std::uint64_t>(b.x0) &&
                           std::bit_cast<std::uint64_t>(again.y0) == std::bit_cast<std::uint64_t>(b.y0) &&
                           std::bit_cast<std::uint64_t>(again.x1) == std::bit_cast<std::uint64_t>(b.x1) &&
                           std::bit_cast<std::uint64_t>(again.y1) == std::bit_cast<std::uint64_t>(b.y1),
                       "bounds \"%s\" printed \"%s\"", text.c_str(), printed.c_str());
            break;
        }
        case 5: {
            float v;
            try {
                v = parseCoordinate(text);
            } catch (const UsageError&) {
                break;
            }
            checkFloatRoundTrip(v, text);
            break;
        }
        case 6: {
            try {
                const float v = parseFiniteFloat("value", text);
                FUZZ_CHECK(std::isfinite(v), "\"%s\" is not finite", text.c_str());
                checkFloatRoundTrip(v, text);
            } catch (const UsageError&) {
            }
            break;
        }
    }
}

// A setting on a fresh texture: a UsageError, or a value the module reads back.
void setting(const std::string& text) {
    TextureObject texture = module().newObject();
    unsigned index;
    std::string valueText;
    try {
        const auto [name, value] = splitSetting(text);
        index = resolveParameter(texture, name);
        valueText = value;
    } catch (const UsageError&) {
        return;
    }
    const ParameterInfo parameter = texture.parameter(index);
    Value value;
    try {
        value = parseValue(parameter, valueText);
    } catch (const UsageError&) {
        return;
    }
    try {
        applyValue(texture, parameter, value);  // sets, reads back and compares the bits
    } catch (const RuntimeError& error) {
        FUZZ_CHECK(false, "\"%s\": %s", text.c_str(), error.what());
    }
    const std::string printed = settable(value);
    const Value again = parseValue(parameter, printed);
    FUZZ_CHECK(printedAlike(again, value), "\"%s\" printed \"%s\" parses to another value", text.c_str(),
               printed.c_str());
    try {
        for (const std::string& item : splitValueList(parameter, valueText)) parseValue(parameter, item);
    } catch (const UsageError&) {
    }
}

// A settings file: read, or refused with a UsageError or a RuntimeError that
// names it in one line; its parameters then apply as --set's would, a
// UsageError or values the module reads back.
void settingsFile(const std::string& text) {
    SettingsFile file;
    try {
        file = settingsFromText(text, "fuzz.json");
    } catch (const UsageError& error) {
        FUZZ_CHECK(std::string(error.what()).starts_with("fuzz.json: "), "unnamed: %s", error.what());
        return;
    } catch (const RuntimeError& error) {
        const std::string what = error.what();
        FUZZ_CHECK(what.starts_with("fuzz.json: ") && what.find('\n') == std::string::npos, "message: %s", error.what());
        return;
    }
    TextureObject texture = module().newObject();
    try {
        applyFileSettings(texture, file.path, file.parameters, noWarning);
    } catch (const UsageError&) {
    } catch (const RuntimeError& error) {
        FUZZ_CHECK(false, "the module declined a value the parser let through: %s", error.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    module();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // A first byte of 0xF8 to 0xFF: a settings file, which may be longer.
    if (data[0] >= 0xF8) {
        if (size <= 4096) settingsFile(text);
        return 0;
    }
    if (size > 256) return 0;
    const int which = data[0] % 8;
    // A printed form that fails to parse again escapes as an exception: a crash of this input.
    if (which < 7)
        parsers(which, text);
    else
        setting(text);
    return 0;
}
