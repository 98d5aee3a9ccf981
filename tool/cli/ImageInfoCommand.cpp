// vexil info IMAGE: how an image that the tool wrote was made, as text or as
// one JSON document, from the record in the file alone (no module is loaded).
#include <iostream>
#include <sstream>

#include "tool/cli/Commands.h"
#include "tool/render/Record.h"
#include "tool/settings/Json.h"

namespace vexil::host {

namespace {

std::string placeText(const PixelWindow& w) {
    return std::to_string(w.x) + "," + std::to_string(w.y) + "," + std::to_string(w.width) + "," +
           std::to_string(w.height);
}

bool intact(const Record& p) { return p.digest.empty() || p.digest == settingsDigest(p); }

void printText(std::ostream& out, const std::string& image, const Record& p) {
    out << "image       " << image << "\n"
        << "tool        " << p.tool << "\n"
        << "module      " << p.moduleName << "\n"
        << "version     " << p.moduleVersion << "\n"
        << "template    " << p.moduleTemplate << "\n"
        << "scene       " << p.view.scene << "\n"
        << "size        " << p.view.size << (p.isSweep() ? " (each swatch)" : "") << "\n"
        << "bounds      " << p.view.bounds << "\n"
        << "slice       " << p.view.slice << "\n"
        << "scale       " << p.view.scale << "\n"
        << "aa          " << p.view.aa << "\n";
    if (p.window)
        out << "window      " << placeText(*p.window) << " of " << p.view.size << "\n";
    if (p.frame) out << "frame       " << *p.frame << "\n";
    if (!p.pixels.empty()) out << "pixels      " << p.pixels << "\n";
    if (!p.digest.empty())
        out << "digest      " << p.digest << (intact(p) ? "" : " (not that of these settings: the record was edited)")
            << "\n";
    if (!p.pixelsDigest.empty()) out << "pixelsDigest " << p.pixelsDigest << "\n";
    if (p.isSweep()) {
        out << "\nsweep\n";
        for (const auto& [name, list] : p.sweep) out << "  " << name << "=" << list << "\n";
    } else {
        out << "\nparameters\n";
        for (const auto& [name, value] : p.parameters) out << "  " << name << "=" << value << "\n";
    }
    if (!p.unknown.empty()) {
        out << "\nnot known to " << toolVersion() << "\n";
        for (const auto& [key, value] : p.unknown) out << "  " << key << "=" << value << "\n";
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

void printJson(std::ostream& out, const std::string& image, const Record& p) {
    out << "{\n  \"image\": " << jsonString(image) << ",\n  \"tool\": " << jsonString(p.tool)
        << ",\n  \"module\": {\"name\": " << jsonString(p.moduleName) << ", \"version\": " << jsonString(p.moduleVersion)
        << ", \"template\": " << jsonString(p.moduleTemplate) << "},\n  \"view\": {\"scene\": "
        << jsonString(p.view.scene) << ", \"size\": " << jsonString(p.view.size)
        << ", \"bounds\": " << jsonString(p.view.bounds) << ", \"slice\": " << jsonString(p.view.slice)
        << ", \"scale\": " << jsonString(p.view.scale) << ", \"aa\": " << p.view.aa << "},\n  ";
    if (p.window)
        out << "\"window\": {\"x\": " << p.window->x << ", \"y\": " << p.window->y << ", \"width\": " << p.window->width
            << ", \"height\": " << p.window->height << "},\n  ";
    if (p.frame) out << "\"frame\": " << *p.frame << ",\n  ";
    if (!p.pixels.empty()) out << "\"pixels\": " << jsonString(p.pixels) << ",\n  ";
    if (!p.digest.empty())
        out << "\"settingsDigest\": " << jsonString(p.digest) << ", \"intact\": " << (intact(p) ? "true" : "false")
            << ",\n  ";
    if (!p.pixelsDigest.empty()) out << "\"pixelsDigest\": " << jsonString(p.pixelsDigest) << ",\n  ";
    if (p.isSweep())
        out << "\"sweep\": " << jsonEntries(p.sweep, "values");
    else
        out << "\"parameters\": " << jsonEntries(p.parameters, "value");
    if (!p.unknown.empty()) out << ",\n  \"unknown\": " << jsonEntries(p.unknown, "value");
    out << "\n}\n";
}

}  // namespace

int runImageInfo(const std::string& image, bool asJson) {
    const Record record = readRecord(image);
    // Gathered whole first: a record that fails half-way prints nothing.
    std::ostringstream out;
    if (asJson)
        printJson(out, image, record);
    else
        printText(out, image, record);
    std::cout << out.str();
    return 0;
}

}  // namespace vexil::host
