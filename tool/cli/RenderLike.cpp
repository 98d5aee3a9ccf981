/*
 * Turns an image's record into a render request and checks a module against that record.
 * likeRequest copies the command line's request and fills in the recorded view, parameters,
 * window, frame and colour conversion wherever the command line does not override them; it needs
 * no module. The other functions take a loaded module and compare its name and version, its
 * parameters and its cosine with the record's. What is wrong with the record or the module is a
 * RuntimeError, what is wrong with the command line a UsageError.
 */
#include "tool/cli/RenderLike.h"

#include <algorithm>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/base/MessageText.h"
#include "tool/render/RecordCheck.h"
#include "tool/render/RenderAgain.h"
#include "tool/render/ViewText.h"
#include "tool/settings/ValueLimits.h"

namespace vexil::host {

namespace {

// The view option's text of the command line in place of the recorded one.
void overlay(ViewText& view, const ViewText& commandLine, const std::string& option) {
    // An option that is not marked as recorded matches nothing here, so naming it on the command
    // line leaves the view as it was.
    for (const ViewOption& recorded : kViewOptions)
        if (recorded.recorded && optionName(recorded) == option) copyViewField(recorded, commandLine, view);
}

}  // namespace

RenderRequest likeRequest(const RenderRequest& commandLine, const Record& record) {
    const std::string& image = commandLine.like;
    checkRenderable(record, image);
    if (const std::string warning = otherToolWarning(record, image); !warning.empty()) printWarning(warning);
    const FarmOptions& farm = commandLine.farm;
    // A window on either side means that the view's size is the whole image's, which may go up to
    // kMaxFullSide.
    const bool windowed = record.window || farm.window.given();
    try {
        ViewText recorded = record.view;
        if (windowed) recorded.maxSide = kMaxFullSide;
        // The result is dropped: this reads the recorded view alone, before any option is laid
        // over it, so that a bad value in it is blamed on the image and not on the command line.
        readView(recorded, kDefaultSide);
    } catch (const UsageError& error) {
        throw RuntimeError("cannot render " + image + " again: its record holds " + error.what());
    }
    const bool framesGiven = !farm.frames.frames.empty() || !farm.frames.frame.empty();
    const auto given = [&](const char* option) {
        return std::find(commandLine.viewOptionsGiven.begin(), commandLine.viewOptionsGiven.end(), option) !=
               commandLine.viewOptionsGiven.end();
    };
    // Frame F lies at slice + F x step. With a first slice of 0 and a step of 0.05, frame 10
    // records 0.5; taken as the first slice, that would put frame 10 at 1.0.
    if (record.frame && framesGiven && !given("--slice"))
        throw UsageError(image + " is frame " + std::to_string(*record.frame) +
                         " of a sequence, and its record holds that frame's slice, not the first's; give --slice with "
                         "--frames or --frame");

    RenderRequest request = commandLine;
    ViewText view = record.view;
    for (const std::string& option : commandLine.viewOptionsGiven) overlay(view, commandLine.viewText, option);
    // The thread count is this run's own, never the record's.
    view.threads = commandLine.view.threads;
    if (windowed) view.maxSide = kMaxFullSide;
    request.view = readView(view, kDefaultSide);
    request.settings = recordedSettings(record);
    // The command line's settings go last, so that they apply over the recorded ones.
    request.settings.insert(request.settings.end(), commandLine.settings.begin(), commandLine.settings.end());
    // A tile renders that window again, and a frame that frame, unless the
    // command line names others.
    if (record.window && !farm.window.given()) {
        // Written in the form --region takes: a window at 0,256 of 512 by 256 pixels becomes
        // "0,256,512,256".
        const PixelWindow& w = *record.window;
        request.farm.window.region = std::to_string(w.x) + "," + std::to_string(w.y) + "," + std::to_string(w.width) +
                                     "," + std::to_string(w.height);
    }
    if (record.frame && !framesGiven) request.recordedFrame = record.frame;
    // The image's conversion, again, unless the command line names one (a
    // --from-space alone is then refused as it is without --like).
    if (!record.colorspace.empty() && commandLine.colorspace.empty() && commandLine.fromSpace.empty()) {
        // The record joins both names with an arrow of 4 characters: in "A -> B" it is found at 1,
        // so the source is "A" and the target starts at 5.
        const std::size_t arrow = record.colorspace.find(" -> ");
        request.fromSpace = record.colorspace.substr(0, arrow);
        request.colorspace = record.colorspace.substr(arrow + 4);
        request.recordedCacheId = record.ocioCacheId;
    }
    return request;
}

void checkRecordedRender(const Record& record, const TextureModule& module, const std::string& image) {
    // The module comes first: the parameters are only compared once name and version match.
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

void checkRecordedCosine(const Record& record, const TextureModule& module, const std::string& image, bool exact) {
    const std::string why = cosineMismatch(record, module, image);
    if (why.empty()) return;
    // Names the kind of build that paints with the image's cosine, for the user to switch to.
    const char* build = recordedCosine(record) == "libm" ? "a module built with -DVEXIL_LIBM_COS=ON paints libm's"
                                                         : "a module built without VEXIL_LIBM_COS paints portable-cr's";
    if (exact) throw RuntimeError(why + " (" + build + ")");
    printWarning(why + ": its pixels may differ where the two cosines round differently (" + build +
                 "; --exact refuses)");
}

}  // namespace vexil::host
