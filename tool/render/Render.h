// Images of a texture: a plane of sample positions, or a lit sphere whose
// surface points are the sample positions. Every pixel depends on its own
// samples only, so the image is the same for any number of threads.
#ifndef VEXIL_TOOL_RENDER_RENDER_H
#define VEXIL_TOOL_RENDER_RENDER_H

#include <atomic>
#include <cstdint>
#include <functional>

#include "host/TextureModule.h"
#include "tool/base/Threads.h"
#include "tool/image/Image.h"

namespace vexil::host {

enum class Scene { Plane, Sphere };

// The pixels of the full image that one render paints, from its top left; a
// zero width stands for the whole image.
struct PixelWindow {
    int x = 0, y = 0, width = 0, height = 0;
};

// The side of an image whose size is not given: a render's and a preview's.
constexpr int kDefaultSide = 512;

struct RenderSettings {
    // The full image; the window, when it has a width, is the part rendered, each
    // of its pixels sampled where the full image samples it.
    int width = kDefaultSide;
    int height = kDefaultSide;
    PixelWindow window;
    Scene scene = Scene::Plane;
    // Plane: the rectangle in the XY plane at z = slice, y up, that the pixels
    // tile: its edges are the outer pixels' edges, so pixel i of W has its
    // centre at x0 + (i + 0.5) (x1 - x0) / W.
    double x0 = -2.0, y0 = -2.0, x1 = 2.0, y1 = 2.0;
    float slice = 0.0f;
    // Sphere: sample positions are the unit sphere's surface points times scale.
    float scale = 2.0f;
    int aa = 1;       // aa x aa samples per pixel
    int threads = 0;  // 0: all cores
};

// Rows finished so far, for a progress display on another thread.
using RowCounter = std::atomic<int>;

// Asked before every row, and every few pixels of a row that takes several
// samples a pixel: once it answers true the pixels not yet begun are skipped
// (left black), for a caller that no longer wants the image.
using StopRequested = std::function<bool()>;

// The pixels that settings render: its window, or the whole image.
PixelWindow renderedWindow(const RenderSettings& settings);

// An image of the rendered window's size.
Image render(const TextureObject& texture, const RenderSettings& settings, RowCounter* rowsDone = nullptr,
             const StopRequested& stopRequested = {});

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_RENDER_H
