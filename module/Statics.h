// The module-wide statics. Included by one unit of each side of the module,
// the texture unit and the object-model unit, each of which gets its own copy
// of the first group; the template statics at the end exist once in the module
// and are built by whichever unit starts first (their guards are the
// language's), then destroyed once at unload.
#ifndef VEXIL_MODULE_STATICS_H
#define VEXIL_MODULE_STATICS_H

#include <bit>
#include <cstdint>
#include <iostream>  // each unit constructs the stream library's initialisation object; nothing writes to a stream

#include "core/Connector.h"
#include "objects/Object.h"
#include "plugin/OrzaPlugin.h"

namespace Orza {
// Once in each unit that includes this.
static const float PrecisionMax = std::bit_cast<float>(std::uint32_t{0x7F7FFFFFu});  // largest finite float
static const float PrecisionMin = std::bit_cast<float>(std::uint32_t{0x00800000u});  // smallest positive normal
}  // namespace Orza

namespace x {

// The type behind the log handle; nothing in this module makes a log.
class log {
public:
    virtual ~log() = default;
};

// Once in each unit: empty, released at unload.
static iconnector<log> GlobalLog;

template <typename F>
struct texture {
    F r, g, b;
    static const texture xblack;
};
template <typename F>
const texture<F> texture<F>::xblack = {F(0), F(0), F(0)};

// The corners of the unit square as (u, v) pairs.
template <typename F>
struct TextureCoordinates {
    F uv[8];
    static const TextureCoordinates xdefault;
};
template <typename F>
const TextureCoordinates<F> TextureCoordinates<F>::xdefault = {{F(0), F(0), F(1), F(0), F(1), F(1), F(0), F(1)}};

}  // namespace x

namespace {
// Odr-uses every static, so that each unit that includes this header holds
// its own and instantiates the shared ones (the first unit to start builds
// them), even though no code of the module reads them.
__attribute__((used)) const void* const kModuleStatics[] = {
    &Orza::PrecisionMin, &Orza::PrecisionMax, &x::GlobalLog, &x::iconnector<Orza::Object>::xlazy,
    &x::iconnector<OrzaPlugin::Texture>::xlazy, &x::texture<float>::xblack, &x::TextureCoordinates<float>::xdefault};
}  // namespace

#endif  // VEXIL_MODULE_STATICS_H
