// Which module a command loads and what named it: --module when given, else
// VEXIL_MODULE when set and not empty (as the Python package reads it), else
// the loader's default search (beside the tool, then the installed one).
// Loading it fails as the loader does; a path from VEXIL_MODULE says so in the
// failure, since the command line that failed shows no path.
#ifndef VEXIL_TOOL_CLI_MODULE_CHOICE_H
#define VEXIL_TOOL_CLI_MODULE_CHOICE_H

#include <string>

#include "host/TextureModule.h"

namespace vexil::host {

enum class ModuleSource { Option, Environment, DefaultSearch };

struct ModuleChoice {
    std::string path;
    ModuleSource source = ModuleSource::DefaultSearch;

    // The module at path; a LoadError otherwise.
    TextureModule load() const;
};

// Without --module: VEXIL_MODULE's path, or the default search's.
ModuleChoice moduleWithoutOption();

// How vexil --version names the source: "--module", "VEXIL_MODULE", "the default search".
const char* sourceName(ModuleSource source);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_CLI_MODULE_CHOICE_H
