#include "tool/base/Threads.h"

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace vexil::host {

void onThreads(int threads, const std::function<void()>& work) {
    if (threads <= 0) return work();
    // One arena for each count, made when first asked for and never
    // destroyed: oneTBB 2021.8 loses some 38 KB with every arena it destroys,
    // which a process rendering again and again (the preview, a Python
    // program) would feel. Kept past exit too, where TBB may already be gone.
    // More threads than cores add none (TBB would only warn that it has no
    // more workers), so a count beyond them is the cores.
    const int count = std::min(threads, tbb::info::default_concurrency());
    static std::mutex mutex;
    static auto* const arenas = new std::map<int, std::unique_ptr<tbb::task_arena>>;
    tbb::task_arena* arena = nullptr;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        std::unique_ptr<tbb::task_arena>& kept = (*arenas)[count];
        if (!kept) kept = std::make_unique<tbb::task_arena>(count);
        arena = kept.get();
    }
    arena->execute(work);
}

}  // namespace vexil::host
