/*
 * Loads a texture module and presents it to Python as a snapshot taken at load time. The
 * constructor makes one reference object, reads its texts, parameters, default values and groups
 * once, and keeps them as Python-ready structs. Later lookups by name ask that same reference
 * object for an index into the stored parameters. Textures are made from separate new objects, so
 * setting their values leaves the snapshot and the lookups as they were.
 */
#include "python/src/Module.h"

#include <algorithm>

#include "host/Format.h"
#include "python/src/Errors.h"
#include "python/src/Path.h"
#include "python/src/Texture.h"
#include "python/src/Values.h"
#include "tool/base/Errors.h"
#include "tool/serve/ParameterHints.h"
#include "tool/settings/Settings.h"

namespace vexil::python {

using namespace pybind11::literals;

namespace {

// A missing text becomes None while an empty one stays "", so Python can tell them apart. Both
// branches are cast to py::object because the conditional needs one common type.
py::object textOf(const host::Text& text) { return text ? py::object(py::str(*text)) : py::object(py::none()); }

// The module the package finds by itself: VEXIL_MODULE, or the one installed
// with the package (vexil/_location.py knows where).
std::string defaultModulePath() {
    // Needs the GIL. An exception raised in the Python function travels on to the caller as it is.
    return py::module_::import("vexil._location").attr("default_module")().cast<std::string>();
}

// Going through Python's repr quotes and escapes strings but leaves None bare, so a nameless
// parameter prints name=None and not name='None'.
std::string reprOf(const py::object& value) { return py::repr(value); }

constexpr const char* kModuleDoc = R"(A texture module, loaded by path through the installed loader: the same
shared library the vexil command loads, checked the same way.

Module() loads the module given by the VEXIL_MODULE environment variable, or
else the one installed with this package; Module(path) that file. A file that
is missing or not a texture module raises LoadError (an OSError).

name, version, template   what the module's entry points say
label, texture_version, description   what its objects say
parameters   [Parameter], in index order; groups: [Group] as the module groups them
parameter(name)   one Parameter, by its exact or a forgiving name
texture(mapping=None, /, **settings)   a new Texture with those values set)";

}  // namespace

unsigned parameterIndex(const host::TextureObject& texture, py::handle name) {
    if (!py::isinstance<py::str>(name))
        throw WrongType("a parameter's name is a str, not " + std::string(py::repr(name)));
    // The lookup's UsageError would reach Python as a ValueError; rethrowing it as
    // UnknownParameter makes it a KeyError with the same message.
    try {
        return host::resolveParameter(texture, name.cast<std::string>());
    } catch (const host::UsageError& e) {
        throw UnknownParameter(e.what());
    }
}

// The order in which the class declares module_ and reference_ matters: members are initialised in
// that order, so the module is loaded before newObject() is called on it, and destroyed in
// reverse, so the object goes before this class lets go of the module.
Module::Module(const std::string& path)
    : module_(std::make_shared<const host::TextureModule>(host::TextureModule::load(path))),
      reference_(module_->newObject()) {
    label = textOf(reference_.label());
    textureVersion = textOf(reference_.version());
    description = textOf(reference_.description());
    // Fetched once, as the groups are searched for each parameter and then walked again to build
    // the Group list.
    const std::vector<host::GroupInfo> groups = reference_.groups();
    for (const host::ParameterInfo& info : reference_.parameters()) {
        Parameter p;
        p.index = info.index;
        p.name = textOf(info.name);
        p.type = host::typeName(info.type);
        const std::optional<host::Value> value = reference_.value(info.index);
        // A parameter that reports no value gets None as its default; the hint below is computed
        // from the same optional value.
        p.value = value ? valueToPython(*value) : py::none();
        for (const host::Text& choice : info.choices) p.choices.append(textOf(choice));
        p.group = py::none();
        // The first group that lists the index wins: a parameter listed by the first and third
        // groups reports the first. One that no group lists keeps the None set above.
        for (const host::GroupInfo& group : groups)
            if (std::find(group.items.begin(), group.items.end(), static_cast<int>(info.index)) != group.items.end()) {
                p.group = textOf(group.name);
                break;
            }
        const host::ParameterHint hint = host::hintFor(module_->name(), info, value);
        p.hint = {hint.min, hint.max, hint.step, hint.help};
        // Position must equal index here, because the group loop below and Module.parameter() both
        // subscript this vector with a parameter's index. Skipping or reordering entries would
        // return the wrong parameter.
        parameters_.push_back(std::move(p));
    }
    // A second pass, because a group's list holds copies of finished Parameters and so needs the
    // whole vector filled.
    for (const host::GroupInfo& info : groups) {
        Group g;
        g.name = textOf(info.name);
        // The indices come from the module, so those out of range are dropped: with 5 parameters,
        // 4 is kept while 5 and -1 are skipped. The sign is tested before the cast, which would
        // turn -1 into a huge number.
        for (const int index : info.items)
            if (index >= 0 && static_cast<std::size_t>(index) < parameters_.size())
                g.parameters.append(py::cast(parameters_[static_cast<std::size_t>(index)]));
        groups_.push_back(std::move(g));
    }
}

void addModule(py::module_& package) {
    // Hint is registered before Parameter, which exposes one, so that the signatures pybind11
    // generates can show the Python class name.
    py::class_<Hint>(package, "Hint", "What the preview page offers for a parameter: a slider's range and step, and help.")
        .def_readonly("min", &Hint::min)
        .def_readonly("max", &Hint::max)
        .def_readonly("step", &Hint::step)
        .def_readonly("help", &Hint::help)
        .def("__repr__", [](const Hint& h) {
            // Python's float repr gives the shortest exact form, so a step of 0.01 prints as 0.01,
            // where std::to_string would give 0.010000.
            return "Hint(min=" + reprOf(py::float_(h.min)) + ", max=" + reprOf(py::float_(h.max)) +
                   ", step=" + reprOf(py::float_(h.step)) + ", help=" + reprOf(py::str(h.help)) + ")";
        });

    py::class_<Parameter>(package, "Parameter", "One parameter as a new object of the module reports it.")
        .def_readonly("index", &Parameter::index)
        .def_readonly("name", &Parameter::name, "str, or None for a parameter without a name")
        .def_readonly("type", &Parameter::type, "\"bool\", \"int\", \"float\", \"string\", \"color\" or \"none\" (hidden)")
        .def_readonly("default", &Parameter::value, "The value of a new object, as Texture.settings() gives values")
        .def_readonly("choices", &Parameter::choices, "The texts a string parameter takes; empty for any")
        .def_readonly("group", &Parameter::group, "The name of the group that lists it, or None")
        .def_readonly("hint", &Parameter::hint, "The preview page's range, step and help")
        .def("__repr__", [](const Parameter& p) {
            // The hint is left out of this text; it has a repr of its own.
            return "Parameter(index=" + std::to_string(p.index) + ", name=" + reprOf(p.name) + ", type=" +
                   reprOf(py::str(p.type)) + ", default=" + reprOf(p.value) + ", choices=" + reprOf(p.choices) +
                   ", group=" + reprOf(p.group) + ")";
        });

    py::class_<Group>(package, "Group", "A group of parameters, as the module lists it.")
        .def_readonly("name", &Group::name)
        .def_readonly("parameters", &Group::parameters)
        .def("__repr__", [](const Group& g) {
            // Only the number of parameters is printed, which keeps a large group to one short
            // line.
            return "Group(name=" + reprOf(g.name) + ", parameters=" + std::to_string(py::len(g.parameters)) + ")";
        });

    py::class_<Module>(package, "Module", kModuleDoc)
        .def(py::init([](const py::object& path) {
                 // The default is looked up at each call without a path, not once at import.
                 return std::make_unique<Module>(path.is_none() ? defaultModulePath() : pathOf(path));
             }),
             "path"_a = py::none())
        .def_property_readonly("path", &Module::path, "The file loaded")
        .def_property_readonly("name", [](const Module& m) { return std::string(m.module().name()); })
        .def_property_readonly("version", [](const Module& m) { return std::string(m.module().version()); })
        .def_property_readonly("template", [](const Module& m) { return std::string(m.module().templateName()); })
        .def_readonly("label", &Module::label)
        .def_readonly("texture_version", &Module::textureVersion)
        .def_readonly("description", &Module::description)
        .def_property_readonly("parameters", [](const Module& m) {
            // Each access builds a new list of copies, so appending to or reordering the result
            // leaves the vector that index lookups use untouched.
            py::list out;
            for (const Parameter& p : m.parameters()) out.append(py::cast(p));
            return out;
        })
        .def_property_readonly("groups", [](const Module& m) {
            // A new list each time, as for the parameters above.
            py::list out;
            for (const Group& g : m.groups()) out.append(py::cast(g));
            return out;
        })
        .def(
            "parameter",
            [](const Module& m, py::handle name) { return m.parameters()[parameterIndex(m.reference(), name)]; },
            "name"_a, "The parameter that name names, exactly or in a forgiving form.")
        .def(
            "texture",
            [](const py::object& self, py::handle mapping, const py::kwargs& settings) {
                // Self is taken as a Python object because Texture is given that object as well as
                // the new host object, which is distinct from the reference one.
                auto texture = std::make_unique<Texture>(self, self.cast<const Module&>().module().newObject());
                // If a setting is refused, the exception frees the texture and the caller never
                // gets a partly set one. As mapping is positional only, a keyword of that name
                // lands in settings like any other.
                texture->update(mapping, settings);
                return texture;
            },
            "mapping"_a = py::none(), py::pos_only(),
            "A new Texture of this module with each setting applied in order (see Texture).")
        .def("__repr__", [](const Module& m) {
            // Only the name goes through repr, so it appears in quotes while the version and path
            // are printed plain.
            return "<vexil.Module " + reprOf(py::str(m.module().name())) + " " + m.module().version() + " from " +
                   m.path() + ">";
        });
}

}  // namespace vexil::python
