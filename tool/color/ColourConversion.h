// A conversion of the tool's rendered values (linear floats, Rec.709/sRGB
// primaries, D65 white) from one colour space of an OpenColorIO config to
// another, through OpenColorIO's CPU processor with 32-bit floats in and out
// and its lossless optimisation: what `vexil render --colorspace` applies
// before the image is stored. The bits of the result are OpenColorIO's, so
// they depend on the OpenColorIO build as well as on the module. Only this
// folder includes OpenColorIO.
#ifndef VEXIL_TOOL_COLOR_COLOUR_CONVERSION_H
#define VEXIL_TOOL_COLOR_COLOUR_CONVERSION_H

#include <memory>
#include <string>

#include "tool/image/Image.h"

namespace vexil::host {

// The config a conversion uses: the one the option names, else the one that
// $OCIO names; empty when neither names one.
std::string chosenConfig(const std::string& option);

class ColourConversion {
public:
    // Loads the config at configPath and finds from and to in it (an empty
    // from is the config's scene_linear role). A RuntimeError naming the
    // config when it does not load (status 1); a UsageError when a name is
    // not a colour space or role of it, or OpenColorIO has no processor
    // between the two (status 2).
    ColourConversion(const std::string& configPath, const std::string& from, const std::string& to);

    // The colour spaces' own names (a role or alias given is resolved).
    const std::string& from() const { return from_; }
    const std::string& to() const { return to_; }
    // "FROM -> TO", as the record names the conversion.
    std::string text() const { return from_ + " -> " + to_; }
    // The config's name (empty when it gives none) and OpenColorIO's cache ID
    // of it, which changes with anything in the config that can change a result.
    const std::string& configName() const { return configName_; }
    const std::string& cacheId() const { return cacheId_; }
    // Whether the target is display-referred: its reference space is the
    // config's display reference (a display_colorspaces entry), so that its
    // values are a display's code values rather than scene light.
    bool displayReferred() const { return displayReferred_; }

    // Every pixel of image, in place.
    void apply(Image& image) const;

    struct Processor;

private:
    std::string from_, to_, configName_, cacheId_;
    bool displayReferred_ = false;
    std::shared_ptr<const Processor> processor_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_COLOR_COLOUR_CONVERSION_H
