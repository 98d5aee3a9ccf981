// An RGB image of 32-bit floats, rows from the top.
#ifndef VEXIL_TOOL_IMAGE_IMAGE_H
#define VEXIL_TOOL_IMAGE_IMAGE_H

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "plugin/OrzaPlugin.h"
#include "tool/base/Errors.h"

namespace vexil::host {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;  // width * height * 3

    Image() = default;
    // Out of memory is a RuntimeError that gives the size and what it was for.
    Image(int w, int h) : width(w), height(h) {
        const std::size_t floats = static_cast<std::size_t>(w) * h * 3;
        try {
            rgb.assign(floats, 0.0f);
        } catch (const std::bad_alloc&) {
            throw RuntimeError("out of memory: cannot allocate the image buffer of " + std::to_string(w) + " x " +
                               std::to_string(h) + " pixels (" + std::to_string(floats * sizeof(float)) + " bytes)");
        }
    }

    float* at(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    const float* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    void set(int x, int y, const OrzaPlugin::Color& c) {
        float* p = at(x, y);
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_IMAGE_H
