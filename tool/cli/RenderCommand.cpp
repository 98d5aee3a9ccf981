// vexil render: one image of the texture, a window of it, or frames through
// its z, from the command line or from an image's record (--like). Every
// render takes the same road: the request is read and checked whole (its
// colour conversion's config loaded) before the module loads, the first
// output is opened before any work, and each output is written whole with
// its record. Standard output (-o -) takes one image, sent whole once
// encoded; the command's own lines then go to standard error.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tool/base/Errors.h"
#include "tool/cli/Commands.h"
#include "tool/cli/RenderColour.h"
#include "tool/cli/RenderLike.h"
#include "tool/cli/SettingsOption.h"
#include "tool/image/ImageFile.h"
#include "tool/image/OutputTarget.h"
#include "tool/render/FinishedOutput.h"
#include "tool/render/Progress.h"
#include "tool/render/Record.h"
#include "tool/render/RenderStats.h"
#include "tool/render/ViewCheck.h"
#include "tool/settings/Parse.h"
#include "tool/settings/Settings.h"
#include "tool/settings/SettingsFile.h"

namespace vexil::host {

namespace {

// One image to write: its name, its view (window and slice included) and
// its frame.
struct Output {
    std::string path;
    RenderSettings view;
    std::optional<int> frame;
};

// A UsageError for what standard output cannot take: one stream holds one
// image (a single tile or frame is one), and holds no finished file to skip.
void checkOneStream(const RenderRequest& request, std::size_t frameCount) {
    if (request.farm.skipExisting)
        throw UsageError("--skip-existing looks for a finished file at the output; standard output (-o -) holds none");
    if (frameCount > 1)
        throw UsageError("--frames " + request.farm.frames.frames + " renders " + std::to_string(frameCount) +
                         " frames, and -o - writes one image; render one frame with --frame F, or name files "
                         "with '#' where the frame number goes (-o frame-####.png)");
}

// The outputs that request asks for, in order; a UsageError for any option
// that does not read or does not fit the others, and for an output name
// that several of them would share.
std::vector<Output> outputsOf(const RenderRequest& request) {
    checkView(request.view);
    const ImageFormat format = outputFormat(request.output, request.format);
    checkPngEncoding(request.png, format, outputText(request.output));
    checkExrEncoding(request.exr, format, outputText(request.output));
    const FarmOptions& farm = request.farm;
    const std::vector<int> frames = chooseFrames(farm.frames);
    const double sliceStep = chooseSliceStep(farm.frames, farm.sliceStep);
    const std::optional<ChosenWindow> chosen = chooseWindow(farm.window, request.view.width, request.view.height);
    RenderSettings view = request.view;
    if (chosen) view.window = chosen->window;
    const std::optional<TileNumber> tile = chosen ? chosen->tile : std::nullopt;
    if (isStandardOutput(request.output))
        checkOneStream(request, frames.size());
    else
        checkOutputPattern(request.output, frames.size(), tile);

    std::vector<Output> outputs;
    if (frames.empty()) outputs.push_back({outputName(request.output, request.recordedFrame, tile), view,
                                           request.recordedFrame});
    for (const int frame : frames) {
        Output output{outputName(request.output, frame, tile), view, frame};
        output.view.slice = frameSlice(view.slice, sliceStep, frame);
        outputs.push_back(output);
    }
    for (const Output& output : outputs) outputFormat(output.path, request.format);
    return outputs;
}

// The texture with the settings of request: the --set options in order, the
// settings file's parameters where --settings stands among them.
TextureObject configured(const TextureModule& module, const RenderRequest& request,
                         const std::optional<SettingsFile>& file) {
    TextureObject texture = module.newObject();
    const std::size_t at = file ? std::min(request.settingsAt, request.settings.size()) : request.settings.size();
    for (std::size_t k = 0; k < at; ++k) applySetting(texture, request.settings[k]);
    if (file) applyFileSettings(texture, file->path, file->parameters);
    for (std::size_t k = at; k < request.settings.size(); ++k) applySetting(texture, request.settings[k]);
    return texture;
}

// A render's settings file: read whole, its view under the command line's.
std::optional<SettingsFile> settingsFileOf(RenderRequest& request) {
    if (request.settingsFile.empty()) return std::nullopt;
    SettingsFile file = readSettingsFile(request.settingsFile);
    if (!file.sweep.empty())
        throw UsageError(file.path + ": holds a sweep sheet's lists, which vexil sweep takes; vexil render takes "
                                     "single values");
    request.view = viewWithFile(request.viewText, request.viewOptionsGiven, file, kDefaultSide);
    return file;
}

}  // namespace

int runRender(const RenderRequest& commandLine) {
    if (commandLine.exact && commandLine.like.empty())
        throw UsageError("--exact holds a --like render to the image's cosine; without --like it has none");
    const std::optional<Record> like =
        commandLine.like.empty() ? std::nullopt : std::optional(readRecord(commandLine.like));
    RenderRequest request = like ? likeRequest(commandLine, *like) : commandLine;
    const std::optional<SettingsFile> settingsFile = settingsFileOf(request);
    const std::vector<Output> outputs = outputsOf(request);
    const std::optional<ColourConversion> conversion = colourConversionOf(request);
    useFileThreads(request.view.threads);
    const Storage storage{outputFormat(request.output, request.format), request.png, request.exr};
    // With the image on standard output, all else the command says goes to standard error.
    std::FILE* const said = isStandardOutput(request.output) ? stderr : stdout;
    // An unusable output fails before any work.
    std::optional<PendingFile> pending(std::in_place, outputs.front().path, storage.format);
    const TextureModule module = request.module.load();
    if (like) {
        checkRecordedRender(*like, module, request.like);
        checkRecordedCosine(*like, module, request.like, request.exact);
    }
    const TextureObject texture = configured(module, request, settingsFile);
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
        if (!pending) pending.emplace(output.path, storage.format);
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
            printStats(image.rgb, seconds, static_cast<double>(image.width) * image.height * output.view.aa * output.view.aa,
                       said);
        if (!request.quiet)
            std::fprintf(said, "wrote %s (%dx%d)\n", outputText(output.path).c_str(), image.width, image.height);
    }
    return 0;
}

}  // namespace vexil::host
