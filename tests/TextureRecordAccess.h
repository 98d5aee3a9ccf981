// Reads the texture record of objects built from the texture code linked into a
// test, for the few facts the host interface does not show.
#ifndef VEXIL_TESTS_TEXTURE_RECORD_ACCESS_H
#define VEXIL_TESTS_TEXTURE_RECORD_ACCESS_H

#include "textures/LinesTexture.h"

struct TextureRecordAccess {
    static const vexil::Perlin& coefficients(const BaseTexture& t) { return t.noiseCoefficients; }
    static const OrzaPlugin::String& axis(const LinesTexture& t) { return t.axis; }
    static const OrzaPlugin::List<OrzaPlugin::String>& axisValues(const LinesTexture& t) { return t.axisValues; }
};

#endif  // VEXIL_TESTS_TEXTURE_RECORD_ACCESS_H
