// vexil compare: per-pixel channel differences of two images, with a verdict
// in the exit status.
#include <cmath>
#include <cstdio>

#include "host/Commands.h"
#include "host/Errors.h"
#include "host/ImageFile.h"

namespace vexil::host {

// Reduces two images to their largest channel difference, the mean difference and the share of
// pixels beyond a tolerance. Both limits are checked before either file is read, and images of
// unequal size fail at once, whatever the limits. One pass over the pixels then gathers the
// figures, and the share alone decides between 0 and 1.
int runCompare(const std::string& pathA, const std::string& pathB, double fail, double failPercent) {
    // The negated comparison also refuses NaN, which would pass a plain fail < 0 test.
    if (!(fail >= 0.0) || !std::isfinite(fail)) throw UsageError("invalid --fail; expected a difference of 0 or more");
    if (!(failPercent >= 0.0 && failPercent <= 100.0))
        throw UsageError("invalid --failpercent; expected 0 to 100");
    const Image a = readImage(pathA);
    const Image b = readImage(pathB);
    if (a.width != b.width || a.height != b.height) {
        std::printf("images differ in size: %dx%d and %dx%d\nFAILURE\n", a.width, a.height, b.width, b.height);
        return 1;
    }

    // A channel that is NaN on one side only differs without bound.
    double worst = 0.0, total = 0.0;
    int worstX = 0, worstY = 0;
    long failed = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            double pixel = 0.0;
            for (int c = 0; c < 3; ++c) {
                const double p = a.at(x, y)[c], q = b.at(x, y)[c];
                // NaN on both sides counts as equal, so it adds nothing.
                const double d = std::isnan(p) || std::isnan(q) ? (std::isnan(p) && std::isnan(q) ? 0.0 : INFINITY)
                                                                : std::fabs(p - q);
                pixel = d > pixel ? d : pixel;
                total += d;
            }
            // Strictly greater, so the first of equal maxima in row order is reported, and (0, 0)
            // when nothing differs.
            if (pixel > worst) {
                worst = pixel;
                worstX = x;
                worstY = y;
            }
            // A pixel counts once, by its largest channel; a difference of exactly fail is
            // tolerated.
            if (pixel > fail) ++failed;
        }
    const long pixels = static_cast<long>(a.width) * a.height;
    // With 3 failed of 200 pixels this is 1.5, which passes a failPercent of 1.5 or more.
    const double percent = pixels ? 100.0 * failed / pixels : 0.0;
    std::printf("max difference %.6g at (%d, %d), mean difference %.6g\n", worst, worstX, worstY,
                pixels ? total / (3.0 * pixels) : 0.0);
    std::printf("%ld of %ld pixels (%.3g%%) differ by more than %g\n", failed, pixels, percent, fail);
    const bool pass = percent <= failPercent;
    std::printf("%s\n", pass ? "PASS" : "FAILURE");
    return pass ? 0 : 1;
}

}  // namespace vexil::host
