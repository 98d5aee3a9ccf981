/*
 * Decides whether an image can be rendered again from its record, and turns that record back into
 * settings. checkRenderable throws at the first condition that fails, while otherToolWarning only
 * returns text, so a differing tool version does not by itself stop the caller. recordedSettings
 * makes none of these checks itself.
 */
#include "tool/render/RenderAgain.h"

#include <optional>

#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/settings/SettingsFile.h"

namespace vexil::host {

void checkRenderable(const Record& record, const std::string& image) {
    if (record.isSweep())
        throw RuntimeError(image + " is a sweep sheet; --like renders again an image that vexil render wrote");
    // One unknown entry is enough to refuse the image; the message names the first, however many
    // there are.
    if (!record.unknown.empty())
        throw RuntimeError(image + " records " + messageText(record.unknown.front().first) + ", which " + toolVersion() +
                           " does not know; it cannot render the image again");
    checkIntact(record, image);
    // A record that puts the pixels elsewhere than the file holds them came
    // from another file: what it would render is not this image.
    if (!record.pixelsMismatch.empty())
        throw RuntimeError(image + "'s record is not that of its pixels: " + record.pixelsMismatch);
}

std::string otherToolWarning(const Record& record, const std::string& image) {
    if (record.tool == toolVersion()) return "";
    return image + " was made by " + messageText(record.tool) + "; this is " + toolVersion();
}

std::vector<std::string> recordedSettings(const Record& record) {
    std::vector<std::string> settings;
    for (const auto& [name, value] : record.parameters)
        if (const std::optional<std::string> text = recordedValueText(value)) settings.push_back(name + "=" + *text);
    return settings;
}

}  // namespace vexil::host
