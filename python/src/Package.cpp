// vexil._vexil: the extension behind the Python package vexil. It links the
// tool's own layers (settings, render, image files) and loads the module
// through the installed loader, so that Python gets exactly the values,
// messages, pixels and files of the vexil command.
#include <pybind11/pybind11.h>

#include "python/src/Errors.h"
#include "python/src/Files.h"
#include "python/src/Module.h"
#include "python/src/Texture.h"
#include "tool/render/Record.h"

PYBIND11_MODULE(_vexil, package) {
    package.doc() = "The extension behind the vexil package; import vexil instead.";
    vexil::python::addExceptions(package);
    vexil::python::addModule(package);
    vexil::python::addTexture(package);
    vexil::python::addFiles(package);
    package.attr("tool_version") = vexil::host::toolVersion();
    package.attr("__version__") = VEXIL_VERSION;
}
