#include "tool/cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "host/TextureModule.h"

namespace vexil::host {

// The help names no default path: it depends on the environment, and the
// manual pages made from the help would otherwise hold the build's own.
CLI::Option* SharedOptions::addModule(CLI::App& command) {
    CLI::Option* option = command.add_option(
        "--module", givenPath_,
        "Path of the texture module; without it VEXIL_MODULE's when set and not empty, else the one beside vexil "
        "or the installed one (vexil --version says which)");
    moduleOptions_.push_back(option);
    return option;
}

ModuleChoice SharedOptions::module() const {
    for (const CLI::Option* option : moduleOptions_)
        if (option->count() > 0) return {givenPath_, ModuleSource::Option};
    return moduleWithoutOption();
}

CLI::Option* decimalOnly(CLI::Option* option) {
    const std::string name = option->get_name();
    return option->transform(CLI::Validator(
        [name](std::string& text) -> std::string {
            std::size_t digits = text.find_first_not_of("+-") == 1 ? 1 : 0;
            if (text.size() <= digits || text.find_first_not_of("0123456789", digits) != std::string::npos)
                throw CLI::ConversionError("Could not convert: " + name + " = " + text);
            // Leading zeros would make an octal number of it.
            const std::size_t first = std::min(text.find_first_not_of('0', digits), text.size() - 1);
            text.erase(digits, first - digits);
            return "";
        },
        ""));
}

}  // namespace vexil::host
