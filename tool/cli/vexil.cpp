// vexil: the stand-in host. Loads a texture module and shows, renders, probes,
// sweeps and compares what it paints. Each command adds its own options
// (tool/cli/CommandLine.h); this file parses and runs the one given.
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/TextureModule.h"
#include "tool/base/Errors.h"
#include "tool/cli/CommandLine.h"
#include "tool/cli/NegativeNumbers.h"
#include "tool/cli/StandardOutput.h"
#include "tool/render/Record.h"

namespace {

using namespace vexil::host;

// The commands, in the order vexil --help lists them.
constexpr Command (*kCommands[])(CLI::App&, SharedOptions&) = {
    addInfoCommand,    addRenderCommand, addProbeCommand,    addSweepCommand,
    addCompareCommand, addStitchCommand, addSelftestCommand, addServeCommand,
};

// The tool's version and, when it loads, the module's: what a farm's nodes
// run, in one line each; then what chose the module's path, which a node's
// environment may have set. A module that does not load is said, not a failure.
std::string versionText(const ModuleChoice& chosen) {
    std::string text = toolVersion() + "\n";
    try {
        const TextureModule module = chosen.load();
        text += std::string("module ") + module.name() + " " + module.version() + " (" + module.path() + ")";
    } catch (const std::exception& error) {
        text += std::string("module none: ") + error.what();
    }
    return text + "\nmodule from " + sourceName(chosen.source) + ": " + chosen.path;
}

void addVersion(CLI::App& app, SharedOptions& shared) {
    // The version names the module too; --module here only goes with --version,
    // and is declared first so that CLI11 stores it before the version is asked for.
    shared.addModule(app)->needs(app.set_version_flag("--version", [&shared] { return versionText(shared.module()); },
                                                      "Print the tool's version and the module's name and version"));
}

// The command line parsed into the commands' options; an exit status when
// that is all there is to do (help, the version, or a bad command line).
std::optional<int> parse(CLI::App& app, const std::vector<Command>& commands, int argc, char** argv) {
    // CLI11 parses the words in reverse, without the program's name.
    app.name(argv[0]);
    std::vector<std::string> words(argv + 1, argv + argc);
    for (const Command& command : commands)
        if (command.takesNegativeNumbers) words = shieldNegativeNumbers(*command.command, std::move(words));
    std::reverse(words.begin(), words.end());
    try {
        app.parse(words);
        return std::nullopt;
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
}

// The exit status of the command the command line chose, its failures said
// in one line: a bad command line 2, anything else 1.
int run(const std::vector<Command>& commands) {
    try {
        for (const Command& command : commands)
            if (command.command->parsed()) return command.run();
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

int runCommandLine(int argc, char** argv) {
    CLI::App app{"vexil: load a texture module, then look at, render, probe, sweep, compare and preview what it paints"};
    app.require_subcommand(1);
    SharedOptions shared;
    addVersion(app, shared);
    std::vector<Command> commands;
    for (const auto add : kCommands) commands.push_back(add(app, shared));
    app.footer("Exit status: that of the command (vexil COMMAND --help lists them), or:\n"
               "  0  --help, or --version (also when the module does not load)\n"
               "  2  a bad command line, or no command\n");
    if (const std::optional<int> status = parse(app, commands, argc, argv)) return *status;
    return run(commands);
}

}  // namespace

int main(int argc, char** argv) { return checkedStandardOutput(runCommandLine(argc, argv)); }
