// Whether what a command printed reached standard output: a full disk or a
// closed pipe must not pass for success.
#ifndef VEXIL_TOOL_CLI_STANDARD_OUTPUT_H
#define VEXIL_TOOL_CLI_STANDARD_OUTPUT_H

#include <string>

namespace vexil::host {

// Flushes standard output (C and C++ streams) and checks it: on a failure,
// one line on standard error and 1 in place of a status of 0; any other
// status is kept.
int checkedStandardOutput(int status);

// Writes text to standard output at once, past the C stream's buffer (which
// must hold nothing then), for a command whose status says whether its
// output arrived: false, with the same one line on standard error, when the
// system refused it.
bool writeStandardOutput(const std::string& text);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_CLI_STANDARD_OUTPUT_H
