// Parameter values between Python and a module. A Python value becomes the
// value of one parameter by that parameter's type, with the command line's
// reading and messages: a str is read exactly as --set reads it; a bool, an
// int, a float (rounded once to the module's float), a sequence of three
// numbers for a colour and None for a String without text are taken as they
// are, and anything else is a TypeError in the tool's words. Back in Python a
// value is a bool, int, float, str, None or a tuple of three floats.
//
// A record holds each value as formatValue writes it ("0.25", "0,0,1",
// "\"X\"", "(none)"): recordedValue reads such a text into the same Python
// values, and recordedText writes a Python value back to that text.
#ifndef VEXIL_PYTHON_VALUES_H
#define VEXIL_PYTHON_VALUES_H

#include <string>

#include <pybind11/pybind11.h>

#include "host/TextureModule.h"

namespace vexil::python {

namespace py = pybind11;

// The parameter's name as the tool's messages give it.
std::string displayName(const host::ParameterInfo& parameter);

host::Value valueFromPython(const host::ParameterInfo& parameter, py::handle value);
py::object valueToPython(const host::Value& value);

// A Python number as one float, rounded once (as numpy.float32 rounds); a
// finite number beyond the float range is a ValueError naming what, and
// anything but a real number (a bool included) a WrongType.
float floatFromPython(py::handle value, const std::string& what);
// Whether value is a real number (int or float, numpy's too) and not a bool.
bool isRealNumber(py::handle value);
bool isWholeNumber(py::handle value);
bool isBool(py::handle value);

py::object recordedValue(const std::string& text);
std::string recordedText(py::handle value, const std::string& name);

}  // namespace vexil::python

#endif  // VEXIL_PYTHON_VALUES_H
