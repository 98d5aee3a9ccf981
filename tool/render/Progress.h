// A progress bar on standard error while work finishes, when that is a terminal.
#ifndef VEXIL_TOOL_RENDER_PROGRESS_H
#define VEXIL_TOOL_RENDER_PROGRESS_H

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tool/render/Render.h"

namespace vexil::host {

// Redraws every 100 ms from its own thread, so that the workers only count;
// the bar is cleared when the object goes.
class Progress {
public:
    Progress(int steps, bool enabled);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Steps finished so far: the workers add to it.
    RowCounter* counter() { return &finished_; }

private:
    void run();

    int steps_;
    bool enabled_;
    RowCounter finished_{0};
    bool done_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_PROGRESS_H
