// Image files through the tool's own image layer (tool/image): vexil.read,
// vexil.write and vexil.record, each with the GIL released while it works.
#ifndef VEXIL_PYTHON_FILES_H
#define VEXIL_PYTHON_FILES_H

#include <pybind11/pybind11.h>

#include <string>

#include "tool/render/Record.h"

namespace vexil::python {

namespace py = pybind11;

void addFiles(py::module_& package);

// The record of the image file, read with the GIL released; an OSError when
// the file cannot be read or holds none.
host::Record fileRecord(const std::string& file);

}  // namespace vexil::python

#endif  // VEXIL_PYTHON_FILES_H
