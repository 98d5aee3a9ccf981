/*
 * Fits a settings file in with the command line by two rules: its parameters by position, its view
 * by precedence. setsBeforeSettings finds the position from CLI11's parse order, and viewWithFile
 * fills in the file's view options where the command line gives none, wherever --settings stands.
 */
#include "tool/cli/SettingsOption.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/settings/Parse.h"

namespace vexil::host {

CLI::Option* addSettingsOption(CLI::App& command, std::string& path, const std::string& help) {
    return command.add_option("--settings", path, help);
}

std::size_t setsBeforeSettings(const CLI::App& command) {
    // parse_order holds an entry for each value an option took, in the
    // command line's order; --set takes one value each time.
    const CLI::Option* set = command.get_option("--set");
    std::size_t sets = 0;
    for (const CLI::Option* option : command.parse_order()) {
        // Stops at --settings, so a --set after it is not counted.
        if (option->get_name() == "--settings") return sets;
        if (option == set) ++sets;
    }
    return sets;
}

RenderSettings viewWithFile(const ViewText& commandLine, const std::vector<std::string>& given,
                            const SettingsFile& file, int defaultSide) {
    ViewText fileView;
    // The file's sizes are held to the same limit as the command line's, which a window may have
    // raised.
    fileView.maxSide = commandLine.maxSide;
    std::vector<std::string> fromFile;
    for (const NamedText& entry : file.view) {
        for (const ViewOption& option : kViewOptions) {
            if (entry.name != option.name) continue;
            if (option.text) {
                fileView.*option.text = entry.text;
            } else if (!readNumber(entry.text, fileView.*option.number)) {
                throw UsageError(file.path + ": invalid " + optionName(option) + " " + quotedText(entry.text) +
                                 "; expected a whole number");
            }
            fromFile.push_back(optionName(option));
        }
    }
    try {
        // Only a check: the file's view is read by itself, so that an error in it names the file.
        readView(fileView, defaultSide);
    } catch (...) {
        rethrowNamingFile(file.path);
    }
    ViewText view = commandLine;
    for (const ViewOption& option : kViewOptions) {
        const std::string name = optionName(option);
        const bool inFile = std::find(fromFile.begin(), fromFile.end(), name) != fromFile.end();
        // A file's value is copied only if the command line does not give that option; one in
        // neither keeps its default.
        if (inFile && std::find(given.begin(), given.end(), name) == given.end()) copyViewField(option, fileView, view);
    }
    return readView(view, defaultSide);
}

}  // namespace vexil::host
