// The floor of a colour request: a loaded library's texture whose askColor
// reads the position and writes it back as the colour.
#include "plugin/OrzaPlugin.h"

namespace {
struct CopyingTexture : OrzaPlugin::Texture {
    void askColor(void* context) const override {
        const OrzaPlugin::Point p = GetPosition(context);
        SetOutputColor(context, OrzaPlugin::Color{p.x, p.y, p.z});
    }
};
}  // namespace

extern "C" __attribute__((visibility("default"))) OrzaPlugin::Texture* NewCopyingTexture() {
    return new CopyingTexture();
}
