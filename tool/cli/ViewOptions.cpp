#include "tool/cli/ViewOptions.h"

#include <CLI/CLI.hpp>

#include "tool/cli/CommandLine.h"

namespace vexil::host {

namespace {

// The bounds stay -2,-2,2,2 whatever the size, so that a size changes no
// pixel's colour: the pixels of a WxH that is not square are then stretched
// in texture space, while the image files call them square.
constexpr const char* kNonSquareSize =
    "; a non-square size keeps the bounds: give --bounds of the same aspect for square pixels";

}  // namespace

void addViewOptions(CLI::App& command, ViewText& view, const SizeHelp& sizeHelp) {
    for (const ViewOption& option : kViewOptions) {
        const std::string help = option.text == &ViewText::size
                                     ? sizeHelp.before + option.help + sizeHelp.after + kNonSquareSize
                                     : option.help;
        CLI::Option* added = option.text ? command.add_option(optionName(option), view.*option.text, help)
                                         : decimalOnly(command.add_option(optionName(option), view.*option.number, help));
        added->capture_default_str();
    }
}

std::vector<std::string> givenViewOptions(const CLI::App& command) {
    std::vector<std::string> names;
    for (const ViewOption& option : kViewOptions)
        if (option.recorded && command.count(optionName(option)) > 0) names.push_back(optionName(option));
    return names;
}

}  // namespace vexil::host
