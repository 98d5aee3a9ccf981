/*
 * Prepares the colour conversion of a render and fits the request's encodings to it.
 * colourConversionOf takes the config and the names from the request; when a recorded cache ID is
 * present, recordedConversion also demands that the config match it. The request is changed on the
 * way, so its encodings should be read only after this call. recordConversion then writes the
 * conversion used into the image's record, from which a later render can ask for it again.
 */
#include "tool/cli/RenderColour.h"

#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/image/ImageFile.h"

namespace vexil::host {

namespace {

// What a recorded conversion needs: the config the image was made with.
std::string recordedConfigText(const RenderRequest& request) {
    return "the conversion " + quotedText(request.fromSpace + " -> " + request.colorspace) +
           " of an OpenColorIO config whose cache ID is " + quotedText(request.recordedCacheId);
}

// Each failure here begins with the same reason, naming the image and the config it needs, and
// then says what went wrong.
ColourConversion recordedConversion(const RenderRequest& request, const std::string& config) {
    const std::string why = "cannot render " + request.like + " again: its record names " + recordedConfigText(request);
    if (config.empty()) throw RuntimeError(why + "; give that config with --ocio or $OCIO");
    std::optional<ColourConversion> conversion;
    try {
        conversion.emplace(config, request.fromSpace, request.colorspace);
    } catch (const UsageError& error) {
        // The space names come from the image's record, so a name the config lacks is no
        // command-line mistake: the UsageError becomes a RuntimeError.
        throw RuntimeError(why + "; " + messageText(config) + " is not that config (" + error.what() + ")");
    }
    // A config can know both names and still define them differently; comparing cache IDs catches
    // that.
    if (conversion->cacheId() != request.recordedCacheId)
        throw RuntimeError(why + "; the cache ID of " + messageText(config) + " is " +
                           quotedText(conversion->cacheId()));
    return std::move(*conversion);
}

}  // namespace

std::optional<ColourConversion> colourConversionOf(RenderRequest& request) {
    // Without a target there is nothing to convert, and options that only qualify a conversion are
    // refused rather than ignored.
    if (request.colorspace.empty()) {
        if (!request.fromSpace.empty()) throw UsageError("--from-space goes with --colorspace");
        if (!request.ocioConfig.empty())
            throw UsageError("--ocio names the OpenColorIO config of a --colorspace conversion; none is asked for");
        return std::nullopt;
    }
    const std::string config = chosenConfig(request.ocioConfig);
    std::optional<ColourConversion> conversion;
    if (!request.recordedCacheId.empty()) {
        conversion.emplace(recordedConversion(request, config));
    } else {
        if (config.empty())
            throw UsageError("--colorspace needs an OpenColorIO config: give --ocio CONFIG or set $OCIO");
        conversion.emplace(config, request.fromSpace, request.colorspace);
    }
    if (formatOf(request.output) == ImageFormat::Exr) {
        // The values are now in the target space, so chromaticities set for the unconverted ones
        // would no longer describe them.
        request.exr.chromaticities.reset();
    } else {
        if (!conversion->displayReferred())
            throw UsageError("--colorspace " + quotedText(conversion->to()) +
                             " is scene-referred; a PNG holds a display's code values: write an .exr output, or "
                             "name a display colour space");
        if (request.png.linear)
            throw UsageError("--linear stores linear values; --colorspace " + quotedText(conversion->to()) +
                             " is a display's, stored as its codes");
        // Reached only for a display-referred target without --linear.
        request.png.displayCodes = true;
    }
    return conversion;
}

void recordConversion(Record& record, const ColourConversion& conversion) {
    record.colorspace = conversion.text();
    record.ocioConfig = conversion.configName();
    record.ocioCacheId = conversion.cacheId();
}

}  // namespace vexil::host
