// The entry points a texture module exports with C linkage, for a host that
// looks them up by name. The three texts are constant data of the module; the
// object from GetNewObject belongs to the caller, who releases it through
// deallocate(Object*) or its virtual destructor. The object of a module of the
// template ORZA_TEXTURE_TEMPLATE is a Texture: static_cast<OrzaPlugin::Texture*>.
#ifndef ORZA_MODULE_H
#define ORZA_MODULE_H

#include "OrzaPlugin.h"

extern "C" {
typedef const char* (*OrzaGetModuleName)();
typedef const char* (*OrzaGetModuleVersion)();
typedef const char* (*OrzaGetModuleTemplate)();
typedef OrzaPlugin::Object* (*OrzaGetNewObject)();
}

// The template text of a texture module.
#define ORZA_TEXTURE_TEMPLATE "Template Texture"

#endif  // ORZA_MODULE_H
