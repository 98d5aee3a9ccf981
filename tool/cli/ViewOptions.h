// The view options of render and sweep on the command line, declared from the
// table of tool/render/ViewText.h and read into a ViewText.
#ifndef VEXIL_TOOL_CLI_VIEW_OPTIONS_H
#define VEXIL_TOOL_CLI_VIEW_OPTIONS_H

#include <string>
#include <vector>

#include "tool/render/ViewText.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vexil::host {

// What a command says of --size around the table's help: its default side
// and the largest it takes.
struct SizeHelp {
    std::string before, after;
};

// Every option of kViewOptions on command, into view, each showing its default.
void addViewOptions(CLI::App& command, ViewText& view, const SizeHelp& sizeHelp);

// The recorded view options that the command line gives ("--size", ...), for
// --like to put over the image's own.
std::vector<std::string> givenViewOptions(const CLI::App& command);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_CLI_VIEW_OPTIONS_H
