// A host of the installed module: load it, check it, set two parameters, ask for one colour.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "plugin/OrzaModule.h"

int main() {
    void* library = dlopen(VEXIL_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    OrzaGetModuleTemplate getTemplate = reinterpret_cast<OrzaGetModuleTemplate>(dlsym(library, "GetModuleTemplate"));
    OrzaGetNewObject getNewObject = reinterpret_cast<OrzaGetNewObject>(dlsym(library, "GetNewObject"));
    if (!getTemplate || !getNewObject || std::strcmp(getTemplate(), ORZA_TEXTURE_TEMPLATE) != 0) return 1;

    // The object of a texture module is a Texture.
    OrzaPlugin::Texture* texture = static_cast<OrzaPlugin::Texture*>(getNewObject());
    const bool set = texture->setParameterValue(texture->findParameter("Axis"), "Y") &&
                     texture->setParameterValue(texture->findParameter("Line Width"), 0.25);

    OrzaPlugin::Point position = {0.3f, 2.1f, 0.0f};  // on the line at y = 2, 0.25 wide
    OrzaPlugin::Color colour = {0.5f, 0.5f, 0.5f};
    void* context[4] = {nullptr, nullptr, &position, &colour};
    texture->askColor(context);
    std::printf("%g %g %g\n", colour.r, colour.g, colour.b);

    texture->deallocate(texture);
    dlclose(library);
    return set ? 0 : 1;
}
