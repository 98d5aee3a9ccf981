/*
 * Decides whether an image is written as PNG or OpenEXR from the output name and the optional
 * format word, refusing combinations that are missing a format or contradict each other.
 */
#include "tool/image/OutputTarget.h"

#include "tool/base/Errors.h"

namespace vexil::host {

namespace {

const char* formatWord(ImageFormat format) { return format == ImageFormat::Png ? "png" : "exr"; }

// Compares exact spellings only; other paths to the same device are not recognised.
bool namesStandardOutputDevice(const std::string& output) {
    for (const char* device : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"})
        if (output == device) return true;
    return false;
}

}  // namespace

ImageFormat outputFormat(const std::string& output, const std::string& format) {
    if (!format.empty() && format != "png" && format != "exr")
        throw UsageError("invalid --format " + format + "; expected png or exr");
    // Tested before formatOf, so these names get advice on using -o - instead.
    if (namesStandardOutputDevice(output))
        throw UsageError("-o " + output + ": write the image to standard output with -o - and --format png or exr");
    if (isStandardOutput(output)) {
        if (format.empty())
            throw UsageError("-o - writes the image to standard output, which has no extension to name its format; "
                             "add --format png or --format exr");
        // The word was checked above and is not empty here, so anything but png is exr.
        return format == "png" ? ImageFormat::Png : ImageFormat::Exr;
    }
    // For a named file the extension decides; the format word may only confirm it.
    const ImageFormat named = formatOf(output);
    if (!format.empty() && format != formatWord(named))
        throw UsageError("--format " + format + " does not agree with -o " + output + ", a ." + formatWord(named) +
                         " file; name a ." + format + " file or leave --format out");
    return named;
}

}  // namespace vexil::host
