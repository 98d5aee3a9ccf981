// vexil.Module: one texture module loaded through the installed loader
// (host/TextureModule.h), the same shared library that the vexil command
// loads, with what it says of itself as Python objects, and the factory of
// its textures.
#ifndef VEXIL_PYTHON_MODULE_H
#define VEXIL_PYTHON_MODULE_H

#include <memory>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "host/TextureModule.h"

namespace vexil::python {

namespace py = pybind11;

// What the preview page offers for a parameter: a slider's range and step,
// and a line of help (tool/serve/ParameterHints.h).
struct Hint {
    double min = 0.0, max = 1.0, step = 0.01;
    std::string help;
};

// One parameter as a new object of the module reports it.
struct Parameter {
    unsigned index = 0;
    py::object name;      // str, or None for a parameter without a name
    std::string type;     // "bool", "int", "float", "string", "color", "none"
    py::object value;     // the default, as a texture's settings() gives it; None for none
    py::list choices;     // str or None each
    py::object group;     // the name of the group that lists it, or None
    Hint hint;
};

struct Group {
    py::object name;  // str or None
    py::list parameters;
};

class Module {
public:
    // Loads the module at path; a LoadError when it cannot be used.
    explicit Module(const std::string& path);

    const host::TextureModule& module() const { return *module_; }
    std::shared_ptr<const host::TextureModule> shared() const { return module_; }

    const std::string& path() const { return module_->path(); }
    const std::vector<Parameter>& parameters() const { return parameters_; }
    const std::vector<Group>& groups() const { return groups_; }
    const host::TextureObject& reference() const { return reference_; }
    py::object label, textureVersion, description;

private:
    std::shared_ptr<const host::TextureModule> module_;
    // A new object, never changed: what lookups by name and the defaults ask.
    host::TextureObject reference_;
    std::vector<Parameter> parameters_;
    std::vector<Group> groups_;
};

// The index of the parameter that name names (exactly or forgivingly); an
// UnknownParameter with the tool's message, or a WrongType for a name that is
// not a str.
unsigned parameterIndex(const host::TextureObject& texture, py::handle name);

void addModule(py::module_& package);

}  // namespace vexil::python

#endif  // VEXIL_PYTHON_MODULE_H
