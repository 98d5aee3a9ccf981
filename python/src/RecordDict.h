// The record of how an image was made (tool/render/Record.h) as a Python dict,
// and back:
//   tool, module, module_version, template   str
//   parameters    {name: value}, each value as a texture's settings() gives it
//   sweep         {name: "V1,V2,..."} for a sweep sheet, otherwise empty
//   view          {size, bounds, slice, scale, scene, aa}: render()'s arguments
//   window        (x, y, width, height) of the full image, or None
//   frame         int or None
//   pixels        how the file stores them ("float", "8-bit sRGB", ...); "" before it is written
//   digest        the settings' digest, 16 hex digits
//   pixels_digest the digest of the pixels as the file stores them; "" before it is written
//   unknown       {key: text} of "vexil:" attributes this version does not know
// Writing fills in pixels, digest and pixels_digest from the file, the
// settings and the pixels, so they are not read from the dict.
#ifndef VEXIL_PYTHON_RECORD_DICT_H
#define VEXIL_PYTHON_RECORD_DICT_H

#include <pybind11/pybind11.h>

#include "tool/render/Record.h"

namespace vexil::python {

namespace py = pybind11;

py::dict recordToPython(const host::Record& record);
// A WrongType or ValueError (UsageError) naming the entry that does not read.
host::Record recordFromPython(py::handle record);

}  // namespace vexil::python

#endif  // VEXIL_PYTHON_RECORD_DICT_H
