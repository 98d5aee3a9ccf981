// vexil render: one image of the texture, a window of it, or frames through
// its z, from the command line or from an image's record (--like). Every
// render takes the same road: the request is read and checked whole (its
// colour conversion's config loaded) before the module loads, the first output is opened before any work, and each
// output is written whole with its record.
#include <chrono>
#include <cstdio>

#include "tool/base/Errors.h"
#include "tool/cli/Commands.h"
#include "tool/cli/RenderColour.h"
#include "tool/cli/RenderLike.h"
#include "tool/image/ImageFile.h"
#include "tool/render/FinishedOutput.h"
#include "tool/render/Progress.h"
#include "tool/render/Record.h"
#include "tool/render/RenderStats.h"
#include "tool/render/ViewCheck.h"
#include "tool/settings/Parse.h"
#include "tool/settings/Settings.h"

namespace vexil::host {

namespace {

// One image to write: its name, its view (window and slice included) and
// its frame.
struct Output {
    std::string path;
    RenderSettings view;
    std::optional<int> frame;
};

// The outputs that request asks for, in order; a UsageError for any option
// that does not read or does not fit the others, and for an output name
// that several of them would share.
std::vector<Output> outputsOf(const RenderRequest& request) {
    checkView(request.view);
    checkPngEncoding(request.png, request.output);
    checkExrEncoding(request.exr, request.output);
    const FarmOptions& farm = request.farm;
    const std::vector<int> frames = chooseFrames(farm.frames);
    const double sliceStep = chooseSliceStep(farm.frames, farm.sliceStep);
    const std::optional<ChosenWindow> chosen = chooseWindow(farm.window, request.view.width, request.view.height);
    RenderSettings view = request.view;
    if (chosen) view.window = chosen->window;
    const std::optional<TileNumber> tile = chosen ? chosen->tile : std::nullopt;
    checkOutputPattern(request.output, frames.size(), tile);

    std::vector<Output> outputs;
    if (frames.empty()) outputs.push_back({outputName(request.output, request.recordedFrame, tile), view,
                                           request.recordedFrame});
    for (const int frame : frames) {
        Output output{outputName(request.output, frame, tile), view, frame};
        output.view.slice = frameSlice(view.slice, sliceStep, frame);
        outputs.push_back(output);
    }
    for (const Output& output : outputs) formatOf(output.path);
    return outputs;
}

}  // namespace

int runRender(const RenderRequest& commandLine) {
    if (commandLine.exact && commandLine.like.empty())
        throw UsageError("--exact holds a --like render to the image's cosine; without --like it has none");
    const std::optional<Record> like =
        commandLine.like.empty() ? std::nullopt : std::optional(readRecord(commandLine.like));
    RenderRequest request = like ? likeRequest(commandLine, *like) : commandLine;
    const std::vector<Output> outputs = outputsOf(request);
    const std::optional<ColourConversion> conversion = colourConversionOf(request);
    useFileThreads(request.view.threads);
    // An unusable output fails before any work.
    std::optional<PendingFile> pending(std::in_place, outputs.front().path);
    const TextureModule module = TextureModule::load(request.modulePath);
    if (like) {
        checkRecordedRender(*like, module, request.like);
        checkRecordedCosine(*like, module, request.like, request.exact);
    }
    const TextureObject texture = configuredTexture(module, request.settings);
    const Storage storage{formatOf(request.output), request.png, request.exr};
    const std::string pixels = pixelsText(storage.format, storage.png, storage.exr);

    for (const Output& output : outputs) {
        Record record = renderRecord(module, texture, output.view, output.frame);
        if (conversion) recordConversion(record, *conversion);
        if (request.farm.skipExisting) {
            const FinishedCheck found = checkFinished(output.path, record, output.view, storage);
            if (found.finished) {
                pending.reset();
                if (!request.quiet) std::printf("%s holds this render already; skipped\n", output.path.c_str());
                continue;
            }
            if (!found.why.empty() && !request.quiet)
                std::printf("%s: %s; rendering it again\n", output.path.c_str(), found.why.c_str());
        }
        if (!pending) pending.emplace(output.path);
        const auto start = std::chrono::steady_clock::now();
        Image image;
        {
            Progress progress(renderedWindow(output.view).height, !request.quiet);
            image = render(texture, output.view, progress.counter());
        }
        if (conversion) conversion->apply(image);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const RecordLabels labels = labelsOf(record, pixels);
        pending->commit(image, request.png, request.exr, labels.texts, labels.window, labels.pixelsDigestKey);
        pending.reset();
        if (request.stats)
            printStats(image.rgb, seconds, static_cast<double>(image.width) * image.height * output.view.aa * output.view.aa);
        if (!request.quiet) std::printf("wrote %s (%dx%d)\n", output.path.c_str(), image.width, image.height);
    }
    return 0;
}

}  // namespace vexil::host
