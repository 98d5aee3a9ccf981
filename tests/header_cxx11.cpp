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
    // The non-virtual setters, for every kind of argument they take.
    const std::string text("Y");  // <string> comes with the header
    const bool set = t.setParameterValue(0, "Y") || t.setParameterValue(0, text) || t.setParameterValue(0, 0.25) ||
                     t.setParameterValue(0, 3u) || t.setParameterValue(0, 4L) || t.setParameterValue(0, 'c') ||
                     t.setParameterValue(0, nullptr);
    return static_cast<int>(copy.size()) + static_cast<int>(t.getParameters()) + (set ? 1 : 0);
}
