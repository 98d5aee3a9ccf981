/*
 * Draws the bar from a thread that waits on a condition variable between redraws: the constructor
 * starts it, and the destructor sets done_ under the mutex, wakes it and joins it before blanking
 * the line.
 */
#include "tool/render/Progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace vexil::host {

Progress::Progress(int steps, bool enabled) : steps_(steps), enabled_(enabled && ::isatty(STDERR_FILENO)) {
    if (enabled_) thread_ = std::thread([this] { run(); });
}

Progress::~Progress() {
    if (!enabled_) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_one();
    thread_.join();
    std::fprintf(stderr, "\r%60s\r", "");
}

void Progress::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; })) {
        const int percent = steps_ ? finished_.load() * 100 / steps_ : 100;
        // The bar has 40 cells: 55 percent gives 22 marks and 18 spaces.
        const int filled = percent * 40 / 100;
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", 40 - filled,
                     "", percent);
        std::fflush(stderr);
    }
}

}  // namespace vexil::host
