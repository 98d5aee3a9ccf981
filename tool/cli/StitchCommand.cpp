// vexil stitch's options (the joining itself is tool/farm/Stitch.cpp).
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/cli/CommandLine.h"
#include "tool/cli/ImageOptions.h"
#include "tool/farm/Stitch.h"
#include "tool/image/OutputTarget.h"

namespace vexil::host {

// Registers the stitch subcommand and returns it with the closure that runs it. As CLI11 parses,
// it fills a StitchRequest and the EXR words in one shared Options; the closure then refuses
// standard output and a thread count out of range, completes the request with the encoding and
// passes it to runStitch. Both refusals come before runStitch is called, so a bad command line
// fails before any joining starts. No module option is added here, and the SharedOptions parameter
// stays unnamed.
Command addStitchCommand(CLI::App& app, SharedOptions&) {
    struct Options {
        StitchRequest request;
        ExrWords exr;
    };
    const auto options = std::make_shared<Options>();
    // Points into options and owns nothing: it is valid in the closure only because options is
    // captured beside it.
    StitchRequest* const stitch = &options->request;
    CLI::App* command = app.add_subcommand(
        "stitch", "Join the tiles of one render into the full image, checked to cover it exactly once");
    command
        ->add_option("tiles", stitch->tiles,
                     "Tiles (all .exr, or all .png of one depth and transfer, written by vexil render with "
                     "--grid/--tile or --region)")
        ->required();
    command
        ->add_option("-o,--output", stitch->output,
                     "Output .exr, or .png up to 16384 a side; PNG tiles stitch to .png only, in their own encoding")
        ->required();
    addPngEncoding(*command, stitch->png);
    addExrOptions(*command, options->exr, TextureOptions::Yes);
    decimalOnly(command->add_option("--threads", stitch->threads,
                                    "Threads that compress and decompress (1 to 1024; 0: all cores); memory grows with them"))
        ->capture_default_str();
    command->add_flag("--quiet", stitch->quiet, "No closing line");
    command->footer("Exit status:\n"
                    "  0  the full image is written\n"
                    "  1  a tile cannot be read or its pixels are not those its record's digest names, or the output "
                    "or standard output cannot be written\n"
                    "  2  a bad command line, or tiles that are not of one render and one storage or do not cover "
                    "the image exactly once\n");
    return {command, [options, stitch, command] {
                // The joined image is written in place band by band, never
                // held whole, and its record is completed after its pixels:
                // it needs a file.
                if (isStandardOutput(stitch->output))
                    throw UsageError("stitch writes its image to a file, in place as the tiles are read; -o - (standard "
                                     "output) is for render and sweep");
                // 0 passes and stands for all cores; -1 and kMaxThreads + 1 are refused.
                if (stitch->threads < 0 || stitch->threads > kMaxThreads)
                    throw UsageError("invalid --threads " + std::to_string(stitch->threads) +
                                     "; expected 1 to 1024, or 0 for all cores");
                stitch->exr = exrEncodingOf(options->exr);
                // Counts how often the two options occur, so an explicit --depth counts as given
                // even when its value equals the default, which the parsed encoding alone could
                // not show.
                stitch->pngGiven = command->count("--depth") + command->count("--linear") > 0;
                return runStitch(*stitch);
            }};
}

}  // namespace vexil::host
