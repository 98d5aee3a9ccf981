// What -o names for an image a command writes: a file, whose extension names
// its format, or standard output ("-"), whose format --format names. The
// device names of standard output (/dev/stdout and its kin) are refused in
// favour of "-": a file name is written beside itself and renamed into place,
// which a device cannot take, and one spelling keeps one behaviour.
#ifndef VEXIL_TOOL_IMAGE_OUTPUT_TARGET_H
#define VEXIL_TOOL_IMAGE_OUTPUT_TARGET_H

#include <string>

#include "tool/image/ImageFile.h"

namespace vexil::host {

// The output name that stands for standard output.
inline constexpr const char* kStandardOutput = "-";

inline bool isStandardOutput(const std::string& output) { return output == kStandardOutput; }

// What messages call the output: its name, or "standard output".
inline std::string outputText(const std::string& output) {
    return isStandardOutput(output) ? "standard output" : output;
}

// The format of output given the --format word (empty: not given). A
// UsageError for a word other than png or exr, for "-" without one, for a
// word that the file's extension contradicts, for a device name of standard
// output, and (as formatOf) for a file name of another extension.
ImageFormat outputFormat(const std::string& output, const std::string& format);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_OUTPUT_TARGET_H
