// Work without the GIL. Long work runs on a thread of its own while the
// calling thread waits, taking the GIL back only every tenth of a second to
// let Python's signal handlers run (Ctrl-C) and to report progress. A signal
// handler that raises (KeyboardInterrupt) or a progress callback that raises
// asks the work to stop; the exception is raised once the work has returned.
// Only the main thread sees signals, as everywhere in Python. Short work (a
// few samples, done in milliseconds) runs on the calling thread itself: a
// thread of its own would cost more than the work.
#ifndef VEXIL_PYTHON_RELEASED_H
#define VEXIL_PYTHON_RELEASED_H

#include <functional>

#include <pybind11/pybind11.h>

#include "tool/render/Render.h"

namespace vexil::python {

namespace py = pybind11;

// What the work is given: a question to ask often (true once the caller has
// stopped wanting the result) and a counter of the steps it has finished.
using Work = std::function<void(const host::StopRequested& stopRequested, host::RowCounter& stepsDone)>;

// Samples below which work is short.
constexpr double kSamplesWorthAThread = 1 << 16;

// Runs work of that many samples to its end. progress, unless None, is
// called as progress(done, total) on the calling thread with the GIL held:
// while long work runs, and once more with done == total when it has
// finished. Called with the GIL held.
void runReleased(const Work& work, double samples, int total, const py::object& progress);

}  // namespace vexil::python

#endif  // VEXIL_PYTHON_RELEASED_H
