// The view options that render and sweep share, read into a ViewText.
#ifndef VEXIL_TOOL_CLI_VIEW_OPTIONS_H
#define VEXIL_TOOL_CLI_VIEW_OPTIONS_H

#include <string>
#include <vector>

#include "tool/render/ViewText.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vexil::host {

// --size (with sizeHelp, which tells its default), --bounds, --slice, --scale,
// --scene, --aa and --threads, into view.
void addViewOptions(CLI::App& command, ViewText& view, const char* sizeHelp);

// The view options that the command line names, for --like to put over the image's own.
std::vector<std::string> givenViewOptions(const CLI::App& command);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_CLI_VIEW_OPTIONS_H
