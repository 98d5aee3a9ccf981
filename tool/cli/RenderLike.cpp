#include "tool/cli/RenderLike.h"

#include <cstdio>

#include "tool/base/Errors.h"
#include "tool/render/ViewText.h"

namespace vexil::host {

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The view option's text of the command line in place of the recorded one.
void overlay(ViewText& view, const ViewText& commandLine, const std::string& option) {
    for (const ViewOption& recorded : kViewOptions)
        if (recorded.recorded && optionName(recorded) == option) copyViewField(recorded, commandLine, view);
}

// A recorded value as --set takes it: a text without its quotes; none for a
// String without text, which no --set can give (the object starts with it).
std::optional<std::string> settingText(const std::string& recorded) {
    if (recorded == "(none)") return std::nullopt;
    if (recorded.size() >= 2 && recorded.front() == '"' && recorded.back() == '"')
        return recorded.substr(1, recorded.size() - 2);
    return recorded;
}

}  // namespace

RenderRequest likeRequest(const RenderRequest& commandLine, const Provenance& record) {
    const std::string& image = commandLine.like;
    if (record.isSweep())
        throw RuntimeError(image + " is a sweep sheet; --like renders again an image that vexil render wrote");
    if (!record.unknown.empty())
        throw RuntimeError(image + " records " + record.unknown.front().first + ", which " + toolVersion() +
                           " does not know; it cannot render the image again");
    if (record.tool != toolVersion())
        std::fprintf(stderr, "vexil: warning: %s was made by %s; this is %s\n", image.c_str(), record.tool.c_str(),
                     toolVersion().c_str());
    try {
        readView(record.view, kDefaultSide);
    } catch (const UsageError& error) {
        throw RuntimeError("cannot render " + image + " again: its record holds " + error.what());
    }

    RenderRequest request = commandLine;
    ViewText view = record.view;
    for (const std::string& option : commandLine.viewOptionsGiven) overlay(view, commandLine.viewText, option);
    view.threads = commandLine.view.threads;
    request.view = readView(view, kDefaultSide);
    request.settings.clear();
    for (const auto& [name, value] : record.parameters)
        if (const std::optional<std::string> text = settingText(value)) request.settings.push_back(name + "=" + *text);
    request.settings.insert(request.settings.end(), commandLine.settings.begin(), commandLine.settings.end());
    return request;
}

void checkSameModule(const Provenance& record, const TextureModule& module, const std::string& image) {
    if (record.moduleName == module.name() && record.moduleVersion == module.version()) return;
    throw RuntimeError(image + " was made by the module " + quoted(record.moduleName) + " " + record.moduleVersion +
                       "; " + module.path() + " is " + quoted(module.name()) + " " + module.version() +
                       " (--module names the module to use)");
}

}  // namespace vexil::host
