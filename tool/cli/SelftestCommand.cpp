// vexil selftest: the determinism battery against the golden hashes, for a
// render-farm operator to run on every node before trusting it with frames.
#include <iostream>

#include <CLI/CLI.hpp>

#include "host/Battery.h"
#include "tool/cli/CommandLine.h"
#include "tool/cli/Commands.h"

namespace vexil::host {

int runSelftest(const ModuleChoice& chosen) {
    const TextureModule module = chosen.load();
    return selftest(module, std::cout) ? 0 : 1;
}

Command addSelftestCommand(CLI::App& app, SharedOptions& shared) {
    CLI::App* selftest = app.add_subcommand(
        "selftest", "Check that this machine paints the reference colours bit for bit (exit 0), or name what differs (1)");
    shared.addModule(*selftest);
    selftest->footer("Exit status:\n"
                     "  0  bit-exact: every item paints the reference colours\n"
                     "  1  an item differs, the module does not load, or standard output cannot be written\n"
                     "  2  a bad command line\n");
    return {selftest, [&shared] { return runSelftest(shared.module()); }};
}

}  // namespace vexil::host
