#include "tool/cli/ImageOptions.h"

#include <CLI/CLI.hpp>

#include "tool/cli/CommandLine.h"

namespace vexil::host {

void addPngEncoding(CLI::App& command, PngEncoding& png) {
    decimalOnly(command.add_option("--depth", png.depth, "PNG bits per channel: 8 or 16"))->capture_default_str();
    command.add_flag("--linear", png.linear,
                     "PNG holds the linear values as data (gAMA 1.0) instead of sRGB-encoded display values");
}

void addFormat(CLI::App& command, std::string& format) {
    command.add_option("--format", format,
                       "png or exr: the output's format; needed with -o -, and must agree with a file's extension");
}

void addExrType(CLI::App& command, std::string& type) {
    command.add_option("-d,--type", type, "OpenEXR channel type: float, or half (16-bit, rounded by Imath)")
        ->capture_default_str();
}

}  // namespace vexil::host
