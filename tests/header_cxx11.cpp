// The interface headers must compile alone as C++11, as a host includes them.
#include "plugin/OrzaModule.h"
#include "plugin/OrzaPlugin.h"

namespace {
struct HostTexture : OrzaPlugin::Texture {
    void askColor(void* context) const override { Texture::askColor(context); }
};
}  // namespace

int orzaHeaderCompilesAsCxx11() {
    HostTexture t;
    OrzaPlugin::List<OrzaPlugin::String> list(2);
    list[0] = "a";
    OrzaPlugin::List<OrzaPlugin::String> copy(list);
    return static_cast<int>(copy.size()) + t.getParameters();
}
