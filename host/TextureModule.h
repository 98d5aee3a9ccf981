// The stand-in host's view of a texture module: it loads one by path, checks
// its entry points and template, owns the objects it creates, and turns every
// String and List the module returns into host values, handing the module's
// storage straight back to deallocate().
#ifndef VEXIL_HOST_TEXTURE_MODULE_H
#define VEXIL_HOST_TEXTURE_MODULE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "host/ShadingContext.h"
#include "plugin/OrzaModule.h"

namespace OrzaPlugin {
// Channel by channel, so that host values holding colours compare.
inline bool operator==(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
}  // namespace OrzaPlugin

namespace vexil::host {

// A module that cannot be used, with a message that names the file and the problem.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most parameters, groups, items of one group or choices of one
// parameter that a module may report: far more than any texture needs, and
// few enough that a module claiming nonsense is refused before the host
// tries to hold what it claims.
constexpr unsigned int kMaxReported = 4096;

// A String's text, or none.
using Text = std::optional<std::string>;
// One parameter value, by the ParameterType that selects its overload.
using Value = std::variant<bool, int, float, Text, OrzaPlugin::Color>;

struct ParameterInfo {
    unsigned int index = 0;
    Text name;
    int type = OrzaPlugin::TypeNone;
    std::vector<Text> choices;
};

struct GroupInfo {
    Text name;
    std::vector<int> items;  // global parameter indices, as getGroupItem answers them
};

// One object of a module, released through the module's own deallocate().
// Keeps the module loaded for as long as it lives. A count above
// kMaxReported is a LoadError naming the module (modulePath).
class TextureObject {
public:
    TextureObject(std::shared_ptr<void> library, OrzaPlugin::Object* object, std::string modulePath);

    OrzaPlugin::Object& object() const { return *object_; }
    // The same object seen as a texture: the module's objects are textures.
    OrzaPlugin::Texture& texture() const { return static_cast<OrzaPlugin::Texture&>(*object_); }

    TextureObject copy() const;

    Text label() const;
    Text version() const;
    Text description() const;

    unsigned int parameterCount() const;
    ParameterInfo parameter(unsigned int index) const;
    std::vector<ParameterInfo> parameters() const;
    std::vector<GroupInfo> groups() const;
    // The value through the overload that the parameter's type selects; none
    // when the type is 0 or the getter declines.
    std::optional<Value> value(unsigned int index) const;
    // Through the overload of the value's own type; the setter's answer.
    bool setValue(unsigned int index, const Value& value);

    // Texts and lists from the module, converted and handed back.
    Text take(OrzaPlugin::String&& text) const;
    std::vector<Text> take(OrzaPlugin::List<OrzaPlugin::String>&& list) const;

    // One colour request; ColorRequests makes many without a context each.
    OrzaPlugin::Color colorAt(OrzaPlugin::Point position) const { return ColorRequests(texture()).at(position); }

private:
    struct Release {
        void operator()(OrzaPlugin::Object* object) const { object->deallocate(object); }
    };
    unsigned int checkedCount(unsigned int count, const char* what) const;

    std::shared_ptr<void> library_;  // declared first: the object goes before the library
    std::unique_ptr<OrzaPlugin::Object, Release> object_;
    std::string modulePath_;
};

class TextureModule {
public:
    // Loads the shared library at path and checks that it is a texture module:
    // all four entry points present, a name and a version, and the template
    // "Template Texture".
    static TextureModule load(const std::string& path);

    const std::string& path() const { return path_; }
    const char* name() const { return getName_(); }
    const char* version() const { return getVersion_(); }
    const char* templateName() const { return getTemplate_(); }

    TextureObject newObject() const;

private:
    TextureModule() = default;

    std::string path_;
    std::shared_ptr<void> library_;
    OrzaGetModuleName getName_ = nullptr;
    OrzaGetModuleVersion getVersion_ = nullptr;
    OrzaGetModuleTemplate getTemplate_ = nullptr;
    OrzaGetNewObject newObject_ = nullptr;
};

// The module built beside the running executable: vexil_texture.so in its
// folder; when there is none there, the installed one (lib/vexil/ of the
// installation, found relative to the executable's bin/) if it exists; that
// bare name when the executable's path cannot be read.
std::string defaultModulePath();

// Names of the parameter types for people: "bool", "int", "float", "string", "color", "none".
const char* typeName(int type);

}  // namespace vexil::host

#endif  // VEXIL_HOST_TEXTURE_MODULE_H
