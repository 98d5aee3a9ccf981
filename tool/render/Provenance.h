// How an image was made, as the tool records it in every file it writes: the
// tool, the module, every parameter value (or, for a sweep sheet, the swept
// lists) and the view. Render-farm operators read it back with vexil info,
// and vexil render --like renders the image again from it.
//
// In a file it is a set of text attributes whose keys begin with "vexil:";
// every text is UTF-8 with the characters that could not stand in a PNG text
// chunk or that the record's own lines use escaped (see escapedField), so
// that the same texts stand in an EXR header and in PNG text chunks.
#ifndef VEXIL_TOOL_RENDER_PROVENANCE_H
#define VEXIL_TOOL_RENDER_PROVENANCE_H

#include <string>
#include <utility>
#include <vector>

#include "host/TextureModule.h"
#include "tool/image/ImageFile.h"
#include "tool/render/Render.h"
#include "tool/render/ViewText.h"

namespace vexil::host {

// "vexil 1.0": the tool and its version, as --version and the records say it.
std::string toolVersion();

struct Provenance {
    std::string tool;  // toolVersion() of the tool that wrote the file
    std::string moduleName, moduleVersion, moduleTemplate;
    // A single render: every parameter that has a value, in index order, the
    // value as formatValue writes it (exact: it reads back to the same bits).
    std::vector<std::pair<std::string, std::string>> parameters;
    // A sweep sheet instead: each swept parameter and its values in the order
    // of the --set options, "V1,V2,..." as --set takes a list, each value as
    // formatValue writes it.
    std::vector<std::pair<std::string, std::string>> sweep;
    // Scene, size (of one swatch in a sheet), bounds, slice, scale and aa as
    // the options spell them; threads change no pixel and are not recorded.
    ViewText view;
    // "vexil:" attributes that this tool does not know (from a newer one).
    Attributes unknown;

    bool isSweep() const { return !sweep.empty(); }
};

// The record of a render of texture (configured) with view.
Provenance renderProvenance(const TextureModule& module, const TextureObject& texture, const RenderSettings& view);

// The record of a sweep sheet: the swept parameters and their values, and the
// view of one swatch.
struct SweptParameter {
    std::string name;
    std::vector<Value> values;
};
Provenance sweepProvenance(const TextureModule& module, const std::vector<SweptParameter>& swept,
                           const RenderSettings& swatch);

// The file's attributes, in the order a PNG holds them; none for an empty
// record (a Provenance without a tool), so an image written without one gets
// no metadata.
Attributes attributesOf(const Provenance& provenance);

// The record that attributes hold; a RuntimeError naming path when they hold
// none (no "vexil:" attribute) or when one of the record's own is missing.
Provenance provenanceFrom(const Attributes& attributes, const std::string& path);

// The record of an image file (.png or .exr); a RuntimeError when the file
// cannot be read or holds none, a UsageError for another extension.
Provenance readProvenance(const std::string& path);

// One field of the record as it stands in a file: "\" as "\\", a newline as
// "\n", other control characters and bytes that are not UTF-8 as "\xHH".
// The record's lists put one entry on each line, "NAME=VALUE", so a name's
// "=" is escaped too.
std::string escapedField(const std::string& text, bool name = false);
// The text that escapedField made; a RuntimeError for a broken escape.
std::string unescapedField(const std::string& text);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_PROVENANCE_H
