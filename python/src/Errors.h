// How the tool's failures reach Python: the exception classes of the package
// and the one translation of the tool's C++ exceptions into them, so that a
// Python caller reads the words the command line prints.
//   UsageError            -> ValueError (a value, view or file name that the tool refuses)
//   unknown parameter     -> vexil.UnknownParameterError, a KeyError that prints as the tool's line
//   host::LoadError       -> vexil.LoadError, an OSError (a module that cannot be used)
//   RuntimeError          -> RuntimeError (the module declines, a record that cannot be used)
//   a file that fails     -> OSError (FileError below, thrown by the file functions)
#ifndef VEXIL_PYTHON_ERRORS_H
#define VEXIL_PYTHON_ERRORS_H

#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

namespace vexil::python {

namespace py = pybind11;

// A name that matches no parameter, with the tool's message naming the nearest.
struct UnknownParameter : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value of the wrong Python type for its parameter or option.
struct WrongType : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An image file that cannot be read or written.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Adds the exception classes to the module and registers the translation.
void addExceptions(py::module_& module);

}  // namespace vexil::python

#endif  // VEXIL_PYTHON_ERRORS_H
