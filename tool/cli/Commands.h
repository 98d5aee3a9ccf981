// The subcommands of the vexil tool. Each returns the exit status; failures
// leave as UsageError (status 2) or RuntimeError (status 1).
#ifndef VEXIL_TOOL_CLI_COMMANDS_H
#define VEXIL_TOOL_CLI_COMMANDS_H

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "tool/cli/ModuleChoice.h"
#include "tool/farm/Stitch.h"
#include "tool/image/ImageFile.h"
#include "tool/render/FarmOptions.h"
#include "tool/render/Render.h"
#include "tool/render/ViewText.h"

namespace vexil::host {

int runInfo(const ModuleChoice& module, bool json);
// vexil info IMAGE: the record of how an image was made, its parameters
// checked against the chosen module when that module loads and is
// the record's (else the printout says why they were not).
int runImageInfo(const std::string& image, const ModuleChoice& module, bool json);

struct RenderRequest {
    ModuleChoice module;
    std::vector<std::string> settings;  // NAME=VALUE
    // --settings FILE: its parameters applied after the first settingsAt of
    // settings (the --set options before it) and before the others, and its
    // view under the view options the command line gives (viewOptionsGiven).
    std::string settingsFile;
    std::size_t settingsAt = 0;
    RenderSettings view;
    std::string output = "render.png";
    // --format png|exr: needed for standard output (-o -), which has no
    // extension; with a file name it must agree with the extension. Empty:
    // not given.
    std::string format;
    PngEncoding png;
    ExrEncoding exr;
    bool stats = false;
    bool quiet = false;
    // --like IMAGE: the image's recorded parameters before settings, and its
    // recorded view with each option of viewOptionsGiven ("--size", ...) taken
    // from viewText, the view options as the command line spells them.
    std::string like;
    // --exact: refuse a --like whose image was painted with another cosine
    // than the module's, rather than warn.
    bool exact = false;
    ViewText viewText;
    std::vector<std::string> viewOptionsGiven;
    FarmOptions farm;
    // --like of a frame: that frame, at the record's slice, unless the command
    // line names frames of its own.
    std::optional<int> recordedFrame;
    // --colorspace TO, --from-space FROM (empty: the config's scene_linear
    // role) and --ocio CONFIG (empty: $OCIO): a conversion of the rendered
    // values through OpenColorIO (tool/cli/RenderColour.h).
    std::string colorspace, fromSpace, ocioConfig;
    // --like of an image whose record names a conversion that the command
    // line does not replace: the cache ID the config must have.
    std::string recordedCacheId;
};
// Plain, --like, windowed and framed renders alike: one sequence of checks,
// one writer.
int runRender(const RenderRequest& request);

// The colour at one position, each channel printed so that it reads back exactly.
int runProbe(const ModuleChoice& module, const std::vector<std::string>& position,
             const std::vector<std::string>& settings);

struct SweepRequest {
    ModuleChoice module;
    std::vector<std::string> sweeps;  // NAME=V1,V2,...
    // --settings FILE: its lists swept after the first settingsAt of sweeps
    // and before the others, and its view under the view options given.
    std::string settingsFile;
    std::size_t settingsAt = 0;
    ViewText viewText;
    std::vector<std::string> viewOptionsGiven;
    RenderSettings view;              // the size is that of one swatch
    std::string output;
    std::string format;  // --format, as for render
    PngEncoding png;
    ExrEncoding exr;
    bool stats = false;
    bool quiet = false;
};
int runSweep(const SweepRequest& request);

// The determinism battery against the golden hashes: 0 when bit-exact, 1 otherwise.
int runSelftest(const ModuleChoice& module);

// A web server with a live preview of the module's texture for a browser.
struct ServeRequest {
    ModuleChoice module;
    std::string commandModulePath;  // what the page's command lines name with --module; empty for the default
    std::string host = "127.0.0.1";
    int port = 8190;  // 0: any free port
};
int runServe(const ServeRequest& request);

// Two images, pixel by pixel; the exit status is the verdict (tool/cli/CompareStatus.h).
struct CompareRequest {
    std::string a, b;
    // A pixel is beyond a threshold when one of its channels differs by more.
    double fail = 1e-6;
    double failPercent = 0.0;    // of the pixels allowed beyond fail
    double warn = INFINITY;      // infinite: no warnings
    double warnPercent = 0.0;    // of the pixels allowed beyond warn
    double hardfail = INFINITY;  // no pixel may be beyond it; infinite: no such limit
    std::string output;          // the difference image, if any
    double scale = 1.0;          // of the difference image's values
    PngEncoding png;
    ExrEncoding exr;
    bool json = false;
};
int runCompare(const CompareRequest& request);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_CLI_COMMANDS_H
