// The tool's threads: work that divides itself with TBB runs in an arena of
// the count asked for, the same arena for every caller that asks for that
// count (the render's rows, the PNG encoder's bands).
#ifndef VEXIL_TOOL_BASE_THREADS_H
#define VEXIL_TOOL_BASE_THREADS_H

#include <functional>

namespace vexil::host {

// Runs work (which divides itself with TBB) on all cores for 0 threads, or
// on at most threads of them: in an arena of that many threads that the
// callers asking for the same count share, so that a count limits the work
// that asks for it and not others running beside it.
void onThreads(int threads, const std::function<void()>& work);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_BASE_THREADS_H
