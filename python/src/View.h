// The view of a render as Python arguments: each is the command line's option
// of that name, given as a Python value or as the option's own text, and read
// by the tool's one reading of views (readView, chooseWindow), so that a view
// is refused with the words the command line uses.
//   size    int, (width, height) or "WxH"
//   bounds  (x0, y0, x1, y1) or "X0,Y0,X1,Y1"
//   slice, scale   a number or its text
//   scene   "plane" or "sphere"
//   aa, threads    an int (threads None or 0: all cores)
//   region  (x, y, width, height) or "X,Y,W,H": that window of the full image
// Numbers become floats as the options' texts do: each rounded once to a
// float (a Python float as numpy.float32 rounds it), then written as the
// shortest text that reads back to that float.
#ifndef VEXIL_PYTHON_VIEW_H
#define VEXIL_PYTHON_VIEW_H

#include <optional>

#include <pybind11/pybind11.h>

#include "tool/render/Render.h"
#include "tool/render/ViewText.h"

namespace vexil::python {

namespace py = pybind11;

// None stands for an argument not given.
struct ViewArguments {
    py::object size = py::none(), bounds = py::none(), slice = py::none(), scale = py::none(), scene = py::none(),
               aa = py::none(), threads = py::none(), region = py::none();
};

// The arguments given, over base (the options' defaults, or a record's view).
host::ViewText viewTextOf(const ViewArguments& arguments, host::ViewText base = {});

// The render the arguments ask for over base, and the window of base (a
// record's) unless the arguments give a region of their own.
host::RenderSettings renderSettingsOf(const ViewArguments& arguments, host::ViewText base = {},
                                      const std::optional<host::PixelWindow>& baseWindow = std::nullopt);

// A record's view texts as Python values under the arguments' names, each
// text that does not read as its option's value kept as the text.
py::dict viewToPython(const host::ViewText& view);

// A thread count: None or a whole number, checked as --threads is.
int threadsOf(py::handle threads);

}  // namespace vexil::python

#endif  // VEXIL_PYTHON_VIEW_H
