// A file system path from Python: a str, bytes or any os.PathLike, as the
// file functions of the standard library take it.
#ifndef VEXIL_PYTHON_PATH_H
#define VEXIL_PYTHON_PATH_H

#include <string>

#include <pybind11/pybind11.h>

namespace vexil::python {

namespace py = pybind11;

// os.fspath's answer, bytes decoded by os.fsdecode; a TypeError for anything else.
inline std::string pathOf(py::handle path) {
    const py::module_ os = py::module_::import("os");
    py::object text = os.attr("fspath")(path);
    if (py::isinstance<py::bytes>(text)) text = os.attr("fsdecode")(text);
    return text.cast<std::string>();
}

}  // namespace vexil::python

#endif  // VEXIL_PYTHON_PATH_H
