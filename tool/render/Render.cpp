#include "tool/render/Render.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vexil::host {

namespace {

constexpr float kBackground = 0.18f;  // neutral grey behind the sphere
// Light from the upper left, in front of the sphere (normalised where used).
constexpr double kLight[3] = {-0.4, 0.5, 0.768};
constexpr double kAmbient = 0.15;
// How often a row of several samples a pixel asks whether to stop.
constexpr int kPixelsBetweenStops = 16;

// Sample positions are worked out in double and rounded once to the module's floats.
OrzaPlugin::Point pointAt(double x, double y, double z) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

double lightLength() { return std::sqrt(kLight[0] * kLight[0] + kLight[1] * kLight[1] + kLight[2] * kLight[2]); }

}  // namespace

PixelWindow renderedWindow(const RenderSettings& s) {
    return s.window.width > 0 ? s.window : PixelWindow{0, 0, s.width, s.height};
}

Image render(const TextureObject& texture, const RenderSettings& s, RowCounter* rowsDone,
             const StopRequested& stopRequested) {
    // A window's pixels are addressed by their place in the full image, so
    // that every position comes from the full image's arithmetic: a tile is
    // then the same bits as that part of the whole.
    const PixelWindow window = renderedWindow(s);
    Image image(window.width, window.height);
    const int n = s.aa;
    const double step = 1.0 / n;
    const double dx = (s.x1 - s.x0) / s.width;
    const double dy = (s.y1 - s.y0) / s.height;
    const double radius = 0.45 * (s.width < s.height ? s.width : s.height);
    const double light = lightLength();

    // One sample per pixel on the plane: the general loop's arithmetic without
    // its sums. There a colour c becomes float((0.0 + c * 1.0) / 1.0), which is
    // c + 0.0f bit for bit (-0 turns to +0, a NaN stays itself).
    const auto planeRow = [&](ColorRequests& sampler, int windowRow) {
        const int j = window.y + windowRow;
        const double y = s.y1 - (j + 0.5) * dy;
        for (int windowColumn = 0; windowColumn < window.width; ++windowColumn) {
            const int i = window.x + windowColumn;
            const OrzaPlugin::Color c = sampler.at(pointAt(s.x0 + (i + 0.5) * dx, y, s.slice));
            image.set(windowColumn, windowRow, {c.r + 0.0f, c.g + 0.0f, c.b + 0.0f});
        }
        if (rowsDone) rowsDone->fetch_add(1, std::memory_order_relaxed);
    };

    const auto row = [&](ColorRequests& sampler, int windowRow) {
        if (n == 1 && s.scene == Scene::Plane) return planeRow(sampler, windowRow);
        const int j = window.y + windowRow;
        for (int windowColumn = 0; windowColumn < window.width; ++windowColumn) {
            // A row of many samples a pixel may take seconds: a caller that
            // stops waiting is heard every few pixels, not only between rows.
            if (windowColumn % kPixelsBetweenStops == 0 && stopRequested && stopRequested()) return;
            const int i = window.x + windowColumn;
            double sum[3] = {0.0, 0.0, 0.0};
            for (int t = 0; t < n; ++t)
                for (int q = 0; q < n; ++q) {
                    const double px = i + (q + 0.5) * step;  // the sample within the pixel, from its top left
                    const double py = j + (t + 0.5) * step;
                    double shade = 1.0;
                    OrzaPlugin::Color c{kBackground, kBackground, kBackground};
                    if (s.scene == Scene::Plane) {
                        c = sampler.at(pointAt(s.x0 + px * dx, s.y1 - py * dy, s.slice));
                    } else {
                        const double u = (px - 0.5 * s.width) / radius;
                        const double v = (0.5 * s.height - py) / radius;
                        const double rr = u * u + v * v;
                        if (rr <= 1.0) {
                            const double w = std::sqrt(1.0 - rr);
                            const double lambert = (u * kLight[0] + v * kLight[1] + w * kLight[2]) / light;
                            shade = kAmbient + (1.0 - kAmbient) * (lambert > 0.0 ? lambert : 0.0);
                            c = sampler.at(pointAt(u * s.scale, v * s.scale, w * s.scale));
                        }
                    }
                    sum[0] += c.r * shade;
                    sum[1] += c.g * shade;
                    sum[2] += c.b * shade;
                }
            const double samples = static_cast<double>(n) * n;
            image.set(windowColumn, windowRow,
                      {static_cast<float>(sum[0] / samples), static_cast<float>(sum[1] / samples),
                       static_cast<float>(sum[2] / samples)});
        }
        if (rowsDone) rowsDone->fetch_add(1, std::memory_order_relaxed);
    };

    const OrzaPlugin::Texture& t = texture.texture();
    // Each task releases its rows and the caller acquires them all: the join
    // of TBB's own is there too, but in a library that ThreadSanitizer does
    // not see into, so without this every reader of the pixels in the tool's
    // own code (the digest, the PNG encoder) would look like a race to it.
    std::atomic<int> tasksDone{0};
    onThreads(s.threads, [&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, window.height), [&](const tbb::blocked_range<int>& rows) {
            ColorRequests sampler(t);  // one context for all of a task's requests
            for (int j = rows.begin(); j != rows.end(); ++j) {
                if (stopRequested && stopRequested()) break;
                row(sampler, j);
            }
            tasksDone.fetch_add(1, std::memory_order_release);
        });
    });
    (void)tasksDone.load(std::memory_order_acquire);
    return image;
}

}  // namespace vexil::host
