// The options of the image files that several commands write: the format,
// the PNG encoding and the OpenEXR channel type, compression, tiles and levels.
#ifndef VEXIL_TOOL_CLI_IMAGE_OPTIONS_H
#define VEXIL_TOOL_CLI_IMAGE_OPTIONS_H

#include <string>

#include "tool/image/ImageFile.h"

namespace CLI {
class App;
class Option;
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

// The OpenEXR options as words: -d/--type, --compression and, for commands
// that write textures, --tiled [WxH] and --mipmap.
struct ExrWords {
    std::string type = "float";
    std::string compression;  // empty: not given
    std::string tiles;        // --tiled's value, empty without one
    const CLI::Option* tiled = nullptr;  // --tiled, given or not
    bool mipmap = false;
};
enum class TextureOptions { No, Yes };
void addExrOptions(CLI::App& command, ExrWords& words, TextureOptions textures);
// The encoding the words name: --mipmap tiles the file (64x64 unless
// --tiled says otherwise). A UsageError for a word that does not read.
ExrEncoding exrEncodingOf(const ExrWords& words);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_CLI_IMAGE_OPTIONS_H
