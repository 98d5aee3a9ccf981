// vexil render: one image of the texture, with optional statistics.
#include <chrono>
#include <cstdio>

#include "tool/cli/Commands.h"
#include "tool/cli/RenderLike.h"
#include "tool/image/ImageFile.h"
#include "tool/render/Progress.h"
#include "tool/render/RenderStats.h"
#include "tool/render/ViewCheck.h"
#include "tool/settings/Settings.h"

namespace vexil::host {

int runRender(const RenderRequest& commandLine) {
    const std::optional<Provenance> like =
        commandLine.like.empty() ? std::nullopt : std::optional(readProvenance(commandLine.like));
    const RenderRequest request = like ? likeRequest(commandLine, *like) : commandLine;
    if (request.farm.given()) return runFarmRender(request);
    checkView(request.view);
    checkPngEncoding(request.png, request.output);
    checkExrEncoding(request.exr, request.output);
    useFileThreads(request.view.threads);
    PendingFile output(request.output);  // an unusable output fails before any work
    const TextureModule module = TextureModule::load(request.modulePath);
    if (like) checkSameModule(*like, module, request.like);
    const TextureObject texture = configuredTexture(module, request.settings);

    const auto start = std::chrono::steady_clock::now();
    Image image;
    {
        Progress progress(request.view.height, !request.quiet);
        image = render(texture, request.view, progress.counter());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    output.commit(image, request.png, request.exr, attributesOf(renderProvenance(module, texture, request.view)));
    if (request.stats)
        printStats(image.rgb, seconds, static_cast<double>(image.width) * image.height * request.view.aa * request.view.aa);
    if (!request.quiet) std::printf("wrote %s (%dx%d)\n", request.output.c_str(), image.width, image.height);
    return 0;
}

}  // namespace vexil::host
