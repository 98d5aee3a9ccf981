// vexil stitch's options (the joining itself is tool/farm/Stitch.cpp).
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/cli/CommandLine.h"
#include "tool/cli/ImageOptions.h"
#include "tool/farm/Stitch.h"

namespace vexil::host {

Command addStitchCommand(CLI::App& app, SharedOptions&) {
    struct Options {
        StitchRequest request;
        ExrWords exr;
    };
    const auto options = std::make_shared<Options>();
    StitchRequest* const stitch = &options->request;
    CLI::App* command = app.add_subcommand(
        "stitch", "Join the OpenEXR tiles of one render into the full image, checked to cover it exactly once");
    command->add_option("tiles", stitch->tiles, "Tiles (.exr, written by vexil render with --grid/--tile or --region)")
        ->required();
    command->add_option("-o,--output", stitch->output, "Output .exr, or .png up to 16384 a side")->required();
    addPngEncoding(*command, stitch->png);
    addExrOptions(*command, options->exr, TextureOptions::Yes);
    decimalOnly(command->add_option("--threads", stitch->threads,
                                    "Threads that compress and decompress (1 to 1024; 0: all cores); memory grows with them"))
        ->capture_default_str();
    command->add_flag("--quiet", stitch->quiet, "No closing line");
    return {command, [options, stitch] {
                if (stitch->threads < 0 || stitch->threads > kMaxThreads)
                    throw UsageError("invalid --threads " + std::to_string(stitch->threads) +
                                     "; expected 1 to 1024, or 0 for all cores");
                stitch->exr = exrEncodingOf(options->exr);
                return runStitch(*stitch);
            }};
}

}  // namespace vexil::host
