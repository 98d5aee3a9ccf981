// The per-sample record passed to askColor, and the one way this host fills it.
#ifndef VEXIL_HOST_SHADING_CONTEXT_H
#define VEXIL_HOST_SHADING_CONTEXT_H

#include <cstddef>

#include "plugin/OrzaPlugin.h"

namespace vexil::host {

// Pointer-sized words, of which the module reads word 2 (the position) and
// writes through word 3 (the colour). This host keeps nothing in words 0 and
// 1, so a context is made only with its position and colour and the rest null.
struct ShadingContext {
    ShadingContext(const OrzaPlugin::Point* samplePosition, OrzaPlugin::Color* sampleOutput)
        : position(samplePosition), output(sampleOutput) {}

    void* hostWords[2] = {nullptr, nullptr};
    const OrzaPlugin::Point* position;
    OrzaPlugin::Color* output;
};
static_assert(sizeof(ShadingContext) == 4 * sizeof(void*));
static_assert(offsetof(ShadingContext, position) == 2 * sizeof(void*));
static_assert(offsetof(ShadingContext, output) == 3 * sizeof(void*));

// Colour requests to one texture, one after another, through one context that
// points at this object's own position and colour; no allocation per request.
class ColorRequests {
public:
    explicit ColorRequests(const OrzaPlugin::Texture& texture) : texture_(texture) {}
    // The context points into the object itself.
    ColorRequests(const ColorRequests&) = delete;
    ColorRequests& operator=(const ColorRequests&) = delete;

    // The colour at position; black where the module writes nothing.
    const OrzaPlugin::Color& at(const OrzaPlugin::Point& position) {
        position_ = position;
        colour_ = {0.0f, 0.0f, 0.0f};
        texture_.askColor(&context_);
        return colour_;
    }

private:
    const OrzaPlugin::Texture& texture_;
    OrzaPlugin::Point position_{};
    OrzaPlugin::Color colour_{};
    ShadingContext context_{&position_, &colour_};
};

}  // namespace vexil::host

#endif  // VEXIL_HOST_SHADING_CONTEXT_H
