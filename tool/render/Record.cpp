#include "tool/render/Record.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "host/Format.h"
#include "tool/base/Errors.h"
#include "tool/render/RecordText.h"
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
// The view: "vexil:" and the name of each recorded option of kViewOptions.
constexpr const char* kSize = "vexil:size";
constexpr const char* kTile = "vexil:tile";  // "X,Y,W,H of FWxFH"
constexpr const char* kFrame = "vexil:frame";
constexpr const char* kPixels = "vexil:pixels";
constexpr const char* kDigest = "vexil:settingsDigest";
constexpr const char* kPixelsDigest = "vexil:pixelsDigest";
// vexil 1.0's farm outputs: "key=value" lines of the module, every parameter
// and the view, whose FNV-1a 64 the digest was. Read, never written.
constexpr const char* kSettings = "vexil:settings";
constexpr const char* kKnown[] = {kTool, kModule, kModuleVersion, kTemplate, kParameters, kSweep,
                                  kTile, kFrame,  kPixels,        kDigest,   kPixelsDigest, kSettings};

std::string viewKey(const ViewOption& option) { return std::string(kPrefix) + option.name; }

// The recorded view options' values, in the table's order, as "name=value".
Entries viewLines(const ViewText& view) {
    Entries out;
    for (const ViewOption& option : kViewOptions)
        if (option.recorded)
            out.emplace_back(option.name, option.text ? view.*option.text : std::to_string(view.*option.number));
    return out;
}

bool isKnown(const std::string& key) {
    for (const char* known : kKnown)
        if (key == known) return true;
    for (const ViewOption& option : kViewOptions)
        if (option.recorded && key == viewKey(option)) return true;
    return false;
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

Record moduleRecord(const TextureModule& module, const RenderSettings& view) {
    Record r;
    r.tool = toolVersion();
    r.moduleName = module.name();
    r.moduleVersion = module.version();
    r.moduleTemplate = module.templateName();
    r.view = viewTextOf(view);
    return r;
}

// Lines of "NAME=VALUE" and their reading back.
std::string lines(const Entries& entries) {
    std::string text;
    for (const auto& [name, value] : entries)
        text += (text.empty() ? "" : "\n") + escapedField(name, true) + "=" + escapedField(value);
    return text;
}

Entries entriesOf(const std::string& text, const std::string& path, const char* key) {
    Entries entries;
    if (text.empty()) return entries;
    for (const std::string& line : splitAt(text, '\n')) {
        const std::size_t at = line.find('=');
        if (at == std::string::npos || at == 0)
            throw RuntimeError("cannot read " + path + ": its " + key + " holds \"" + line + "\", not NAME=VALUE");
        entries.emplace_back(unescapedField(line.substr(0, at)), unescapedField(line.substr(at + 1)));
    }
    return entries;
}

std::string fnv1a64(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, hash);
    return hex;
}

// The settings as "key=value" lines, in one order: what the digest is of, and
// what firstDifference walks.
Entries settingsLines(const Record& r) {
    Entries out = {{"module", r.moduleName}, {"version", r.moduleVersion}, {"template", r.moduleTemplate}};
    for (const auto& [name, value] : r.parameters) out.emplace_back("parameter " + name, value);
    for (const auto& [name, list] : r.sweep) out.emplace_back("sweep " + name, list);
    const Entries view = viewLines(r.view);
    out.insert(out.end(), view.begin(), view.end());
    return out;
}

std::string placeText(const PixelWindow& w, int fullWidth, int fullHeight) {
    return std::to_string(w.x) + "," + std::to_string(w.y) + "," + std::to_string(w.width) + "," +
           std::to_string(w.height) + " of " + std::to_string(fullWidth) + "x" + std::to_string(fullHeight);
}

// "X,Y,W,H of FWxFH": the window and the full size it lies in; false when
// the text is not that.
bool readPlace(const std::string& text, PixelWindow& window, int& fullWidth, int& fullHeight) {
    int end = 0;
    return std::sscanf(text.c_str(), "%d,%d,%d,%d of %dx%d%n", &window.x, &window.y, &window.width, &window.height,
                       &fullWidth, &fullHeight, &end) == 6 &&
           static_cast<std::size_t>(end) == text.size() && placeText(window, fullWidth, fullHeight) == text;
}

// The full size that the record's view names.
void fullSize(const Record& r, int& width, int& height, const std::string& path) {
    try {
        parseSize(r.view.size, width, height, 1 << 30);
    } catch (const UsageError&) {
        throw RuntimeError("cannot read " + path + "'s record of how it was made: its " + kSize + " is \"" +
                           r.view.size + "\"");
    }
}

// A vexil 1.0 farm output's second record: each of its lines must say what
// the record says, so that the record read is the one the pixels were made by.
void checkSettingsOf10(const Record& r, const std::string& settings, const std::string& digest,
                       const std::string& path) {
    const std::string why = "cannot read " + path + "'s record of how it was made: ";
    if (fnv1a64(settings) != digest) throw RuntimeError(why + "its " + kDigest + " is not that of its " + kSettings);
    Entries expected = {{"module", r.moduleName}, {"version", r.moduleVersion}};
    for (const auto& [name, value] : r.parameters) expected.emplace_back("parameter " + name, value);
    for (const auto& entry : viewLines(r.view))
        if (entry.first != "bounds") expected.push_back(entry);
    Entries found;
    for (const std::string& line : splitAt(settings, '\n')) {
        if (line.empty()) continue;
        const std::size_t at = line.find('=', line.starts_with("parameter ") ? 10 : 0);
        if (at == std::string::npos) throw RuntimeError(why + "its " + kSettings + " holds \"" + line + "\"");
        found.emplace_back(line.substr(0, at), line.substr(at + 1));
    }
    // Bounds there are exact doubles, here the options' floats: both read to
    // the same view. Parameters that cannot be set by name stand only there.
    for (const auto& entry : expected) {
        const auto it = std::find_if(found.begin(), found.end(), [&](const auto& e) { return e.first == entry.first; });
        if (it == found.end() || it->second != entry.second)
            throw RuntimeError(why + "its " + kSettings + " and the rest of its record disagree on " + entry.first);
    }
}

}  // namespace

std::string toolVersion() { return "vexil " VEXIL_TOOL_VERSION; }

Record renderRecord(const TextureModule& module, const TextureObject& texture, const RenderSettings& view,
                    std::optional<int> frame) {
    Record r = moduleRecord(module, view);
    for (const ParameterInfo& parameter : texture.parameters()) {
        // A parameter without a name cannot be set by name; a hidden one takes no value.
        if (!parameter.name || parameter.type == OrzaPlugin::TypeNone) continue;
        const std::optional<Value> value = texture.value(parameter.index);
        if (value) r.parameters.emplace_back(*parameter.name, formatValue(*value));
    }
    if (view.window.width > 0) r.window = view.window;
    r.frame = frame;
    return r;
}

Record sweepRecord(const TextureModule& module, const std::vector<SweptParameter>& swept,
                   const RenderSettings& swatch) {
    Record r = moduleRecord(module, swatch);
    for (const SweptParameter& parameter : swept) {
        std::string list;
        for (const Value& value : parameter.values) list += (list.empty() ? "" : ",") + formatValue(value);
        r.sweep.emplace_back(parameter.name, list);
    }
    return r;
}

std::string pixelsText(ImageFormat format, const PngEncoding& png, const ExrEncoding& exr) {
    if (format == ImageFormat::Exr) return exr.type == ExrPixelType::Half ? "half" : "float";
    return std::to_string(png.depth) + "-bit " + (png.linear ? "linear" : "sRGB");
}

std::string settingsDigest(const Record& r) {
    std::string text;
    for (const auto& [key, value] : settingsLines(r)) text += escapedField(key, true) + "=" + escapedField(value) + "\n";
    return fnv1a64(text);
}

RecordLabels labelsOf(Record r, const std::string& pixels) {
    RecordLabels labels;
    if (r.tool.empty()) return labels;
    r.pixels = pixels;
    r.digest = settingsDigest(r);
    Attributes& a = labels.texts;
    a = {{kTool, escapedField(r.tool)},
         {kModule, escapedField(r.moduleName)},
         {kModuleVersion, escapedField(r.moduleVersion)},
         {kTemplate, escapedField(r.moduleTemplate)}};
    a.emplace_back(r.isSweep() ? kSweep : kParameters, lines(r.isSweep() ? r.sweep : r.parameters));
    for (const auto& [name, value] : viewLines(r.view)) a.emplace_back(kPrefix + name, value);
    if (r.window) {
        ImageWindow& place = labels.window.emplace();
        fullSize(r, place.fullWidth, place.fullHeight, "the image");
        place.x = r.window->x;
        place.y = r.window->y;
        a.emplace_back(kTile, placeText(*r.window, place.fullWidth, place.fullHeight));
    }
    if (r.frame) a.emplace_back(kFrame, std::to_string(*r.frame));
    a.insert(a.end(), {{kPixels, r.pixels}, {kDigest, r.digest}});
    a.insert(a.end(), r.unknown.begin(), r.unknown.end());
    // The writer adds the pixels' digest once it has the stored samples.
    labels.pixelsDigestKey = kPixelsDigest;
    return labels;
}

Record recordFrom(const Attributes& attributes, const std::string& path) {
    Record r;
    const auto find = [&](const char* key) -> const std::string* {
        for (const auto& [name, value] : attributes)
            if (name == key) return &value;
        return nullptr;
    };
    bool any = false;
    for (const auto& [name, value] : attributes) {
        if (name.rfind(kPrefix, 0) != 0) continue;
        any = true;
        if (!isKnown(name)) r.unknown.emplace_back(name, value);
    }
    if (!any) throw RuntimeError(path + " holds no record of how it was made (no vexil: attributes)");
    const std::string why = "cannot read " + path + "'s record of how it was made: ";
    const auto required = [&](const char* key) {
        const std::string* value = find(key);
        if (!value) throw RuntimeError(why + "it lacks " + key);
        return *value;
    };
    r.tool = unescapedField(required(kTool));
    r.moduleName = unescapedField(required(kModule));
    r.moduleVersion = unescapedField(required(kModuleVersion));
    r.moduleTemplate = unescapedField(required(kTemplate));
    if (const std::string* sweep = find(kSweep)) {
        r.sweep = entriesOf(*sweep, path, kSweep);
    } else {
        r.parameters = entriesOf(required(kParameters), path, kParameters);
    }
    for (const ViewOption& option : kViewOptions) {
        if (!option.recorded) continue;
        const std::string key = viewKey(option), value = required(key.c_str());
        if (option.text)
            r.view.*option.text = value;
        else if (!readNumber(value, r.view.*option.number))
            throw RuntimeError(why + "its " + key + " is \"" + value + "\"");
    }

    // Where the file lies in the full image, and which frame it is.
    if (const std::string* tile = find(kTile)) {
        PixelWindow window;
        int width = 0, height = 0, recordedWidth = 0, recordedHeight = 0;
        if (!readPlace(*tile, window, width, height))
            throw RuntimeError(why + "its " + kTile + " is \"" + *tile + "\", not X,Y,W,H of WIDTHxHEIGHT");
        fullSize(r, recordedWidth, recordedHeight, path);
        if (width != recordedWidth || height != recordedHeight || window.x < 0 || window.y < 0 || window.width <= 0 ||
            window.height <= 0 || window.x > width - window.width || window.y > height - window.height)
            throw RuntimeError(why + "its " + kTile + " \"" + *tile + "\" does not lie in its " + kSize + " " +
                               r.view.size);
        // vexil 1.0 labelled a whole image's frames with a window of all of it.
        if (window.width != width || window.height != height) r.window = window;
    }
    if (const std::string* frame = find(kFrame)) {
        int number = 0;
        if (!readNumber(*frame, number) || number < 0 || std::to_string(number) != *frame)
            throw RuntimeError(why + "its " + kFrame + " is \"" + *frame + "\"");
        r.frame = number;
    }
    if (const std::string* pixels = find(kPixels)) r.pixels = *pixels;
    if (const std::string* digest = find(kDigest)) r.digest = *digest;
    if (const std::string* pixelsDigest = find(kPixelsDigest)) {
        if (pixelsDigest->size() != 16 || pixelsDigest->find_first_not_of("0123456789abcdef") != std::string::npos)
            throw RuntimeError(why + "its " + kPixelsDigest + " is \"" + *pixelsDigest + "\", not 16 hex digits");
        r.pixelsDigest = *pixelsDigest;
    }

    // vexil 1.0 farm outputs: the digest was of the second record, which must
    // agree with this one; the record read then has the digest of its own.
    if (const std::string* settings = find(kSettings)) {
        checkSettingsOf10(r, *settings, r.digest, path);
        r.digest = settingsDigest(r);
    }
    return r;
}

Record readRecord(const std::string& path, PngTexts texts) {
    return recordFrom(readImageHeader(path, texts).texts, path);
}

void checkIntact(const Record& record, const std::string& path) {
    if (record.digest.empty()) return;  // a plain render of vexil 1.0: nothing to check against
    if (record.digest != settingsDigest(record))
        throw RuntimeError(path + "'s record does not match itself: its " + std::string(kDigest) +
                           " is not that of its settings, so it was edited after the pixels were made");
}

std::string firstDifference(const Record& record, const Record& other) {
    const Entries a = settingsLines(record), b = settingsLines(other);
    for (std::size_t k = 0; k < a.size() || k < b.size(); ++k) {
        const std::string mine = k < a.size() ? a[k].first + "=" + a[k].second : "(nothing)";
        const std::string theirs = k < b.size() ? b[k].first + "=" + b[k].second : "(nothing)";
        if (mine != theirs) return mine + " against " + theirs;
    }
    return "";
}

}  // namespace vexil::host
