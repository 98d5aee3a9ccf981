/*
 * Runs a piece of work with the GIL let go, either on the calling thread or on a worker that the
 * caller waits for. The worker reports its end through over, guarded by mutex; the waiting loop
 * wakes at each kPollInterval to run Python code, and stop tells the work when that code has
 * raised.
 */
#include "python/src/Released.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace vexil::python {

namespace {

constexpr std::chrono::milliseconds kPollInterval{100};

}  // namespace

void runReleased(const Work& work, double samples, int total, const py::object& progress) {
    std::atomic<bool> stop{false};
    host::RowCounter done{0};
    // 255 x 255 samples (65025) run right here; 256 x 256 (65536) get a thread.
    if (samples < kSamplesWorthAThread) {
        {
            py::gil_scoped_release released;
            work([] { return false; }, done);
        }
        if (!progress.is_none()) progress(total, total);
        return;
    }
    std::exception_ptr failure;
    // A Python exception from the waits (a signal handler's, the callback's),
    // held until the work has returned and let go with the GIL held.
    std::exception_ptr raised;
    {
        py::gil_scoped_release released;
        std::mutex mutex;
        std::condition_variable finished;
        bool over = false;
        std::thread worker([&] {
            try {
                work([&stop] { return stop.load(std::memory_order_relaxed); }, done);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            over = true;
            finished.notify_one();
        });
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished.wait_for(lock, kPollInterval, [&] { return over; })) {
            // Let go before the GIL is taken, so that the worker can report its end while Python
            // code runs.
            lock.unlock();
            // After the first exception the loop only waits, with no more signal checks or
            // callbacks.
            if (!raised) {
                py::gil_scoped_acquire acquired;
                try {
                    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
                    if (!progress.is_none()) progress(done.load(std::memory_order_relaxed), total);
                } catch (...) {
                    raised = std::current_exception();
                    stop = true;
                }
            }
            lock.lock();
        }
        lock.unlock();
        worker.join();
    }
    // The Python exception goes first: a failure of the work may only be its answer to stop.
    if (raised) std::rethrow_exception(raised);
    if (failure) std::rethrow_exception(failure);
    if (!progress.is_none()) progress(total, total);
}

}  // namespace vexil::python
