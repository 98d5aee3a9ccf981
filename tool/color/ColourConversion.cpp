#include "tool/color/ColourConversion.h"

#include <OpenColorIO/OpenColorIO.h>

#include <cstdlib>

#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"

namespace OCIO = OCIO_NAMESPACE;

namespace vexil::host {

struct ColourConversion::Processor {
    OCIO::ConstCPUProcessorRcPtr cpu;
};

namespace {

// OpenColorIO's informational lines would stand between the tool's own; its
// failures reach the tool as exceptions, and its warnings still print.
void quietLogging() {
    static const bool once = [] {
        OCIO::SetLoggingLevel(OCIO::LOGGING_LEVEL_WARNING);
        return true;
    }();
    (void)once;
}

OCIO::ConstColorSpaceRcPtr spaceNamed(const OCIO::ConstConfigRcPtr& config, const std::string& name,
                                      const char* option) {
    // getColorSpace resolves roles and aliases too.
    OCIO::ConstColorSpaceRcPtr space = config->getColorSpace(name.c_str());
    if (!space)
        throw UsageError(std::string(option) + " " + quotedText(name) +
                         " is not a colour space or role of the OpenColorIO config");
    return space;
}

}  // namespace

std::string chosenConfig(const std::string& option) {
    if (!option.empty()) return option;
    const char* environment = std::getenv("OCIO");
    return environment ? environment : "";
}

ColourConversion::ColourConversion(const std::string& configPath, const std::string& from, const std::string& to) {
    quietLogging();
    OCIO::ConstConfigRcPtr config;
    try {
        config = OCIO::Config::CreateFromFile(configPath.c_str());
        config->validate();
    } catch (const OCIO::Exception& error) {
        throw RuntimeError("cannot load the OpenColorIO config " + messageText(configPath) + ": " +
                           messageText(error.what()));
    }
    if (from.empty() && !config->hasRole(OCIO::ROLE_SCENE_LINEAR))
        throw UsageError("the OpenColorIO config has no scene_linear role; --from-space names the space of the "
                         "rendered values");
    const OCIO::ConstColorSpaceRcPtr source =
        spaceNamed(config, from.empty() ? OCIO::ROLE_SCENE_LINEAR : from, "--from-space");
    const OCIO::ConstColorSpaceRcPtr target = spaceNamed(config, to, "--colorspace");
    from_ = source->getName();
    to_ = target->getName();
    // The record names the conversion "FROM -> TO", which a name holding the
    // arrow would make ambiguous: such a conversion could not be done again.
    for (const std::string* name : {&from_, &to_})
        if (name->find(" -> ") != std::string::npos)
            throw UsageError("the colour space " + quotedText(*name) +
                             " has \" -> \" in its name, which the record puts between the two spaces of a "
                             "conversion; vexil cannot record a conversion with it");
    configName_ = config->getName();
    cacheId_ = config->getCacheID();
    displayReferred_ = target->getReferenceSpaceType() == OCIO::REFERENCE_SPACE_DISPLAY;
    try {
        const OCIO::ConstProcessorRcPtr processor = config->getProcessor(source, target);
        processor_ = std::make_shared<const Processor>(Processor{processor->getOptimizedCPUProcessor(
            OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_LOSSLESS)});
    } catch (const OCIO::Exception& error) {
        throw UsageError("OpenColorIO cannot convert from " + quotedText(from_) + " to " + quotedText(to_) + ": " +
                         messageText(error.what()));
    }
}

void ColourConversion::apply(Image& image) const {
    if (image.rgb.empty()) return;
    OCIO::PackedImageDesc pixels(image.rgb.data(), image.width, image.height, 3);
    try {
        processor_->cpu->apply(pixels);
    } catch (const OCIO::Exception& error) {
        throw RuntimeError("OpenColorIO cannot convert the image from " + quotedText(from_) + " to " +
                           quotedText(to_) + ": " + messageText(error.what()));
    }
}

}  // namespace vexil::host
