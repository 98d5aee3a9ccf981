// How the vexil executable meets its commands. Each command adds its own
// subcommand and options to the application and hands back how to run it once
// the command line has chosen it; the values its options are read into live
// in what that run holds. The executable builds the application, asks every
// command to add itself, parses and runs the one that was given.
#ifndef VEXIL_TOOL_CLI_COMMAND_LINE_H
#define VEXIL_TOOL_CLI_COMMAND_LINE_H

#include <functional>
#include <string>
#include <vector>

#include "tool/cli/ModuleChoice.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace vexil::host {

// What the commands share: the module that --module names, on the application
// (for --version) or on any command that loads it.
struct SharedOptions {
    // --module on command.
    CLI::Option* addModule(CLI::App& command);
    // The module to load once the command line is parsed: --module's path
    // when given, else VEXIL_MODULE's or the default search's.
    ModuleChoice module() const;

private:
    std::string givenPath_;
    std::vector<const CLI::Option*> moduleOptions_;
};

// Whole numbers as every other reader of the tool takes them: decimal, with
// an optional sign ("010" is ten, not eight as CLI11 alone would read it; "0x2"
// and "0b1" are no numbers). Put on an integer option.
CLI::Option* decimalOnly(CLI::Option* option);

struct Command {
    CLI::App* command = nullptr;
    // Runs it after a parse that chose it: the exit status, or a UsageError
    // or another exception for the caller to report.
    std::function<int()> run;
    // Its positionals may be negative numbers that CLI11 would take for
    // options ("-inf"): shielded before the parse (tool/cli/NegativeNumbers.h).
    bool takesNegativeNumbers = false;
};

// The commands in the order vexil --help lists them, each in its own file.
Command addInfoCommand(CLI::App& app, SharedOptions& shared);
Command addRenderCommand(CLI::App& app, SharedOptions& shared);
Command addProbeCommand(CLI::App& app, SharedOptions& shared);
Command addSweepCommand(CLI::App& app, SharedOptions& shared);
Command addCompareCommand(CLI::App& app, SharedOptions& shared);
Command addStitchCommand(CLI::App& app, SharedOptions& shared);
Command addSelftestCommand(CLI::App& app, SharedOptions& shared);
Command addServeCommand(CLI::App& app, SharedOptions& shared);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_CLI_COMMAND_LINE_H
