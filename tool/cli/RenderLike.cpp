#include "tool/cli/RenderLike.h"

#include <algorithm>
#include <cstdio>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/base/MessageText.h"
#include "tool/render/RecordCheck.h"
#include "tool/render/ViewText.h"

namespace vexil::host {

namespace {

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

RenderRequest likeRequest(const RenderRequest& commandLine, const Record& record) {
    const std::string& image = commandLine.like;
    if (record.isSweep())
        throw RuntimeError(image + " is a sweep sheet; --like renders again an image that vexil render wrote");
    if (!record.unknown.empty())
        throw RuntimeError(image + " records " + messageText(record.unknown.front().first) + ", which " + toolVersion() +
                           " does not know; it cannot render the image again");
    checkIntact(record, image);
    // A record that puts the pixels elsewhere than the file holds them came
    // from another file: what it would render is not this image.
    if (!record.pixelsMismatch.empty())
        throw RuntimeError(image + "'s record is not that of its pixels: " + record.pixelsMismatch);
    if (record.tool != toolVersion())
        std::fprintf(stderr, "vexil: warning: %s was made by %s; this is %s\n", image.c_str(),
                     messageText(record.tool).c_str(), toolVersion().c_str());
    const FarmOptions& farm = commandLine.farm;
    const bool windowed = record.window || farm.window.given();
    try {
        ViewText recorded = record.view;
        if (windowed) recorded.maxSide = kMaxFullSide;
        readView(recorded, kDefaultSide);
    } catch (const UsageError& error) {
        throw RuntimeError("cannot render " + image + " again: its record holds " + error.what());
    }
    const bool framesGiven = !farm.frames.frames.empty() || !farm.frames.frame.empty();
    const auto given = [&](const char* option) {
        return std::find(commandLine.viewOptionsGiven.begin(), commandLine.viewOptionsGiven.end(), option) !=
               commandLine.viewOptionsGiven.end();
    };
    if (record.frame && framesGiven && !given("--slice"))
        throw UsageError(image + " is frame " + std::to_string(*record.frame) +
                         " of a sequence, and its record holds that frame's slice, not the first's; give --slice with "
                         "--frames or --frame");

    RenderRequest request = commandLine;
    ViewText view = record.view;
    for (const std::string& option : commandLine.viewOptionsGiven) overlay(view, commandLine.viewText, option);
    view.threads = commandLine.view.threads;
    if (windowed) view.maxSide = kMaxFullSide;
    request.view = readView(view, kDefaultSide);
    request.settings.clear();
    for (const auto& [name, value] : record.parameters)
        if (const std::optional<std::string> text = settingText(value)) request.settings.push_back(name + "=" + *text);
    request.settings.insert(request.settings.end(), commandLine.settings.begin(), commandLine.settings.end());
    // A tile renders that window again, and a frame that frame, unless the
    // command line names others.
    if (record.window && !farm.window.given()) {
        const PixelWindow& w = *record.window;
        request.farm.window.region = std::to_string(w.x) + "," + std::to_string(w.y) + "," + std::to_string(w.width) +
                                     "," + std::to_string(w.height);
    }
    if (record.frame && !framesGiven) request.recordedFrame = record.frame;
    return request;
}

void checkRecordedRender(const Record& record, const TextureModule& module, const std::string& image) {
    checkSameModule(record, module, image);
    checkRecordedParameters(record, module, image);
}

void checkSameModule(const Record& record, const TextureModule& module, const std::string& image) {
    if (record.moduleName == module.name() && record.moduleVersion == module.version()) return;
    throw RuntimeError(image + " was made by the module " + quotedText(record.moduleName) + " " +
                       messageText(record.moduleVersion) + "; " + module.path() + " is " + quotedText(module.name()) +
                       " " + messageText(module.version()) +
                       " (--module names the module to use)");
}

}  // namespace vexil::host
