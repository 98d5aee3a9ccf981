// The same request through the loader library, which checks the module and
// owns the object and every text it hands back.
#include <cstdio>
#include <exception>

#include "host/TextureModule.h"

int main() {
    try {
        const vexil::host::TextureModule module = vexil::host::TextureModule::load(VEXIL_MODULE);
        vexil::host::TextureObject texture = module.newObject();
        OrzaPlugin::Texture& t = texture.texture();
        const bool set = t.setParameterValue(t.findParameter("Axis"), "Y") &&
                         t.setParameterValue(t.findParameter("Line Width"), 0.25);
        const OrzaPlugin::Color colour = texture.colorAt({0.3f, 2.1f, 0.0f});
        std::printf("%g %g %g\n", colour.r, colour.g, colour.b);
        return set ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
