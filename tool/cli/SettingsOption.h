// --settings FILE of vexil render and vexil sweep: a settings file
// (tool/settings/SettingsFile.h) in the order of the command line. Its
// parameters (or lists) apply where --settings stands among the --set
// options, so a --set after it changes what the file gives and one before it
// is changed by the file; its view is under the command line's: each view
// option the command line gives, before or after, stays the command line's.
#ifndef VEXIL_TOOL_CLI_SETTINGS_OPTION_H
#define VEXIL_TOOL_CLI_SETTINGS_OPTION_H

#include <cstddef>
#include <string>
#include <vector>

#include "tool/render/ViewText.h"
#include "tool/settings/SettingsFile.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace vexil::host {

// --settings on command, into path (once at most).
CLI::Option* addSettingsOption(CLI::App& command, std::string& path, const std::string& help);

// How many --set options the parsed command line gives before its
// --settings; all of them when it gives none.
std::size_t setsBeforeSettings(const CLI::App& command);

// The view of commandLine with the file's view options in place of those the
// command line does not give (given: "--size", ...): a UsageError naming the
// file when the file's own do not read as the options would.
RenderSettings viewWithFile(const ViewText& commandLine, const std::vector<std::string>& given,
                            const SettingsFile& file, int defaultSide);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_CLI_SETTINGS_OPTION_H
