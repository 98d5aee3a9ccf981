#include "tool/render/Record.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "host/Battery.h"
#include "host/Format.h"
#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/render/RecordText.h"
#include "tool/render/ViewText.h"
#include "tool/settings/Parse.h"

namespace vexil::host {

namespace {

constexpr const char* kPrefix = "vexil:";

// The keys, in the order a PNG holds them.
constexpr const char* kTool = "vexil:tool";
constexpr const char* kModule = "vexil:module";
constexpr const char* kModuleVersion = "vexil:moduleVersion";
constexpr const char* kTemplate = "vexil:template";
constexpr const char* kCosine = "vexil:cosine";
constexpr const char* kParameters = "vexil:parameters";
constexpr const char* kSweep = "vexil:sweep";
// The view: "vexil:" and the name of each recorded option of kViewOptions.
constexpr const char* kSize = "vexil:size";
constexpr const char* kTile = "vexil:tile";  // "X,Y,W,H of FWxFH"
constexpr const char* kFrame = "vexil:frame";
// A colour conversion: "FROM -> TO", the config's name and its cache ID.
constexpr const char* kColorspace = "vexil:colorspace";
constexpr const char* kOcioConfig = "vexil:ocioConfig";
constexpr const char* kOcioCacheId = "vexil:ocioCacheID";
constexpr const char* kArrow = " -> ";
constexpr const char* kPixels = "vexil:pixels";
constexpr const char* kDigest = "vexil:settingsDigest";
constexpr const char* kPixelsDigest = "vexil:pixelsDigest";
// vexil 1.0's farm outputs: "key=value" lines of the module, every parameter
// and the view, whose FNV-1a 64 the digest was. Read, never written.
constexpr const char* kSettings = "vexil:settings";
constexpr const char* kKnown[] = {kTool,      kModule,     kModuleVersion, kTemplate, kCosine,
                                  kParameters, kSweep,     kTile,          kFrame,    kColorspace,
                                  kOcioConfig, kOcioCacheId, kPixels,      kDigest,   kPixelsDigest, kSettings};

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
    r.cosine = paintedCosine(module);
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

// The start of every message about a record that does not read.
std::string unreadable(const std::string& path) { return "cannot read " + path + "'s record of how it was made: "; }

// A field as the record escapes it, read back; a broken escape names the file and the key.
std::string unescaped(const std::string& text, const std::string& path, const char* key) {
    try {
        return unescapedField(text);
    } catch (const RuntimeError& error) {
        throw RuntimeError(unreadable(path) + "its " + key + " " + error.what());
    }
}

// Each name once: a second line of a name would leave which one holds to
// the order of reading.
Entries entriesOf(const std::string& text, const std::string& path, const char* key) {
    Entries entries;
    if (text.empty()) return entries;
    for (const std::string& line : splitAt(text, '\n')) {
        const std::size_t at = line.find('=');
        if (at == std::string::npos || at == 0)
            throw RuntimeError(unreadable(path) + "its " + key + " holds " + quotedText(line) + ", not NAME=VALUE");
        std::string name = unescaped(line.substr(0, at), path, key);
        for (const auto& [given, value] : entries)
            if (given == name)
                throw RuntimeError(unreadable(path) + "its " + key + " gives " + quotedText(name) + " twice");
        entries.emplace_back(std::move(name), unescaped(line.substr(at + 1), path, key));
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
// what firstDifference walks. The cosine makes pixels too, but the C
// library's has no line: a record of vexil 1.0, which names no cosine and
// painted with that one, keeps its digest, and a render of its settings with
// the C library's cos today has the same.
Entries settingsLines(const Record& r) {
    Entries out = {{"module", r.moduleName}, {"version", r.moduleVersion}, {"template", r.moduleTemplate}};
    if (recordedCosine(r) != "libm") out.emplace_back("cosine", r.cosine);
    for (const auto& [name, value] : r.parameters) out.emplace_back("parameter " + name, value);
    for (const auto& [name, list] : r.sweep) out.emplace_back("sweep " + name, list);
    const Entries view = viewLines(r.view);
    out.insert(out.end(), view.begin(), view.end());
    if (!r.colorspace.empty())
        out.insert(out.end(), {{"colorspace", r.colorspace}, {"ocio config", r.ocioConfig}, {"ocio cache", r.ocioCacheId}});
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
        throw RuntimeError(unreadable(path) + "its " + kSize + " is " + quotedText(r.view.size));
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
        if (at == std::string::npos) throw RuntimeError(why + "its " + kSettings + " holds " + quotedText(line));
        found.emplace_back(line.substr(0, at), line.substr(at + 1));
    }
    // Bounds there are exact doubles, here the options' floats: both read to
    // the same view. Parameters that cannot be set by name stand only there.
    for (const auto& entry : expected) {
        const auto it = std::find_if(found.begin(), found.end(), [&](const auto& e) { return e.first == entry.first; });
        if (it == found.end() || it->second != entry.second)
            throw RuntimeError(why + "its " + kSettings + " and the rest of its record disagree on " +
                               messageText(entry.first));
    }
}

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// Where a file's pixels lie: a PNG's size, and its oFFs offset where it has
// one; an OpenEXR file's data window in its display window, or its size when
// the two are one at the origin.
std::string storedText(const ImageHeader& header) {
    const std::string size = sizeText(header.width, header.height) + " pixels";
    if (!header.window) return size;
    const ImageWindow& w = *header.window;
    if (header.format == ImageFormat::Png) return size + " at " + std::to_string(w.x) + "," + std::to_string(w.y);
    if (w.fullX == 0 && w.fullY == 0 && w.x == 0 && w.y == 0 && w.fullWidth == header.width &&
        w.fullHeight == header.height)
        return size;
    std::string text =
        placeText({w.x - w.fullX, w.y - w.fullY, header.width, header.height}, w.fullWidth, w.fullHeight);
    if (w.fullX != 0 || w.fullY != 0) text += " at " + std::to_string(w.fullX) + "," + std::to_string(w.fullY);
    return text;
}

// Whether the file's pixels are where the record puts them: a whole image
// of the record's size, or its window of the full image (in an OpenEXR file
// the data window inside a display window at the origin, in a PNG its oFFs
// offset where it has one: files of older tools have none).
std::string pixelsMismatchOf(const Record& r, const ImageHeader& header) {
    if (r.isSweep()) return "";
    int fullWidth = 0, fullHeight = 0;
    parseSize(r.view.size, fullWidth, fullHeight, kMaxFullSide);  // read by recordFrom already
    const PixelWindow want = r.window.value_or(PixelWindow{0, 0, fullWidth, fullHeight});
    bool fits = header.width == want.width && header.height == want.height;
    if (header.window && header.format == ImageFormat::Png) {
        fits = fits && header.window->x == want.x && header.window->y == want.y;
    } else if (header.window) {
        const ImageWindow& w = *header.window;
        fits = fits && w.fullX == 0 && w.fullY == 0 && w.fullWidth == fullWidth && w.fullHeight == fullHeight &&
               w.x == want.x && w.y == want.y;
    }
    if (fits) return "";
    const std::string recorded = r.window ? placeText(want, fullWidth, fullHeight) : sizeText(fullWidth, fullHeight);
    return "the record says " + recorded + ", the file holds " + storedText(header);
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
    if (format == ImageFormat::Png) return std::to_string(png.depth) + "-bit " + (png.displayCodes ? "display codes" : png.linear ? "linear" : "sRGB");
    // ZIP, in scan lines, is every file of old: its text stays the type alone.
    std::string text = exr.type == ExrPixelType::Half ? "half" : "float";
    if (exr.method() != ExrCompression::Zip) text += ", " + exrCompressionName(exr.method());
    if (exr.tiled()) text += ", tiles " + std::to_string(exr.tileWidth) + "x" + std::to_string(exr.tileHeight);
    if (exr.mipmap) text += ", mipmap";
    return text;
}

std::string pixelsType(const std::string& pixels) { return pixels.substr(0, pixels.find(", ")); }

bool lossyPixels(const std::string& pixels) {
    for (std::size_t start = pixels.find(", "); start != std::string::npos;) {
        start += 2;
        const std::size_t end = pixels.find(", ", start);
        const std::string word = pixels.substr(start, end == std::string::npos ? end : end - start);
        try {
            if (isLossy(exrCompressionOf(word))) return true;
        } catch (const UsageError&) {
            // Not a compression: tiles, levels.
        }
        start = end;
    }
    return false;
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
    if (!r.cosine.empty()) a.emplace_back(kCosine, r.cosine);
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
    if (!r.colorspace.empty()) {
        a.emplace_back(kColorspace, escapedField(r.colorspace));
        if (!r.ocioConfig.empty()) a.emplace_back(kOcioConfig, escapedField(r.ocioConfig));
        a.emplace_back(kOcioCacheId, escapedField(r.ocioCacheId));
    }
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
    const std::string why = unreadable(path);
    for (std::size_t k = 0; k < attributes.size(); ++k) {
        const auto& [name, value] = attributes[k];
        if (name.rfind(kPrefix, 0) != 0) continue;
        any = true;
        // A PNG may hold two text chunks of one key; which of them the record is would be a guess.
        for (std::size_t later = k + 1; later < attributes.size(); ++later)
            if (attributes[later].first == name) throw RuntimeError(why + "it holds " + messageText(name) + " twice");
        if (!isKnown(name)) r.unknown.emplace_back(name, value);
    }
    if (!any) throw RuntimeError(path + " holds no record of how it was made (no vexil: attributes)");
    const auto required = [&](const char* key) {
        const std::string* value = find(key);
        if (!value) throw RuntimeError(why + "it lacks " + key);
        return *value;
    };
    r.tool = unescaped(required(kTool), path, kTool);
    r.moduleName = unescaped(required(kModule), path, kModule);
    r.moduleVersion = unescaped(required(kModuleVersion), path, kModuleVersion);
    r.moduleTemplate = unescaped(required(kTemplate), path, kTemplate);
    if (const std::string* cosine = find(kCosine)) {
        if (*cosine != "portable-cr" && *cosine != "libm")
            throw RuntimeError(why + "its " + kCosine + " is " + quotedText(*cosine) + ", not portable-cr or libm");
        r.cosine = *cosine;
    }
    if (const std::string* sweep = find(kSweep)) {
        if (find(kParameters)) throw RuntimeError(why + "it holds both " + kSweep + " and " + kParameters);
        r.sweep = entriesOf(*sweep, path, kSweep);
        if (r.sweep.empty()) throw RuntimeError(why + "its " + kSweep + " names no parameter");
    } else {
        r.parameters = entriesOf(required(kParameters), path, kParameters);
    }
    for (const ViewOption& option : kViewOptions) {
        if (!option.recorded) continue;
        const std::string key = viewKey(option), value = required(key.c_str());
        if (option.text)
            r.view.*option.text = value;
        else if (!readNumber(value, r.view.*option.number))
            throw RuntimeError(why + "its " + key + " is " + quotedText(value));
    }
    // The view reads as the command line's options read: a tile's full image
    // may be larger than a whole render (render --like says so of a whole one).
    try {
        ViewText view = r.view;
        view.maxSide = kMaxFullSide;
        readView(view, kDefaultSide);
    } catch (const UsageError& error) {
        throw RuntimeError(why + "its record holds " + error.what());
    }

    // Where the file lies in the full image, and which frame it is.
    if (const std::string* tile = find(kTile)) {
        PixelWindow window;
        int width = 0, height = 0, recordedWidth = 0, recordedHeight = 0;
        if (!readPlace(*tile, window, width, height))
            throw RuntimeError(why + "its " + kTile + " is " + quotedText(*tile) + ", not X,Y,W,H of WIDTHxHEIGHT");
        fullSize(r, recordedWidth, recordedHeight, path);
        if (width != recordedWidth || height != recordedHeight || window.x < 0 || window.y < 0 || window.width <= 0 ||
            window.height <= 0 || window.x > width - window.width || window.y > height - window.height)
            throw RuntimeError(why + "its " + kTile + " " + quotedText(*tile) + " does not lie in its " + kSize + " " +
                               messageText(r.view.size));
        // vexil 1.0 labelled a whole image's frames with a window of all of it.
        if (window.width != width || window.height != height) r.window = window;
    }
    if (const std::string* frame = find(kFrame)) {
        int number = 0;
        if (!readNumber(*frame, number) || number < 0 || std::to_string(number) != *frame)
            throw RuntimeError(why + "its " + kFrame + " is " + quotedText(*frame));
        r.frame = number;
    }
    if (const std::string* colorspace = find(kColorspace)) {
        r.colorspace = unescaped(*colorspace, path, kColorspace);
        const std::size_t at = r.colorspace.find(kArrow);
        if (at == std::string::npos || at == 0 || at + 4 >= r.colorspace.size())
            throw RuntimeError(why + "its " + kColorspace + " is " + quotedText(r.colorspace) + ", not FROM -> TO");
        r.ocioCacheId = unescaped(required(kOcioCacheId), path, kOcioCacheId);
        if (r.ocioCacheId.empty()) throw RuntimeError(why + "its " + kOcioCacheId + " is empty");
        if (const std::string* config = find(kOcioConfig)) r.ocioConfig = unescaped(*config, path, kOcioConfig);
    } else if (find(kOcioConfig) || find(kOcioCacheId)) {
        throw RuntimeError(why + "it names an OpenColorIO config but no " + kColorspace);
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
    const ImageHeader header = readImageHeader(path, texts);
    Record record = recordFrom(header.texts, path);
    record.pixelsMismatch = pixelsMismatchOf(record, header);
    return record;
}

void checkIntact(const Record& record, const std::string& path) {
    if (record.digest.empty()) return;  // a plain render of vexil 1.0: nothing to check against
    if (record.digest != settingsDigest(record))
        throw RuntimeError(path + "'s record does not match itself: its " + std::string(kDigest) +
                           " is not that of its settings, so it was edited after the pixels were made");
}

std::string recordedCosine(const Record& record) { return record.cosine.empty() ? "libm" : record.cosine; }

std::string paintedCosine(const TextureModule& module) {
    try {
        return recordedCosineName(cosineOf(module));
    } catch (const std::exception&) {
        return "";
    }
}

std::string cosineMismatch(const Record& record, const TextureModule& module, const std::string& image) {
    const std::string painted = recordedCosine(record), paints = paintedCosine(module);
    if (paints.empty() || painted == paints) return "";
    return image + " was painted with the " + painted + " cosine" +
           (record.cosine.empty() ? " (its tool names none; vexil 1.0's took the C library's)" : "") + ", " +
           module.path() + " paints with " + paints;
}

std::string firstDifference(const Record& record, const Record& other) {
    // A record without a cosine is one of the C library's: named as such, and
    // left out of the lines, so that they compare line by line.
    if (recordedCosine(record) != recordedCosine(other))
        return messageText("cosine=" + recordedCosine(record)) + " against " + messageText("cosine=" + recordedCosine(other));
    Record plain = record, plainOther = other;
    plain.cosine = plainOther.cosine = "";
    const Entries a = settingsLines(plain), b = settingsLines(plainOther);
    for (std::size_t k = 0; k < a.size() || k < b.size(); ++k) {
        const std::string mine = k < a.size() ? a[k].first + "=" + a[k].second : "(nothing)";
        const std::string theirs = k < b.size() ? b[k].first + "=" + b[k].second : "(nothing)";
        if (mine != theirs) return messageText(mine) + " against " + messageText(theirs);
    }
    return "";
}

}  // namespace vexil::host
