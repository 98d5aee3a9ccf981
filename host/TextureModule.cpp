/*
 * Opens a texture module as a shared library, checks that it is usable, and wraps the objects it
 * makes so that the rest of the host sees only ordinary C++ values. TextureModule::load resolves
 * and tests the entry points, and newObject and copy then make TextureObjects. Modules and objects
 * share one reference-counted library handle, so the code stays mapped while one of them still
 * needs it. Strings and lists from the module are copied and handed back to the object that gave
 * them, and the counts it reports are checked before they drive a loop.
 */
#include "host/TextureModule.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace vexil::host {

// The handle is kept beside the object because the object's methods are code inside that library.
// The null check here serves both newObject() and copy().
TextureObject::TextureObject(std::shared_ptr<void> library, OrzaPlugin::Object* object, std::string modulePath)
    : library_(std::move(library)), object_(object), modulePath_(std::move(modulePath)) {
    if (!object_) throw std::runtime_error("the module returned no object");
}

TextureObject TextureObject::copy() const { return TextureObject(library_, object_->makeCopy(), modulePath_); }

// Returns count unchanged so that it can wrap a call in place; exactly kMaxReported still passes.
// The word in what completes the message.
unsigned int TextureObject::checkedCount(unsigned int count, const char* what) const {
    if (count > kMaxReported)
        throw LoadError("module " + modulePath_ + " reports " + std::to_string(count) + " " + what +
                        "; expected at most " + std::to_string(kMaxReported));
    return count;
}

// Copies the text and gives the module's String back exactly once on either path; the catch is
// there because the copy can run out of memory. A String without text is given back too and yields
// an empty Text.
Text TextureObject::take(OrzaPlugin::String&& text) const {
    Text result;
    if (text.hasText()) {
        try {
            result.emplace(text.get());
        } catch (...) {
            object_->deallocate(text);
            throw;
        }
    }
    object_->deallocate(text);
    return result;
}

std::vector<Text> TextureObject::take(OrzaPlugin::List<OrzaPlugin::String>&& list) const {
    std::vector<Text> result;
    try {
        // Checked inside the try, so that even a list refused for its size goes back to the module
        // before the error travels on, and before its size is used to reserve memory.
        checkedCount(list.size(), "choices for one parameter");
        result.reserve(list.size());
        for (std::uint32_t i = 0; i < list.size(); ++i)
            result.push_back(list[i].hasText() ? Text(list[i].get()) : Text());
    } catch (...) {
        // The list is given back as a whole; its strings are not released one by one.
        object_->deallocate(list);
        throw;
    }
    object_->deallocate(list);
    return result;
}

Text TextureObject::label() const { return take(object_->getLabel()); }
Text TextureObject::version() const { return take(object_->getVersion()); }
Text TextureObject::description() const { return take(object_->getDescription()); }

unsigned int TextureObject::parameterCount() const { return checkedCount(object_->getParameters(), "parameters"); }

// The index goes to the module as given; parameters() keeps it below parameterCount().
ParameterInfo TextureObject::parameter(unsigned int index) const {
    ParameterInfo info;
    info.index = index;
    info.name = take(object_->getParameterName(index));
    info.type = object_->getParameterType(index);
    info.choices = take(object_->getParameterValues(index));
    return info;
}

std::vector<ParameterInfo> TextureObject::parameters() const {
    std::vector<ParameterInfo> all;
    const unsigned int n = parameterCount();
    for (unsigned int i = 0; i < n; ++i) all.push_back(parameter(i));
    return all;
}

// Items are kept just as the module reports them, negative ones included, so whoever walks a group
// must skip those before using them as an index.
std::vector<GroupInfo> TextureObject::groups() const {
    std::vector<GroupInfo> all;
    const unsigned int n = checkedCount(object_->getGroups(), "groups");
    for (unsigned int g = 0; g < n; ++g) {
        GroupInfo group;
        group.name = take(object_->getGroupName(g));
        const unsigned int items = checkedCount(object_->getGroupItems(g), "items in one group");
        for (unsigned int k = 0; k < items; ++k) group.items.push_back(object_->getGroupItem(g, k));
        all.push_back(std::move(group));
    }
    return all;
}

// The type the module declares decides which overload of getParameterValue is called. An unknown
// type, or a module that answers false, gives nullopt; a string parameter that answers true
// without text gives a Value holding an empty Text instead.
std::optional<Value> TextureObject::value(unsigned int index) const {
    switch (object_->getParameterType(index)) {
        case OrzaPlugin::TypeBool: {
            bool v = false;
            if (object_->getParameterValue(index, v)) return Value(v);
            break;
        }
        case OrzaPlugin::TypeInt: {
            int v = 0;
            if (object_->getParameterValue(index, v)) return Value(v);
            break;
        }
        case OrzaPlugin::TypeFloat: {
            float v = 0.0f;
            if (object_->getParameterValue(index, v)) return Value(v);
            break;
        }
        case OrzaPlugin::TypeString: {
            OrzaPlugin::String v;
            const bool got = object_->getParameterValue(index, v);
            // Taken before got is looked at, so the String is given back even when the module
            // answers false.
            Text text = take(std::move(v));
            if (got) return Value(std::move(text));
            break;
        }
        case OrzaPlugin::TypeColor: {
            OrzaPlugin::Color v{0.0f, 0.0f, 0.0f};
            if (object_->getParameterValue(index, v)) return Value(v);
            break;
        }
        default: break;
    }
    return std::nullopt;
}

// The type held by value, not the type the parameter declares, picks the overload, so callers must
// bring a Value of the right type. The result is the module's own answer.
bool TextureObject::setValue(unsigned int index, const Value& value) {
    struct Setter {
        OrzaPlugin::Object& object;
        unsigned int index;
        bool operator()(bool v) const { return object.setParameterValue(index, v); }
        bool operator()(int v) const { return object.setParameterValue(index, v); }
        bool operator()(float v) const { return object.setParameterValue(index, v); }
        // An empty Text is passed as a null pointer, which keeps it distinct from a text of length
        // zero.
        bool operator()(const Text& v) const {
            // The module copies what it keeps; this String stays the host's.
            const OrzaPlugin::String text(v ? v->c_str() : nullptr);
            return object.setParameterValue(index, text);
        }
        bool operator()(const OrzaPlugin::Color& v) const { return object.setParameterValue(index, v); }
    };
    return std::visit(Setter{*object_, index}, value);
}

// Throws a LoadError at the first check that fails, and a module is returned only when all have
// passed. The stat calls come first to give plainer messages than the loader would; stat follows
// symbolic links, so a link to a regular file is accepted.
TextureModule TextureModule::load(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) throw LoadError("module " + path + " does not exist");
    if (!S_ISREG(info.st_mode)) throw LoadError("module " + path + " is not a file");

    // A path without a slash would make the loader search the library path.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a render, and
    // RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded later.
    void* handle = ::dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw LoadError("cannot load module " + path + ": " + (why ? why : "unknown error"));
    }

    TextureModule module;
    module.path_ = path;
    // Owned before the checks below, so each throw from here on also closes the library. Objects
    // hold copies of this pointer, and dlclose runs when the last one goes.
    module.library_ = std::shared_ptr<void>(handle, [](void* h) { ::dlclose(h); });

    // Names are gathered over all four lookups so that one error lists everything absent, as in
    // "GetModuleName, GetNewObject". No entry point is called before this has been found empty.
    std::string missing;
    const auto lookup = [&](const char* symbol) {
        void* address = ::dlsym(handle, symbol);
        if (!address) missing += missing.empty() ? symbol : std::string(", ") + symbol;
        return address;
    };
    module.getName_ = reinterpret_cast<OrzaGetModuleName>(lookup("GetModuleName"));
    module.getVersion_ = reinterpret_cast<OrzaGetModuleVersion>(lookup("GetModuleVersion"));
    module.getTemplate_ = reinterpret_cast<OrzaGetModuleTemplate>(lookup("GetModuleTemplate"));
    module.newObject_ = reinterpret_cast<OrzaGetNewObject>(lookup("GetNewObject"));
    if (!missing.empty()) throw LoadError("module " + path + " lacks the entry point(s) " + missing);

    // The texts a host shows and compares: a null one is a broken module.
    for (const auto& [text, entry] : {std::pair{module.getName_(), "GetModuleName"},
                                      std::pair{module.getVersion_(), "GetModuleVersion"}})
        if (!text) throw LoadError("module " + path + " answers " + entry + " with no text (a null pointer)");

    // Compared by content, since the module's string and the host's literal lie at different
    // addresses.
    const char* kind = module.getTemplate_();
    if (!kind || std::strcmp(kind, ORZA_TEXTURE_TEMPLATE) != 0)
        throw LoadError("module " + path + " has the template \"" + (kind ? kind : "(none)") +
                        "\", not \"" ORZA_TEXTURE_TEMPLATE "\"");
    return module;
}

TextureObject TextureModule::newObject() const { return TextureObject(library_, newObject_(), path_); }

// Looks beside the running executable, not in the current directory. If the link cannot be read,
// the bare name is returned, which load() opens as ./vexil_texture.so. When no candidate exists
// the path beside the executable is still returned, so that load() can name it in its error.
std::string defaultModulePath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "vexil_texture.so";
    const std::filesystem::path beside = self.parent_path() / "vexil_texture.so";
#ifdef VEXIL_INSTALLED_MODULE_DIR
    // An installed executable finds the module where the installation put it,
    // relative to itself, so that the whole prefix can move.
    if (!std::filesystem::exists(beside, error)) {
        // Normalising removes the dot-dot steps from the text alone: /opt/bin joined with ../lib
        // would give /opt/lib/vexil_texture.so.
        const std::filesystem::path installed =
            (self.parent_path() / VEXIL_INSTALLED_MODULE_DIR / "vexil_texture.so").lexically_normal();
        if (std::filesystem::exists(installed, error)) return installed.string();
    }
#endif
    return beside.string();
}

// Types that fall to the default here are also those for which value() returns nothing.
const char* typeName(int type) {
    switch (type) {
        case OrzaPlugin::TypeBool: return "bool";
        case OrzaPlugin::TypeInt: return "int";
        case OrzaPlugin::TypeFloat: return "float";
        case OrzaPlugin::TypeString: return "string";
        case OrzaPlugin::TypeColor: return "color";
        default: return "none";
    }
}

}  // namespace vexil::host
