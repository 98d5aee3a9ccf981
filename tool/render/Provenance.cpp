/*
 * Turns the settings of a render into a record of texts and back. renderProvenance and
 * sweepProvenance share moduleProvenance for the module and the view and differ in the list they
 * fill; attributesOf then escapes and orders the fields. Reading goes the other way:
 * readProvenance takes the texts from an image header, and provenanceFrom checks that the required
 * keys are there and unescapes them. Nothing is kept between calls, but the writing and reading
 * halves must change together, escapedField with unescapedField and lines with entriesOf.
 */
#include "tool/render/Provenance.h"

#include <charconv>
#include <cstdio>

#include "host/Format.h"
#include "tool/base/Errors.h"
#include "tool/image/ImageHeader.h"
#include "tool/settings/Parse.h"

namespace vexil::host {

namespace {

constexpr const char* kPrefix = "vexil:";

// The keys, in the order a PNG holds them.
constexpr const char* kTool = "vexil:tool";
constexpr const char* kModule = "vexil:module";
constexpr const char* kModuleVersion = "vexil:moduleVersion";
constexpr const char* kTemplate = "vexil:template";
constexpr const char* kParameters = "vexil:parameters";
constexpr const char* kSweep = "vexil:sweep";
constexpr const char* kScene = "vexil:scene";
constexpr const char* kSize = "vexil:size";
constexpr const char* kBounds = "vexil:bounds";
constexpr const char* kSlice = "vexil:slice";
constexpr const char* kScale = "vexil:scale";
constexpr const char* kAa = "vexil:aa";
// A key left out here would be kept as unknown even though provenanceFrom reads it, and
// attributesOf would then write it twice.
constexpr const char* kKnown[] = {kTool,  kModule, kModuleVersion, kTemplate, kParameters, kSweep,
                                  kScene, kSize,   kBounds,        kSlice,    kScale,      kAa};

// The length of the UTF-8 sequence that starts at text[at], or 0 when none does.
std::size_t utf8Length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned value = 0;
    if (lead < 0x80) return 1;
    // Bytes 80 to BF only continue a sequence, C0 and C1 could only start overlong forms, and
    // leads above F4 would pass U+10FFFF: these give 0.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, value = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, value = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, value = lead & 0x07;
    else return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds its low six bits: C3 A9 starts as 0x03 and becomes 0xC0 |
        // 0x29 = 0xE9.
        value = (value << 6) | (byte(at + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
    return length;
}

std::string formatViewFloat(double v) { return formatFloat(static_cast<float>(v)); }

ViewText viewTextOf(const RenderSettings& view) {
    ViewText text;
    text.size = std::to_string(view.width) + "x" + std::to_string(view.height);
    text.bounds = formatViewFloat(view.x0) + "," + formatViewFloat(view.y0) + "," + formatViewFloat(view.x1) + "," +
                  formatViewFloat(view.y1);
    text.slice = formatFloat(view.slice);
    text.scale = formatFloat(view.scale);
    text.scene = view.scene == Scene::Sphere ? "sphere" : "plane";
    text.aa = view.aa;
    return text;
}

// Fills what both kinds of record share and leaves parameters and sweep empty for the caller. The
// tool must be set, since attributesOf writes nothing for a record without one.
Provenance moduleProvenance(const TextureModule& module, const RenderSettings& view) {
    Provenance p;
    p.tool = toolVersion();
    p.moduleName = module.name();
    p.moduleVersion = module.version();
    p.moduleTemplate = module.templateName();
    p.view = viewTextOf(view);
    return p;
}

// Lines of "NAME=VALUE" and their reading back.
std::string lines(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text;
    // Escaping leaves no raw newline in an entry and no raw "=" in a name, so the first "=" of a
    // line is the separator: the name a=b with the value c=d becomes a\x3Db=c=d.
    for (const auto& [name, value] : entries)
        text += (text.empty() ? "" : "\n") + escapedField(name, true) + "=" + escapedField(value);
    return text;
}

std::vector<std::pair<std::string, std::string>> entriesOf(const std::string& text, const std::string& path,
                                                           const char* key) {
    std::vector<std::pair<std::string, std::string>> entries;
    if (text.empty()) return entries;
    for (const std::string& line : splitAt(text, '\n')) {
        const std::size_t at = line.find('=');
        if (at == std::string::npos || at == 0)
            throw RuntimeError("cannot read " + path + ": its " + key + " holds \"" + line + "\", not NAME=VALUE");
        // Split first and unescape after: the other way round, an escaped "=" in a name would look
        // like the separator.
        entries.emplace_back(unescapedField(line.substr(0, at)), unescapedField(line.substr(at + 1)));
    }
    return entries;
}

}  // namespace

std::string toolVersion() { return "vexil " VEXIL_TOOL_VERSION; }

std::string escapedField(const std::string& text, bool name) {
    std::string out;
    // Valid sequences are copied whole, while an escape takes one byte and goes on at the next, so
    // a broken sequence does not swallow what follows it: C3 28 becomes \xC3 and then "(".
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const std::size_t length = utf8Length(text, at);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (length == 0 || c < 0x20 || c == 0x7F || (name && c == '=')) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out.append(text, at, length);
            at += length;
            continue;
        }
        ++at;
    }
    return out;
}

// One pass from left to right, so what an escape yields is not read again: two backslashes and an
// n give a backslash and an n, not a newline.
std::string unescapedField(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            out += text[at];
            continue;
        }
        const char kind = at + 1 < text.size() ? text[at + 1] : '\0';
        unsigned byte = 0;
        if (kind == '\\') {
            out += '\\';
            at += 1;
        } else if (kind == 'n') {
            out += '\n';
            at += 1;
        } else if (kind == 'x' && at + 4 <= text.size() &&
                   std::from_chars(text.data() + at + 2, text.data() + at + 4, byte, 16).ptr == text.data() + at + 4) {
            // from_chars had to stop exactly after two hex digits, so \x4G is refused. Three steps
            // here and one in the loop header pass the four characters of the escape.
            out += static_cast<char>(byte);
            at += 3;
        } else {
            throw RuntimeError("the record holds a broken escape in \"" + text + "\"");
        }
    }
    return out;
}

Provenance renderProvenance(const TextureModule& module, const TextureObject& texture, const RenderSettings& view) {
    Provenance p = moduleProvenance(module, view);
    for (const ParameterInfo& parameter : texture.parameters()) {
        // A parameter without a name cannot be set by name; a hidden one takes no value.
        if (!parameter.name || parameter.type == OrzaPlugin::TypeNone) continue;
        // A parameter for which the texture gives no value is left out, not recorded as empty.
        const std::optional<Value> value = texture.value(parameter.index);
        if (value) p.parameters.emplace_back(*parameter.name, formatValue(*value));
    }
    return p;
}

Provenance sweepProvenance(const TextureModule& module, const std::vector<SweptParameter>& swept,
                           const RenderSettings& swatch) {
    Provenance p = moduleProvenance(module, swatch);
    // isSweep() looks only at whether this list has entries, so an empty swept would be written as
    // a single render without parameters.
    for (const SweptParameter& parameter : swept) {
        std::string list;
        for (const Value& value : parameter.values) list += (list.empty() ? "" : ",") + formatValue(value);
        p.sweep.emplace_back(parameter.name, list);
    }
    return p;
}

Attributes attributesOf(const Provenance& p) {
    if (p.tool.empty()) return {};
    Attributes a = {{kTool, escapedField(p.tool)},
                    {kModule, escapedField(p.moduleName)},
                    {kModuleVersion, escapedField(p.moduleVersion)},
                    {kTemplate, escapedField(p.moduleTemplate)}};
    // Just one of the two keys is written, and provenanceFrom tells the kinds apart by it.
    // kParameters goes in even when the list is empty, because the reader requires it.
    a.emplace_back(p.isSweep() ? kSweep : kParameters, lines(p.isSweep() ? p.sweep : p.parameters));
    a.insert(a.end(), {{kScene, p.view.scene},
                       {kSize, p.view.size},
                       {kBounds, p.view.bounds},
                       {kSlice, p.view.slice},
                       {kScale, p.view.scale},
                       {kAa, std::to_string(p.view.aa)}});
    // These still hold the text as it was read, escapes included, so escaping them here would
    // change them.
    a.insert(a.end(), p.unknown.begin(), p.unknown.end());
    return a;
}

Provenance provenanceFrom(const Attributes& attributes, const std::string& path) {
    Provenance p;
    const auto find = [&](const char* key) -> const std::string* {
        for (const auto& [name, value] : attributes)
            if (name == key) return &value;
        return nullptr;
    };
    bool any = false;
    for (const auto& [name, value] : attributes) {
        if (name.rfind(kPrefix, 0) != 0) continue;
        // Unknown keys count too, so a file with only those fails below for lacking vexil:tool,
        // not for holding no record.
        any = true;
        bool known = false;
        for (const char* key : kKnown) known = known || name == key;
        if (!known) p.unknown.emplace_back(name, value);
    }
    if (!any) throw RuntimeError(path + " holds no record of how it was made (no vexil: attributes)");
    const auto required = [&](const char* key) {
        const std::string* value = find(key);
        if (!value) throw RuntimeError("cannot read " + path + "'s record of how it was made: it lacks " + key);
        return *value;
    };
    p.tool = unescapedField(required(kTool));
    p.moduleName = unescapedField(required(kModule));
    p.moduleVersion = unescapedField(required(kModuleVersion));
    p.moduleTemplate = unescapedField(required(kTemplate));
    // The presence of kSweep alone decides the kind; kParameters is then neither required nor
    // read.
    if (const std::string* sweep = find(kSweep)) {
        p.sweep = entriesOf(*sweep, path, kSweep);
    } else {
        p.parameters = entriesOf(required(kParameters), path, kParameters);
    }
    // The view texts are taken as they stand, since attributesOf writes them without escaping;
    // only aa is turned into a number and checked here.
    p.view.scene = required(kScene);
    p.view.size = required(kSize);
    p.view.bounds = required(kBounds);
    p.view.slice = required(kSlice);
    p.view.scale = required(kScale);
    const std::string aa = required(kAa);
    if (!readNumber(aa, p.view.aa))
        throw RuntimeError("cannot read " + path + "'s record of how it was made: its " + kAa + " is \"" + aa + "\"");
    return p;
}

Provenance readProvenance(const std::string& path) {
    return provenanceFrom(readImageHeader(path, PngTexts::All).texts, path);
}

}  // namespace vexil::host
