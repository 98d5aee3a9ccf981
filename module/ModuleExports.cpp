// The module's four entry points, the only symbols it exports.
#include "module/Statics.h"  // this is the texture unit of the module's statics
#include "plugin/OrzaModule.h"
#include "textures/LinesTexture.h"

#define VEXIL_EXPORT extern "C" __attribute__((visibility("default")))

VEXIL_EXPORT const char* GetModuleName() { return "Vexil Texture"; }
VEXIL_EXPORT const char* GetModuleVersion() { return "1.0"; }
VEXIL_EXPORT const char* GetModuleTemplate() { return ORZA_TEXTURE_TEMPLATE; }
VEXIL_EXPORT OrzaPlugin::Object* GetNewObject() { return new LinesTexture(); }
