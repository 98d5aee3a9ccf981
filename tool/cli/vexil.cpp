// vexil: the stand-in host. Loads a texture module and shows, renders, probes,
// sweeps and compares what it paints.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tool/base/Errors.h"
#include "tool/cli/Commands.h"
#include "tool/cli/CompareStatus.h"
#include "tool/cli/NegativeNumbers.h"
#include "tool/cli/StandardOutput.h"
#include "tool/render/Record.h"
#include "tool/render/ViewText.h"

namespace {

using namespace vexil::host;

// The view options that render and sweep share.
struct ViewOptions : ViewText {
    void add(CLI::App* command, const char* sizeHelp) {
        command->add_option("--size", size, sizeHelp);
        command->add_option("--bounds", bounds, "Plane: X0,Y0,X1,Y1, the rectangle the pixels tile (its edges are the outer pixels' edges), y up")
            ->capture_default_str();
        command->add_option("--slice", slice, "Plane: its z coordinate")->capture_default_str();
        command->add_option("--scale", scale, "Sphere: sample positions are its surface points times this")
            ->capture_default_str();
        command->add_option("--scene", scene, "plane, or sphere (a lit material ball)")->capture_default_str();
        command->add_option("--aa", aa, "N: N x N samples per pixel (1 to 16)")->capture_default_str();
        command->add_option("--threads", threads, "Threads (1 to 1024; 0: all cores)")->capture_default_str();
    }

    RenderSettings settings(int defaultSide) const { return readView(*this, defaultSide); }

    // The view options that the command line names, for --like to put over the image's own.
    static std::vector<std::string> given(const CLI::App& command) {
        std::vector<std::string> names;
        for (const char* name : {"--size", "--bounds", "--slice", "--scale", "--scene", "--aa"})
            if (command.count(name) > 0) names.emplace_back(name);
        return names;
    }
};

// The tool's version and, when it loads, the module's: what a farm's nodes
// run, in one line each. A module that does not load is said, not a failure.
std::string versionText(const std::string& modulePath) {
    std::string text = toolVersion() + "\n";
    try {
        const TextureModule module = TextureModule::load(modulePath);
        text += std::string("module ") + module.name() + " " + module.version() + " (" + module.path() + ")";
    } catch (const std::exception& error) {
        text += std::string("module none: ") + error.what();
    }
    return text;
}

int runCommandLine(int argc, char** argv) {
    CLI::App app{"vexil: load a texture module, then look at, render, probe, sweep, compare and preview what it paints"};
    app.require_subcommand(1);
    std::string modulePath = defaultModulePath();
    const auto addModule = [&](CLI::App* command) {
        return command->add_option("--module", modulePath, "Path of the texture module")->capture_default_str();
    };
    // The version names the module too; --module here only goes with --version,
    // and is declared first so that CLI11 stores it before the version is asked for.
    CLI::Option* versionModule = addModule(&app);
    versionModule->needs(app.set_version_flag("--version", [&] { return versionText(modulePath); },
                                              "Print the tool's version and the module's name and version"));

    bool json = false;
    std::string infoImage;
    CLI::App* info = app.add_subcommand(
        "info", "Print the module's name, template, groups and parameters, or how an image vexil wrote was made");
    addModule(info);
    info->add_option("image", infoImage,
                     "A .png or .exr file that vexil wrote: print its record instead, its parameters checked against "
                     "the module when it is the one that made the file");
    info->add_flag("--json", json, "Print one JSON document");

    RenderRequest render;
    ViewOptions renderView;
    CLI::App* renderCommand = app.add_subcommand("render", "Render the texture to a PNG or OpenEXR image");
    addModule(renderCommand);
    renderCommand->add_option("--set", render.settings, "NAME=VALUE, repeatable (with --like: after the image's own)");
    renderCommand->add_option("--like", render.like,
                              "IMAGE: render again an image vexil wrote, from its record (module, parameters, view); "
                              "--set and view options given here change it");
    renderView.add(renderCommand, "W or WxH (1 to 16384; default 512; up to 1048576 with --region or --tile)");
    const auto addPngEncoding = [](CLI::App* command, PngEncoding& png) {
        command->add_option("--depth", png.depth, "PNG bits per channel: 8 or 16")->capture_default_str();
        command->add_flag("--linear", png.linear,
                          "PNG holds the linear values as data (gAMA 1.0) instead of sRGB-encoded display values");
    };
    // Read as a word and turned into an encoding with the other checks, so
    // that a bad one gets the tool's own message.
    const auto addExrType = [](CLI::App* command, std::string& type) {
        command->add_option("-d,--type", type, "OpenEXR channel type: float, or half (16-bit, rounded by Imath)")
            ->capture_default_str();
    };
    renderCommand->add_option("-o,--output", render.output,
                              "Output .png (display-referred: sRGB-encoded, clamped) or .exr (linear floats, unclamped)")
        ->capture_default_str();
    addPngEncoding(renderCommand, render.png);
    std::string renderType = "float";
    addExrType(renderCommand, renderType);
    renderCommand->add_flag("--stats", render.stats, "Print time, samples per second and channel statistics");
    renderCommand->add_flag("--quiet", render.quiet, "No progress bar and no closing line");
    FarmOptions& farm = render.farm;
    renderCommand->add_option("--region", farm.window.region,
                              "X,Y,W,H: only these pixels of the --size image, sampled where the whole image samples them");
    renderCommand->add_option("--grid", farm.window.grid, "CxR: cut the image into C columns and R rows of tiles");
    renderCommand->add_option("--tile", farm.window.tile,
                              "I (with --grid) or I/N: render tile I (from 0, row by row) of N; alone, I/N is the I-th of N strips. "
                              "{i} and {n} in -o become the index and count (bake.tile-{i}-of-{n}.exr)");
    renderCommand->add_option("--frames", farm.frames.frames,
                              "A-B[:STEP]: a sequence, frame F at z = --slice + F x --slice-step; '#' in -o becomes the frame");
    renderCommand->add_option("--frame", farm.frames.frame, "F: that one frame of the sequence");
    renderCommand->add_option("--slice-step", farm.sliceStep, "z from one frame to the next")->capture_default_str();
    renderCommand->add_flag("--skip-existing", farm.skipExisting,
                            "Do nothing for an output that already holds this render (a retried farm task)");

    std::vector<std::string> position, probeSettings;
    CLI::App* probe = app.add_subcommand("probe", "Print the colour at one position, exactly");
    addModule(probe);
    probe->add_option("position", position, "X Y Z")->expected(3)->required();
    probe->add_option("--set", probeSettings, "NAME=VALUE, repeatable");

    SweepRequest sweep;
    ViewOptions sweepView;
    CLI::App* sweepCommand = app.add_subcommand("sweep", "Render every combination of values into one contact sheet");
    addModule(sweepCommand);
    sweepCommand->add_option("--set", sweep.sweeps, "NAME=V1,V2,..., repeatable")->required();
    sweepView.add(sweepCommand, "One swatch: W or WxH (default 96)");
    sweepCommand->add_option("-o,--output", sweep.output, "Contact sheet .png or .exr")->required();
    addPngEncoding(sweepCommand, sweep.png);
    std::string sweepType = "float";
    addExrType(sweepCommand, sweepType);
    sweepCommand->add_flag("--stats", sweep.stats, "Print time, samples per second and channel statistics");
    sweepCommand->add_flag("--quiet", sweep.quiet, "No progress bar");

    CompareRequest comparison;
    CLI::App* compare =
        app.add_subcommand("compare", "Compare two images; the exit status is the verdict (0 within the thresholds)");
    compare->add_option("a", comparison.a, "First image")->required();
    compare->add_option("b", comparison.b, "Second image")->required();
    compare->add_option("--fail", comparison.fail, "A pixel fails when a channel differs by more than this")
        ->capture_default_str();
    compare->add_option("--failpercent", comparison.failPercent, "Percentage of pixels allowed to fail")
        ->capture_default_str();
    compare->add_option("--hardfail", comparison.hardfail,
                        "Fail when any pixel's channel differs by more than this (default: no such limit)");
    compare->add_option("--warn", comparison.warn,
                        "A pixel warns when a channel differs by more than this (default: no warnings)");
    compare->add_option("--warnpercent", comparison.warnPercent, "Percentage of pixels allowed to warn")
        ->capture_default_str();
    compare->add_option("-o,--output", comparison.output,
                        "Difference image .png or .exr: each channel's absolute difference times --scale");
    compare->add_option("--scale", comparison.scale, "Factor of the difference image's values")->capture_default_str();
    addPngEncoding(compare, comparison.png);
    std::string compareType = "float";
    addExrType(compare, compareType);
    compare->add_flag("--json", comparison.json, "Print the result as one JSON object");
    compare->footer(kCompareStatusHelp);

    StitchRequest stitch;
    CLI::App* stitchCommand = app.add_subcommand(
        "stitch", "Join the OpenEXR tiles of one render into the full image, checked to cover it exactly once");
    stitchCommand->add_option("tiles", stitch.tiles, "Tiles (.exr, written by vexil render with --grid/--tile or --region)")
        ->required();
    stitchCommand->add_option("-o,--output", stitch.output, "Output .exr, or .png up to 16384 a side")->required();
    addPngEncoding(stitchCommand, stitch.png);
    stitchCommand->add_option("--threads", stitch.threads,
                              "Threads that compress and decompress (1 to 1024; 0: all cores); memory grows with them")
        ->capture_default_str();
    stitchCommand->add_flag("--quiet", stitch.quiet, "No closing line");

    CLI::App* selftest = app.add_subcommand(
        "selftest", "Check that this machine paints the reference colours bit for bit (exit 0), or name what differs (1)");
    addModule(selftest);

    ServeRequest serve;
    CLI::App* serveCommand =
        app.add_subcommand("serve", "A live preview in the browser: a local web server, its address printed");
    addModule(serveCommand);
    serveCommand->add_option("--port", serve.port, "Port (0: any free port, printed)")->capture_default_str();
    serveCommand->add_option("--host", serve.host, "Address to listen on; other than loopback only when given")
        ->capture_default_str();

    // CLI11 parses the words in reverse, without the program's name.
    app.name(argv[0]);
    std::vector<std::string> words = shieldNegativeNumbers(*probe, std::vector<std::string>(argv + 1, argv + argc));
    std::reverse(words.begin(), words.end());
    try {
        app.parse(words);
        for (std::string& word : position) word = unshielded(word);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ExtrasError&) {
        // CLI11 leaves the words it did not expect in words; its own message
        // from them would end at the first shield.
        std::cerr << "vexil: " << CLI::ExtrasError(unshielded(words)).what() << " (see vexil --help)\n";
        return 2;
    } catch (const CLI::ParseError& e) {
        std::cerr << "vexil: " << e.what() << " (see vexil --help)\n";
        return 2;
    }

    try {
        if (info->parsed()) return infoImage.empty() ? runInfo(modulePath, json) : runImageInfo(infoImage, modulePath, json);
        if (renderCommand->parsed()) {
            render.modulePath = modulePath;
            if (render.farm.window.given()) renderView.maxSide = kMaxFullSide;
            render.view = renderView.settings(512);
            render.viewText = renderView;
            render.viewOptionsGiven = ViewOptions::given(*renderCommand);
            render.exr = exrEncodingOf(renderType);
            return runRender(render);
        }
        if (probe->parsed()) return runProbe(modulePath, position, probeSettings);
        if (sweepCommand->parsed()) {
            sweep.modulePath = modulePath;
            sweep.view = sweepView.settings(96);
            sweep.exr = exrEncodingOf(sweepType);
            return runSweep(sweep);
        }
        if (serveCommand->parsed()) {
            serve.modulePath = modulePath;
            if (modulePath != defaultModulePath()) serve.commandModulePath = std::filesystem::absolute(modulePath).string();
            return runServe(serve);
        }
        if (stitchCommand->parsed()) {
            if (stitch.threads < 0 || stitch.threads > kMaxThreads)
                throw UsageError("invalid --threads " + std::to_string(stitch.threads) + "; expected 1 to 1024, or 0 for all cores");
            return runStitch(stitch);
        }
        if (compare->parsed()) {
            comparison.exr = exrEncodingOf(compareType);
            return runCompare(comparison);
        }
        if (selftest->parsed()) return runSelftest(modulePath);
    } catch (const UsageError& error) {
        std::cerr << "vexil: " << error.what() << "\n";
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << "vexil: out of memory\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "vexil: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return checkedStandardOutput(runCommandLine(argc, argv)); }
