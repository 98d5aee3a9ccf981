/*
 * Settles which module path to use when no option names one, and loads the chosen path. The source
 * is kept beside the path so that a failed load and sourceName can tell where it came from.
 */
#include "tool/cli/ModuleChoice.h"

#include <cstdlib>

namespace vexil::host {

TextureModule ModuleChoice::load() const {
    if (source != ModuleSource::Environment) return TextureModule::load(path);
    try {
        return TextureModule::load(path);
    } catch (const LoadError& error) {
        // Still a LoadError, so callers handle it like any other failed load.
        throw LoadError(std::string(error.what()) + " (the path is VEXIL_MODULE's)");
    }
}

ModuleChoice moduleWithoutOption() {
    // Empty is unset: "VEXIL_MODULE= vexil ..." is how a shell clears it for one command.
    const char* named = std::getenv("VEXIL_MODULE");
    if (named && *named) return {named, ModuleSource::Environment};
    return {defaultModulePath(), ModuleSource::DefaultSearch};
}

const char* sourceName(ModuleSource source) {
    switch (source) {
        case ModuleSource::Option: return "--module";
        case ModuleSource::Environment: return "VEXIL_MODULE";
        case ModuleSource::DefaultSearch: break;
    }
    return "the default search";
}

}  // namespace vexil::host
