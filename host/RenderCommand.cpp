// vexil render: one image of the texture, with optional statistics.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "host/Commands.h"
#include "host/Format.h"
#include "host/ImageFile.h"
#include "host/Progress.h"
#include "host/Settings.h"
#include "host/ViewCheck.h"

namespace vexil::host {

namespace {

void printStats(const Image& image, double seconds, double samples) {
    // Starting at the opposite infinities lets the first ordinary value replace both bounds. A NaN
    // compares false, so min and max keep what they had, but it does enter the sum: a channel with
    // one NaN shows normal bounds and a NaN mean.
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    double sum[3] = {0, 0, 0};
    // Widened before the multiplication, so that the product is not computed in int.
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    for (std::size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c) {
            const float v = image.rgb[p * 3 + c];
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
            sum[c] += v;
        }
    std::printf("time        %.3f s\nsamples     %.0f (%.3g per second)\n", seconds, samples,
                seconds > 0 ? samples / seconds : 0.0);
    const char* names[3] = {"red", "green", "blue"};
    for (int c = 0; c < 3; ++c)
        std::printf("%-11s min %s  max %s  mean %s\n", names[c], formatFloat(lo[c]).c_str(), formatFloat(hi[c]).c_str(),
                    formatFloat(static_cast<float>(sum[c] / pixels)).c_str());
}

}  // namespace

int runRender(const RenderRequest& request) {
    checkView(request.view);
    PendingFile output(request.output);  // an unusable output fails before any work
    const TextureModule module = TextureModule::load(request.modulePath);
    const TextureObject texture = configuredTexture(module, request.settings);

    // The clock covers the rendering alone: loading the module and applying the settings come
    // before it, encoding and writing the file after it.
    const auto start = std::chrono::steady_clock::now();
    Image image;
    {
        // The counter counts rows, hence the height as the total. The inner block destroys the
        // display before the time is read and before anything else is printed.
        Progress progress(request.view.height, !request.quiet);
        image = render(texture, request.view, progress.counter());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Committed before any report, so a failed write throws and neither the statistics nor the
    // final line appears. The default encoding applies, so a PNG is 8-bit sRGB.
    output.commit(image);
    // The first factor is a double, so the whole product is computed in floating point: 512x512
    // with aa 2 is 1048576 samples.
    if (request.stats)
        printStats(image, seconds, static_cast<double>(image.width) * image.height * request.view.aa * request.view.aa);
    if (!request.quiet) std::printf("wrote %s (%dx%d)\n", request.output.c_str(), image.width, image.height);
    return 0;
}

}  // namespace vexil::host
