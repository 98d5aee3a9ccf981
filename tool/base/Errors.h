// The two kinds of failure the vexil tool reports, each as one line: a
// command line that asks for something invalid (exit status 2) and an
// environment that does not cooperate (exit status 1).
#ifndef VEXIL_TOOL_BASE_ERRORS_H
#define VEXIL_TOOL_BASE_ERRORS_H

#include <stdexcept>

namespace vexil::host {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RuntimeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_BASE_ERRORS_H
