#include "tool/cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "host/TextureModule.h"

namespace vexil::host {

SharedOptions::SharedOptions() : modulePath(defaultModulePath()) {}

CLI::Option* SharedOptions::addModule(CLI::App& command) {
    return command.add_option("--module", modulePath, "Path of the texture module")->capture_default_str();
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
