// vexil render's options: the texture's settings, --like, the view, the image
// file and a render farm's window and frames (the command itself is
// tool/cli/RenderCommand.cpp).
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/cli/CommandLine.h"
#include "tool/cli/Commands.h"
#include "tool/cli/ImageOptions.h"
#include "tool/cli/SettingsOption.h"
#include "tool/cli/ViewOptions.h"

namespace vexil::host {

// Registers the render subcommand and returns it paired with the closure that runs it. CLI11
// writes each parsed value straight into a field of one heap-allocated Options; the closure then
// works out what needs the whole command line, such as the module, the parsed view and the place
// of --settings, and hands the request to runRender. The closure shares ownership of Options, so
// the bound fields outlive this function, while shared is held by reference and must outlive the
// returned Command.
Command addRenderCommand(CLI::App& app, SharedOptions& shared) {
    struct Options {
        RenderRequest request;
        // Kept apart from the request because the view cannot be read while parsing: its largest
        // side depends on whether a window option is given too, perhaps later on the line.
        ViewText view;
        ExrWords exr;
    };
    // add_option keeps references to these fields, so they need a fixed address until parsing and
    // the run are over. A local Options would be gone by then; the copy of this pointer in the
    // closure keeps it alive.
    const auto options = std::make_shared<Options>();
    RenderRequest& render = options->request;
    CLI::App* command = app.add_subcommand("render", "Render the texture to a PNG or OpenEXR image");
    shared.addModule(*command);
    command->add_option("--set", render.settings,
                        "NAME=VALUE, repeatable (with --like: after the image's own; with --settings: in order with it)");
    // The option is kept in a variable so that --settings can exclude it below: CLI11 then refuses
    // a command line with both, in either order.
    CLI::Option* like = command->add_option("--like", render.like,
                        "IMAGE: render again an image vexil wrote, from its record (module, parameters, view); "
                        "--set and view options given here change it");
    addSettingsOption(*command, render.settingsFile,
                      "FILE.json: parameters and view from what vexil info --json or vexil info IMAGE --json prints, "
                      "or a settings file; a --set after it changes them, view options given here replace its view")
        ->excludes(like);
    command->add_flag("--exact", render.exact,
                      "With --like: refuse (exit 1) when the image was painted with another cosine than the module's, "
                      "instead of a warning");
    addViewOptions(*command, options->view,
                   {"", " (1 to " + std::to_string(kMaxSide) + "; default " + std::to_string(kDefaultSide) + "; up to " +
                            std::to_string(kMaxFullSide) + " with --region or --tile)"});
    command->add_option("-o,--output", render.output,
                        "Output .png (display-referred: sRGB-encoded, clamped) or .exr (linear floats, unclamped); "
                        "- for standard output, with --format")
        ->capture_default_str();
    addFormat(*command, render.format);
    addPngEncoding(*command, render.png);
    addExrOptions(*command, options->exr, TextureOptions::Yes);
    command->add_option("--colorspace", render.colorspace,
                        "NAME: convert the rendered values (linear, Rec.709 primaries) to this colour space of the "
                        "OpenColorIO config; a PNG takes a display-referred one");
    command->add_option("--from-space", render.fromSpace,
                        "NAME: the colour space of the rendered values in the config (default: its scene_linear role)");
    command->add_option("--ocio", render.ocioConfig, "CONFIG: the OpenColorIO config for --colorspace (default: $OCIO)");
    command->add_flag("--stats", render.stats, "Print time, samples per second and channel statistics");
    command->add_flag("--quiet", render.quiet, "No progress bar and no closing line");
    FarmOptions& farm = render.farm;
    command->add_option("--region", farm.window.region,
                        "X,Y,W,H: only these pixels of the --size image, sampled where the whole image samples them");
    command->add_option("--grid", farm.window.grid, "CxR: cut the image into C columns and R rows of tiles");
    command->add_option("--tile", farm.window.tile,
                        "I (with --grid) or I/N: render tile I (from 0, row by row) of N; alone, I/N is the I-th of N strips. "
                        "{i} and {n} in -o become the index and count (bake.tile-{i}-of-{n}.exr)");
    command->add_option("--frames", farm.frames.frames,
                        "A-B[:STEP]: a sequence, frame F at z = --slice + F x --slice-step; '#' in -o becomes the frame");
    command->add_option("--frame", farm.frames.frame, "F: that one frame of the sequence");
    command->add_option("--slice-step", farm.sliceStep, "z from one frame to the next (default 0.05)");
    command->add_flag("--skip-existing", farm.skipExisting,
                      "Do nothing for an output that already holds this render (a retried farm task)");
    command->footer("Exit status:\n"
                    "  0  every image asked for is written (with --skip-existing: or already there)\n"
                    "  1  the module does not load, the --like image or its record fails, --exact meets another cosine, "
                    "or an output or standard output cannot be written\n"
                    "  2  a bad command line: an option, setting or view that is not valid\n");
    return {command, [options, command, &shared] {
                RenderRequest& request = options->request;
                request.module = shared.module();
                // This has to come before readView, which checks the sides against maxSide. With a
                // window, --size names the whole image of which only a part is rendered, so the
                // larger limit holds.
                if (request.farm.window.given()) options->view.maxSide = kMaxFullSide;
                request.view = readView(options->view, kDefaultSide);
                // The text goes along with the parsed view because --like and --settings merge
                // views option by option and read the result again; it is copied after maxSide is
                // raised, so the raised limit goes with it.
                request.viewText = options->view;
                // The fields alone cannot tell a default from the same value typed by the user,
                // and only a typed option may replace a recorded one.
                request.viewOptionsGiven = givenViewOptions(*command);
                // For --set a=1 --settings f.json --set b=2 this is 1: the file's parameters
                // belong after the first --set and before the second.
                request.settingsAt = setsBeforeSettings(*command);
                request.exr = exrEncodingOf(options->exr);
                // An empty name would read as no option at all (no conversion, $OCIO's config).
                for (const char* option : {"--colorspace", "--from-space", "--ocio"})
                    if (command->count(option) > 0 && command->get_option(option)->as<std::string>().empty())
                        throw UsageError(std::string(option) + " needs a name, not an empty text");
                return runRender(request);
            }};
}

}  // namespace vexil::host
