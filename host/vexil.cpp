// vexil: the stand-in host. Loads a texture module and shows, renders, probes,
// sweeps and compares what it paints.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/Commands.h"
#include "host/Errors.h"
#include "host/NegativeNumbers.h"
#include "host/StandardOutput.h"
#include "host/ViewText.h"

namespace {

using namespace vexil::host;

// The view options that render and sweep share.
struct ViewOptions : ViewText {
    // CLI11 keeps references to the fields bound here and writes them during parsing, so the
    // object must neither move nor die before app.parse() returns. Render and sweep each bind an
    // object of their own, so one command's view never leaks into the other's.
    void add(CLI::App* command, const char* sizeHelp) {
        // Has no captured default, unlike the options below: the default side depends on the
        // command and is only supplied in settings(), so sizeHelp has to state it.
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

    // Turns the option texts into numbers, so it belongs after parsing and after any change to
    // maxSide. Calling it inside the second try block of runCommandLine lets a UsageError end as a
    // message and status 2.
    RenderSettings settings(int defaultSide) const { return readView(*this, defaultSide); }
};

// Works in three steps: declare every subcommand with its options bound to local variables, parse
// once, then run the one command that was parsed. The locals must be declared before the options
// that refer to them and live through the dispatch. Returns the process status: 2 for words that
// cannot be understood, 1 for a failure at run time, otherwise the command's own answer.
int runCommandLine(int argc, char** argv) {
    CLI::App app{"vexil: load a texture module, then look at, render, probe, sweep, compare and preview what it paints"};
    // Exactly one: no subcommand at all is a parse error and gives status 2.
    app.require_subcommand(1);
    // Set before any option is added, because capture_default_str() copies the value the variable
    // holds at that moment into the help text.
    std::string modulePath = defaultModulePath();
    // Every command with --module writes the same variable, which is harmless as only one command
    // runs. Compare and stitch work on image files alone and do not get the option.
    const auto addModule = [&](CLI::App* command) {
        command->add_option("--module", modulePath, "Path of the texture module")->capture_default_str();
    };

    bool json = false;
    CLI::App* info = app.add_subcommand("info", "Print the module's name, template, groups and parameters");
    addModule(info);
    info->add_flag("--json", json, "Print one JSON document");

    RenderRequest render;
    ViewOptions renderView;
    CLI::App* renderCommand = app.add_subcommand("render", "Render the texture to a PNG or OpenEXR image");
    addModule(renderCommand);
    renderCommand->add_option("--set", render.settings, "NAME=VALUE, repeatable");
    renderView.add(renderCommand, "W or WxH (1 to 16384; default 512; up to 1048576 with --region or --tile)");
    // Captures nothing and binds to the encoding it is given, so that one must outlive parsing;
    // render, sweep and stitch each pass the member of their own request.
    const auto addPngEncoding = [](CLI::App* command, PngEncoding& png) {
        command->add_option("--depth", png.depth, "PNG bits per channel: 8 or 16")->capture_default_str();
        command->add_flag("--linear", png.linear,
                          "PNG holds the linear values as data (gAMA 1.0) instead of sRGB-encoded display values");
    };
    renderCommand->add_option("-o,--output", render.output,
                              "Output .png (display-referred: sRGB-encoded, clamped) or .exr (linear floats, unclamped)")
        ->capture_default_str();
    addPngEncoding(renderCommand, render.png);
    renderCommand->add_flag("--stats", render.stats, "Print time, samples per second and channel statistics");
    renderCommand->add_flag("--quiet", render.quiet, "No progress bar and no closing line");
    // An alias, not a copy: the options below write straight into the request that runRender
    // receives.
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

    // Coordinates stay text here, since negative ones are still shielded when the parser stores
    // them; runProbe gets the words as they were typed.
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
    sweepCommand->add_flag("--stats", sweep.stats, "Print time, samples per second and channel statistics");
    sweepCommand->add_flag("--quiet", sweep.quiet, "No progress bar");

    std::string imageA, imageB;
    // With these defaults a channel difference of 0.000001 passes, anything larger fails its
    // pixel, and a single failed pixel is already too many.
    double fail = 1e-6, failPercent = 0.0;
    CLI::App* compare = app.add_subcommand("compare", "Compare two images; exit 0 when within the thresholds, 1 otherwise");
    compare->add_option("a", imageA, "First image")->required();
    compare->add_option("b", imageB, "Second image")->required();
    compare->add_option("--fail", fail, "A pixel fails when a channel differs by more than this")->capture_default_str();
    compare->add_option("--failpercent", failPercent, "Percentage of pixels allowed to fail")->capture_default_str();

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
    // A coordinate such as -1.5 starts like an option, so it is disguised before CLI11 sees it.
    // The list lives outside the try block because the ExtrasError handler reads what is left in
    // it.
    std::vector<std::string> words = shieldNegativeNumbers(*probe, std::vector<std::string>(argv + 1, argv + argc));
    std::reverse(words.begin(), words.end());
    try {
        app.parse(words);
        // Undoes the shielding once parsing has succeeded. For other commands position is empty
        // and the loop does nothing.
        for (std::string& word : position) word = unshielded(word);
    } catch (const CLI::CallForHelp& e) {
        // Help is a kind of ParseError in CLI11, so its handlers must precede the general one;
        // otherwise --help would be reported as a mistake with status 2. Here exit() prints the
        // help and returns 0.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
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
        if (info->parsed()) return runInfo(modulePath, json);
        if (renderCommand->parsed()) {
            render.modulePath = modulePath;
            // Must come before settings(), which reads the size against maxSide: --size 100000 is
            // refused for a whole image but allowed when only a window of it is rendered.
            if (render.farm.window.given()) renderView.maxSide = kMaxFullSide;
            render.view = renderView.settings(512);
            return runRender(render);
        }
        if (probe->parsed()) return runProbe(modulePath, position, probeSettings);
        if (sweepCommand->parsed()) {
            sweep.modulePath = modulePath;
            sweep.view = sweepView.settings(96);
            return runSweep(sweep);
        }
        if (serveCommand->parsed()) {
            serve.modulePath = modulePath;
            // Filled only when the path differs from the default, and made absolute so that it
            // means the same file from any working directory.
            if (modulePath != defaultModulePath()) serve.commandModulePath = std::filesystem::absolute(modulePath).string();
            return runServe(serve);
        }
        if (stitchCommand->parsed()) {
            // The parser accepts any integer, so the range is checked here: -1 is refused, 0
            // passes and stands for all cores.
            if (stitch.threads < 0 || stitch.threads > kMaxThreads)
                throw UsageError("invalid --threads " + std::to_string(stitch.threads) + "; expected 1 to 1024, or 0 for all cores");
            return runStitch(stitch);
        }
        if (compare->parsed()) return runCompare(imageA, imageB, fail, failPercent);
        if (selftest->parsed()) return runSelftest(modulePath);
    } catch (const UsageError& error) {
        std::cerr << "vexil: " << error.what() << "\n";
        return 2;
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, to print a readable text instead of the
        // library's what().
        std::cerr << "vexil: out of memory\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "vexil: " << error.what() << "\n";
        return 1;
    }
    // Not reached in practice: one subcommand is required and each has a branch above that returns
    // or throws.
    return 0;
}

}  // namespace

// The command finishes first, and its status then passes through checkedStandardOutput, whose
// answer is what the process returns.
int main(int argc, char** argv) { return checkedStandardOutput(runCommandLine(argc, argv)); }
