// vexil info IMAGE: how an image that the tool wrote was made, as text or as
// one JSON document, from the record in the file alone (no module is loaded).
#include <iostream>
#include <sstream>

#include "tool/cli/Commands.h"
#include "tool/render/Provenance.h"
#include "tool/settings/Json.h"

namespace vexil::host {

namespace {

void printText(std::ostream& out, const std::string& image, const Provenance& p) {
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

void printJson(std::ostream& out, const std::string& image, const Provenance& p) {
    out << "{\n  \"image\": " << jsonString(image) << ",\n  \"tool\": " << jsonString(p.tool)
        << ",\n  \"module\": {\"name\": " << jsonString(p.moduleName) << ", \"version\": " << jsonString(p.moduleVersion)
        << ", \"template\": " << jsonString(p.moduleTemplate) << "},\n  \"view\": {\"scene\": "
        << jsonString(p.view.scene) << ", \"size\": " << jsonString(p.view.size)
        << ", \"bounds\": " << jsonString(p.view.bounds) << ", \"slice\": " << jsonString(p.view.slice)
        << ", \"scale\": " << jsonString(p.view.scale) << ", \"aa\": " << p.view.aa << "},\n  ";
    if (p.isSweep())
        out << "\"sweep\": " << jsonEntries(p.sweep, "values");
    else
        out << "\"parameters\": " << jsonEntries(p.parameters, "value");
    if (!p.unknown.empty()) out << ",\n  \"unknown\": " << jsonEntries(p.unknown, "value");
    out << "\n}\n";
}

}  // namespace

int runImageInfo(const std::string& image, bool asJson) {
    const Provenance record = readProvenance(image);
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
