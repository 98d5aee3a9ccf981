#include "tool/cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include "host/TextureModule.h"

namespace vexil::host {

SharedOptions::SharedOptions() : modulePath(defaultModulePath()) {}

CLI::Option* SharedOptions::addModule(CLI::App& command) {
    return command.add_option("--module", modulePath, "Path of the texture module")->capture_default_str();
}

}  // namespace vexil::host
