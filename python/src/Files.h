// Image files through the tool's own image layer (tool/image): vexil.read,
// vexil.write and vexil.record, each with the GIL released while it works.
#ifndef VEXIL_PYTHON_FILES_H
#define VEXIL_PYTHON_FILES_H

#include <pybind11/pybind11.h>

namespace vexil::python {

namespace py = pybind11;

void addFiles(py::module_& package);

}  // namespace vexil::python

#endif  // VEXIL_PYTHON_FILES_H
