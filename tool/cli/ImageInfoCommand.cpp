// vexil info IMAGE: how an image that the tool wrote was made, as text or as
// one JSON document. The record is read and checked from the file (its shape,
// its view, where it puts the pixels); its parameters are checked against
// the module of --module (or the default one) when that is the record's, and
// the printout says when they could not be. Every text of the record is
// printed with the record's escapes, so that no byte of a file reaches the
// terminal as a control.
#include <iostream>
#include <optional>
#include <sstream>

#include "tool/base/MessageText.h"
#include "tool/cli/Commands.h"
#include "tool/render/Record.h"
#include "tool/render/RecordCheck.h"
#include "tool/render/RecordText.h"
#include "tool/settings/Json.h"

namespace vexil::host {

namespace {

std::string placeText(const PixelWindow& w) {
    return std::to_string(w.x) + "," + std::to_string(w.y) + "," + std::to_string(w.width) + "," +
           std::to_string(w.height);
}

bool intact(const Record& p) { return p.digest.empty() || p.digest == settingsDigest(p); }

// A text of the file as the record escapes it.
std::string shown(const std::string& text, bool name = false) { return escapedField(text, name); }

// Why the parameters were not checked against a module; empty when they
// were (and passed: a record that fails the check is a RuntimeError).
std::string checkParameters(const Record& record, const ModuleChoice& chosen, const std::string& image) {
    std::string why;
    const std::optional<TextureModule> module = [&]() -> std::optional<TextureModule> {
        try {
            return chosen.load();
        } catch (const std::exception& error) {
            why = messageText(error.what());
            return std::nullopt;
        }
    }();
    if (!module) return why;
    if (record.moduleName != module->name() || record.moduleVersion != module->version())
        return "the module " + module->path() + " is " + quotedText(module->name()) + " " +
               messageText(module->version()) + ", not the record's " + quotedText(record.moduleName) + " " +
               messageText(record.moduleVersion) + "; --module names the module that made it";
    checkRecordedParameters(record, *module, image);
    return "";
}

void printText(std::ostream& out, const std::string& image, const Record& p, const std::string& unchecked) {
    out << "image       " << shown(image) << "\n"
        << "tool        " << shown(p.tool) << "\n"
        << "module      " << shown(p.moduleName) << "\n"
        << "version     " << shown(p.moduleVersion) << "\n"
        << "template    " << shown(p.moduleTemplate) << "\n"
        << "cosine      " << recordedCosine(p)
        << (p.cosine.empty() ? " (the file names none; its tool's modules took the C library's)" : "") << "\n"
        << "scene       " << shown(p.view.scene) << "\n"
        << "size        " << shown(p.view.size) << (p.isSweep() ? " (each swatch)" : "") << "\n"
        << "bounds      " << shown(p.view.bounds) << "\n"
        << "slice       " << shown(p.view.slice) << "\n"
        << "scale       " << shown(p.view.scale) << "\n"
        << "aa          " << p.view.aa << "\n";
    if (p.window)
        out << "window      " << placeText(*p.window) << " of " << shown(p.view.size) << "\n";
    if (p.frame) out << "frame       " << *p.frame << "\n";
    if (!p.colorspace.empty())
        out << "colorspace  " << shown(p.colorspace) << "\n"
            << "ocio config " << (p.ocioConfig.empty() ? "(unnamed)" : shown(p.ocioConfig)) << ", cache ID "
            << shown(p.ocioCacheId) << "\n";
    if (!p.pixels.empty()) out << "pixels      " << shown(p.pixels) << "\n";
    if (!p.digest.empty())
        out << "digest      " << shown(p.digest)
            << (intact(p) ? "" : " (not that of these settings: the record was edited)") << "\n";
    if (!p.pixelsMismatch.empty()) out << "mismatch    " << p.pixelsMismatch << "\n";
    if (!unchecked.empty()) out << "unchecked   parameters: " << unchecked << "\n";
    if (!p.pixelsDigest.empty()) out << "pixelsDigest " << shown(p.pixelsDigest) << "\n";
    if (p.isSweep()) {
        out << "\nsweep\n";
        for (const auto& [name, list] : p.sweep) out << "  " << shown(name, true) << "=" << shown(list) << "\n";
    } else {
        out << "\nparameters\n";
        for (const auto& [name, value] : p.parameters) out << "  " << shown(name, true) << "=" << shown(value) << "\n";
    }
    if (!p.unknown.empty()) {
        out << "\nnot known to " << toolVersion() << "\n";
        for (const auto& [key, value] : p.unknown) out << "  " << shown(key, true) << "=" << shown(value) << "\n";
    }
}

// Name and value pairs as a JSON array of objects.
std::string jsonEntries(const std::vector<std::pair<std::string, std::string>>& entries, const char* valueKey) {
    std::string out = "[";
    for (std::size_t k = 0; k < entries.size(); ++k)
        out += std::string(k ? "," : "") + "\n    {\"name\": " + jsonString(entries[k].first) + ", \"" + valueKey +
               "\": " + jsonString(entries[k].second) + "}";
    return out + (entries.empty() ? "]" : "\n  ]");
}

void printJson(std::ostream& out, const std::string& image, const Record& p, const std::string& unchecked) {
    out << "{\n  \"image\": " << jsonString(image) << ",\n  \"tool\": " << jsonString(p.tool)
        << ",\n  \"module\": {\"name\": " << jsonString(p.moduleName) << ", \"version\": " << jsonString(p.moduleVersion)
        << ", \"template\": " << jsonString(p.moduleTemplate) << "},\n  \"cosine\": " << jsonString(recordedCosine(p))
        << ", \"cosineNamed\": " << (p.cosine.empty() ? "false" : "true") << ",\n  \"view\": {\"scene\": "
        << jsonString(p.view.scene) << ", \"size\": " << jsonString(p.view.size)
        << ", \"bounds\": " << jsonString(p.view.bounds) << ", \"slice\": " << jsonString(p.view.slice)
        << ", \"scale\": " << jsonString(p.view.scale) << ", \"aa\": " << p.view.aa << "},\n  ";
    if (p.window)
        out << "\"window\": {\"x\": " << p.window->x << ", \"y\": " << p.window->y << ", \"width\": " << p.window->width
            << ", \"height\": " << p.window->height << "},\n  ";
    if (p.frame) out << "\"frame\": " << *p.frame << ",\n  ";
    if (!p.colorspace.empty())
        out << "\"colorspace\": {\"conversion\": " << jsonString(p.colorspace)
            << ", \"config\": " << jsonString(p.ocioConfig) << ", \"cacheID\": " << jsonString(p.ocioCacheId)
            << "},\n  ";
    if (!p.pixels.empty()) out << "\"pixels\": " << jsonString(p.pixels) << ",\n  ";
    if (!p.digest.empty())
        out << "\"settingsDigest\": " << jsonString(p.digest) << ", \"intact\": " << (intact(p) ? "true" : "false")
            << ",\n  ";
    if (!p.pixelsDigest.empty()) out << "\"pixelsDigest\": " << jsonString(p.pixelsDigest) << ",\n  ";
    if (!p.pixelsMismatch.empty()) out << "\"mismatch\": " << jsonString(p.pixelsMismatch) << ",\n  ";
    out << "\"parametersChecked\": " << (unchecked.empty() ? "true" : "false") << ",\n  ";
    if (!unchecked.empty()) out << "\"unchecked\": " << jsonString(unchecked) << ",\n  ";
    if (p.isSweep())
        out << "\"sweep\": " << jsonEntries(p.sweep, "values");
    else
        out << "\"parameters\": " << jsonEntries(p.parameters, "value");
    if (!p.unknown.empty()) out << ",\n  \"unknown\": " << jsonEntries(p.unknown, "value");
    out << "\n}\n";
}

}  // namespace

int runImageInfo(const std::string& image, const ModuleChoice& chosen, bool asJson) {
    const Record record = readRecord(image);
    const std::string unchecked = checkParameters(record, chosen, image);
    // Gathered whole first: a record that fails half-way prints nothing.
    std::ostringstream out;
    if (asJson)
        printJson(out, image, record, unchecked);
    else
        printText(out, image, record, unchecked);
    std::cout << out.str();
    return 0;
}

}  // namespace vexil::host
