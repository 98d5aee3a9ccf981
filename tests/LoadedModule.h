// The built module, loaded once per test binary through the host layer, as a
// host would load it.
#ifndef VEXIL_TESTS_LOADED_MODULE_H
#define VEXIL_TESTS_LOADED_MODULE_H

#include "host/TextureModule.h"

namespace vexil::test {

inline const host::TextureModule& loadedModule() {
    static const host::TextureModule module = host::TextureModule::load(VEXIL_MODULE_PATH);
    return module;
}

inline host::TextureObject newTexture() { return loadedModule().newObject(); }

}  // namespace vexil::test

#endif  // VEXIL_TESTS_LOADED_MODULE_H
