// The options of the image files that several commands write: the format,
// the PNG encoding and the OpenEXR channel type.
#ifndef VEXIL_TOOL_CLI_IMAGE_OPTIONS_H
#define VEXIL_TOOL_CLI_IMAGE_OPTIONS_H

#include <string>

#include "tool/image/ImageFile.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vexil::host {

// --depth and --linear, into png.
void addPngEncoding(CLI::App& command, PngEncoding& png);

// --format png|exr into format (empty unless given): the output's format,
// which standard output (-o -) has no extension to name.
void addFormat(CLI::App& command, std::string& format);

// -d/--type, read as a word into type ("float" unless given) and turned into
// an encoding by exrEncodingOf with the other checks, so that a bad one gets
// the tool's own message.
void addExrType(CLI::App& command, std::string& type);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_CLI_IMAGE_OPTIONS_H
