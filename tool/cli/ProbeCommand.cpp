// vexil probe: the colour at one position, each channel printed so that it
// reads back exactly.
#include <cstdio>
#include <memory>

#include <CLI/CLI.hpp>

#include "host/Format.h"
#include "tool/base/Errors.h"
#include "tool/cli/CommandLine.h"
#include "tool/cli/Commands.h"
#include "tool/cli/NegativeNumbers.h"
#include "tool/settings/Parse.h"
#include "tool/settings/Settings.h"

namespace vexil::host {

// The position is read before the module loads, so a bad coordinate costs no load. The settings
// are applied to an object of the module and so have to wait for it.
int runProbe(const ModuleChoice& chosen, const std::vector<std::string>& position,
             const std::vector<std::string>& settings) {
    // The parser already asks for three words; this check keeps the indexing below in bounds for
    // any caller.
    if (position.size() != 3) throw UsageError("probe needs a position X Y Z");
    const OrzaPlugin::Point p{parseCoordinate(position[0]), parseCoordinate(position[1]), parseCoordinate(position[2])};
    const TextureModule module = chosen.load();
    const TextureObject texture = configuredTexture(module, settings);
    const OrzaPlugin::Color c = texture.colorAt(p);
    std::printf("%s %s %s\n", formatFloat(c.r).c_str(), formatFloat(c.g).c_str(), formatFloat(c.b).c_str());
    return 0;
}

Command addProbeCommand(CLI::App& app, SharedOptions& shared) {
    struct Options {
        std::vector<std::string> position, settings;
    };
    // Shared with the action, since the parse fills these fields after this function has returned.
    const auto options = std::make_shared<Options>();
    CLI::App* probe = app.add_subcommand("probe", "Print the colour at one position, exactly");
    shared.addModule(*probe);
    probe->add_option("position", options->position, "X Y Z")->expected(3)->required();
    probe->add_option("--set", options->settings, "NAME=VALUE, repeatable");
    probe->footer("Exit status:\n"
                  "  0  the colour is printed\n"
                  "  1  the module does not load, or standard output cannot be written\n"
                  "  2  a bad command line: a position or setting that is not valid\n");
    const auto run = [options, &shared] {
        // A coordinate such as -inf may arrive led by the NUL that shieldNegativeNumbers put
        // there, and is stripped before it is read as a number. The word after --set is not
        // shielded, so settings pass as they are.
        return runProbe(shared.module(), unshielded(options->position), options->settings);
    };
    return {probe, run, true};
}

}  // namespace vexil::host
