// Whether what a command printed reached standard output: a full disk or a
// closed pipe must not pass for success.
#ifndef VEXIL_TOOL_CLI_STANDARD_OUTPUT_H
#define VEXIL_TOOL_CLI_STANDARD_OUTPUT_H

namespace vexil::host {

// Flushes standard output (C and C++ streams) and checks it: on a failure,
// one line on standard error and 1 in place of a status of 0; any other
// status is kept.
int checkedStandardOutput(int status);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_CLI_STANDARD_OUTPUT_H
