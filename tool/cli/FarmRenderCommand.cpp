// vexil render with a window of the full image, frames, or --skip-existing:
// each output carries the render's record, and its pixels are those of the
// full image's arithmetic.

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "tool/cli/Commands.h"
#include "tool/image/ImageFile.h"
#include "tool/image/ImageHeader.h"
#include "tool/render/Progress.h"
#include "tool/render/Provenance.h"
#include "tool/render/RenderRecord.h"
#include "tool/render/RenderStats.h"
#include "tool/render/ViewCheck.h"
#include "tool/settings/Parse.h"
#include "tool/settings/Settings.h"

namespace vexil::host {

namespace {

// Whether path already holds this very render: outputs appear only whole, so
// a file with the same record, place and frame is a finished task's.
bool alreadyRendered(const std::string& path, const ImageLabels& wanted) {
    // With the error code, a path that is missing or cannot be examined gives false rather than an
    // exception, and the frame is simply rendered.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    try {
        const ImageHeader found = readImageHeader(path, PngTexts::BeforePixels);
        for (const char* label : {kSettingsDigestLabel, kTileLabel, kFrameLabel})
            if (found.find(label) != wanted.find(label)) return false;
        return true;
    } catch (const std::exception&) {
        // A file whose header cannot be read counts as not rendered, so it is made again instead
        // of stopping the whole run.
        return false;
    }
}

}  // namespace

// Checks the view, encodings, frames, window and output names before the module is loaded, then
// renders the frames one by one. An exception in one frame ends the run but leaves those already
// committed, which --skip-existing can then pass over.
int runFarmRender(const RenderRequest& request) {
    checkView(request.view);
    checkPngEncoding(request.png, request.output);
    checkExrEncoding(request.exr, request.output);
    const FarmOptions& farm = request.farm;
    const double sliceStep = parseFiniteFloat("--slice-step", farm.sliceStep);
    const std::vector<int> frames = chooseFrames(farm.frames);
    checkOutputPattern(request.output, frames.size());
    const std::optional<ChosenWindow> chosen = chooseWindow(farm.window, request.view.width, request.view.height);
    // Width and height stay those of the full image; only the window narrows what is rendered.
    RenderSettings view = request.view;
    if (chosen) view.window = chosen->window;
    const std::optional<TileNumber> tile = chosen ? chosen->tile : std::nullopt;

    std::vector<std::optional<int>> sequence(frames.begin(), frames.end());
    // A still becomes a sequence of one entry without a frame, so it takes the same loop as an
    // animation: frames 1 to 3 give three passes, no frames give one.
    if (sequence.empty()) sequence.push_back(std::nullopt);
    // The result is dropped: the call is made so that a name it refuses stops the run before the
    // first frame, not midway.
    for (const std::optional<int>& frame : sequence) formatOf(outputName(request.output, frame, tile));

    useFileThreads(view.threads);

    const TextureModule module = TextureModule::load(request.modulePath);
    const TextureObject texture = configuredTexture(module, request.settings);
    for (const std::optional<int>& frame : sequence) {
        RenderSettings frameView = view;
        // Computed from the base slice and the frame number, not from the previous frame, so a
        // frame comes out the same whether rendered alone or in a sequence.
        if (frame) frameView.slice = frameSlice(view.slice, sliceStep, *frame);
        const std::string output = outputName(request.output, frame, tile);
        const ImageLabels labels = renderLabels(settingsRecord(module, texture, frameView), frameView, frame);
        if (farm.skipExisting && alreadyRendered(output, labels)) {
            if (!request.quiet) std::printf("%s holds this render already; skipped\n", output.c_str());
            continue;
        }
        // Opened after the skip test, so a finished output is left alone, and before the render.
        PendingFile file(output);
        const auto start = std::chrono::steady_clock::now();
        Image image;
        {
            // The inner block ends the progress display before the time is taken and anything else
            // is printed.
            Progress progress(renderedWindow(frameView).height, !request.quiet);
            image = render(texture, frameView, progress.counter());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Attributes texts = attributesOf(renderProvenance(module, texture, frameView));
        // These are the labels that alreadyRendered compares on a later run; without them
        // --skip-existing would never find a match.
        texts.insert(texts.end(), labels.text.begin(), labels.text.end());
        file.commit(image, request.png, request.exr, texts, labels.window);
        // The samples taken: 640x360 with an aa of 2 makes 921600. The cast comes first so that
        // the product is not formed in int.
        if (request.stats)
            printStats(image.rgb, seconds, static_cast<double>(image.width) * image.height * view.aa * view.aa);
        if (!request.quiet) std::printf("wrote %s (%dx%d)\n", output.c_str(), image.width, image.height);
    }
    return 0;
}

}  // namespace vexil::host
