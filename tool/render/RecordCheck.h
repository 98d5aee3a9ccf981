// What a record's parameters say, checked against the module that made the
// image as strictly as the command line's --set is: every parameter that
// the module reports (named, with a value) given exactly once by its exact
// name, each value of its type (a bool, an int, a float, a colour, a quoted
// text and, where the parameter lists them, one of its choices) and within
// the tool's limits, and taken by the module as given; of a sweep sheet,
// every swept name known, once, and every value of its list read the same
// way. render --like and info IMAGE run the one check.
#ifndef VEXIL_TOOL_RENDER_RECORD_CHECK_H
#define VEXIL_TOOL_RENDER_RECORD_CHECK_H

#include <string>

#include "host/TextureModule.h"
#include "tool/render/Record.h"

namespace vexil::host {

// A RuntimeError naming path ("cannot read PATH's record of how it was
// made: ...") for the first thing that does not hold. The module is the
// record's own: the caller compares names and versions first.
void checkRecordedParameters(const Record& record, const TextureModule& module, const std::string& path);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_RECORD_CHECK_H
