// Images of a texture: a plane of sample positions, or a lit sphere whose
// surface points are the sample positions. Every pixel depends on its own
// samples only, so the image is the same for any number of threads.
#ifndef VEXIL_HOST_RENDER_H
#define VEXIL_HOST_RENDER_H

#include <atomic>
#include <cstdint>
#include <functional>

#include "host/Image.h"
#include "host/TextureModule.h"

namespace vexil::host {

enum class Scene { Plane, Sphere };

struct RenderSettings {
    int width = 512;
    int height = 512;
    Scene scene = Scene::Plane;
    // Plane: the bounds that the pixel centres span in the XY plane at z = slice, y up.
    double x0 = -2.0, y0 = -2.0, x1 = 2.0, y1 = 2.0;
    float slice = 0.0f;
    // Sphere: sample positions are the unit sphere's surface points times scale.
    float scale = 2.0f;
    int aa = 1;       // aa x aa samples per pixel
    int threads = 0;  // 0: all cores
};

// Rows finished so far, for a progress display on another thread.
using RowCounter = std::atomic<int>;

// Asked before every row: once it answers true the rows not yet begun are
// skipped (left black), for a caller that no longer wants the image.
using StopRequested = std::function<bool()>;

Image render(const TextureObject& texture, const RenderSettings& settings, RowCounter* rowsDone = nullptr,
             const StopRequested& stopRequested = {});

}  // namespace vexil::host

#endif  // VEXIL_HOST_RENDER_H
