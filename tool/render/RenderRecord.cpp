/*
 * Writes a render's settings as text and turns that text into the labels of one window.
 * settingsRecord builds the lines, recordDigest shortens them to a fixed length, and renderLabels
 * stores both beside the window's place. As the record holds the full size and not the window,
 * windows of one render get equal records and digests. tilePlace reads back the tile label that
 * renderLabels writes, so the two formats must change together.
 */
#include "tool/render/RenderRecord.h"

#include <cinttypes>
#include <cstdio>

#include "host/Format.h"
#include "tool/settings/Parse.h"

namespace vexil::host {

namespace {

// The shortest text that reads back as the same double.
std::string exactDouble(double value) {
    char text[32];
    // Tries ever more digits until the text reads back equal: 0.1 stops at one digit, and 17 are
    // enough for any finite double. A NaN equals nothing, so it runs through all 17 and keeps the
    // last text.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

}  // namespace

std::string settingsRecord(const TextureModule& module, const TextureObject& texture, const RenderSettings& view) {
    std::string record;
    const auto line = [&](const std::string& key, const std::string& value) { record += key + "=" + value + "\n"; };
    line("module", module.name());
    line("version", module.version());
    for (const ParameterInfo& parameter : texture.parameters()) {
        // A parameter without a name is keyed by its index, as in "parameter #3", and one whose
        // value cannot be read still gets its line.
        const std::optional<Value> value = texture.value(parameter.index);
        line("parameter " + parameter.name.value_or("#" + std::to_string(parameter.index)),
             value ? formatValue(*value) : "(unreadable)");
    }
    line("size", std::to_string(view.width) + "x" + std::to_string(view.height));
    line("bounds", exactDouble(view.x0) + "," + exactDouble(view.y0) + "," + exactDouble(view.x1) + "," +
                       exactDouble(view.y1));
    line("scene", view.scene == Scene::Plane ? "plane" : "sphere");
    line("slice", formatFloat(view.slice));
    line("scale", formatFloat(view.scale));
    line("aa", std::to_string(view.aa));
    return record;
}

std::string recordDigest(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Bytes are taken as unsigned so that those above 127 are not sign-extended before the xor.
    // The product wraps modulo 2^64, as the hash requires.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, hash);
    return hex;
}

ImageLabels renderLabels(const std::string& record, const RenderSettings& view, std::optional<int> frame) {
    ImageLabels labels;
    // Resolves a zero width to the whole image, so the tile label carries real sizes.
    const PixelWindow w = renderedWindow(view);
    labels.window = ImageWindow{0, 0, view.width, view.height, w.x, w.y};
    labels.text.emplace_back(kSettingsLabel, record);
    labels.text.emplace_back(kSettingsDigestLabel, recordDigest(record));
    labels.text.emplace_back(kTileLabel, std::to_string(w.x) + "," + std::to_string(w.y) + "," +
                                             std::to_string(w.width) + "," + std::to_string(w.height) + " of " +
                                             std::to_string(view.width) + "x" + std::to_string(view.height));
    // Tests for presence, not value: frame 0 gets its label too.
    if (frame) labels.text.emplace_back(kFrameLabel, std::to_string(*frame));
    return labels;
}

std::optional<ImageWindow> tilePlace(const Attributes& texts) {
    const std::optional<std::string> text = findAttribute(texts, kTileLabel);
    ImageWindow place;
    int width = 0, height = 0, end = 0;
    // "512,0,512,256 of 2048x1024" yields place 512,0 in 2048x1024. %n is not counted among the
    // six fields; it stores how many characters were read, so a label with text after the last
    // number is refused. The tile's own width and height are read only to check the form.
    if (text && std::sscanf(text->c_str(), "%d,%d,%d,%d of %dx%d%n", &place.x, &place.y, &width, &height,
                            &place.fullWidth, &place.fullHeight, &end) == 6 &&
        static_cast<std::size_t>(end) == text->size())
        return place;
    return std::nullopt;
}

std::string firstDifference(const std::string& record, const std::string& other) {
    const auto a = splitAt(record, '\n'), b = splitAt(other, '\n');
    // Runs to the end of the longer record; a line that one of them lacks counts as empty and is
    // shown as "(nothing)".
    for (std::size_t k = 0; k < a.size() || k < b.size(); ++k) {
        const std::string mine = k < a.size() ? a[k] : "", theirs = k < b.size() ? b[k] : "";
        if (mine != theirs) return (mine.empty() ? "(nothing)" : mine) + " against " + (theirs.empty() ? "(nothing)" : theirs);
    }
    return "";
}

}  // namespace vexil::host
