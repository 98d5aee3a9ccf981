#include "tool/image/RemoveOnSignal.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace vexil::host {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// The handler may run on any thread at any moment: it reads only this
// buffer, written before armed is set and not touched again until armed is clear.
char removedPath[PATH_MAX];
volatile sig_atomic_t armed = 0;
bool installed = false;
struct sigaction previous[kSignalCount];

// While a named file comes into being its name is not known yet: a signal
// then, on whatever thread it lands, is held here and raised again once the
// name is (or once it is clear there is no file).
constexpr int kIdle = 0;
constexpr int kNaming = -1;
std::atomic<int> naming{kIdle};  // kIdle, kNaming, or the signal held
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void removeThenDie(int signal) {
    int expected = kNaming;
    if (naming.compare_exchange_strong(expected, signal)) return;
    if (armed) ::unlink(removedPath);
    // The default action back, then the signal, pending until this handler
    // returns, ends the process.
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void install() {
    if (installed) return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeThenDie;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    for (int k = 0; k < kSignalCount; ++k) {
        ::sigaction(kSignals[k], nullptr, &previous[k]);
        if (previous[k].sa_handler != SIG_IGN) ::sigaction(kSignals[k], &action, nullptr);
    }
    installed = true;
}

}  // namespace

void namingFile() {
    install();
    naming.store(kNaming);
}

void namedFile() {
    const int held = naming.exchange(kIdle);
    if (held > 0) ::raise(held);
}

void removeOnSignal(const std::string& path) {
    armed = 0;
    if (path.size() < sizeof removedPath) {  // else no system call could reach it either
        std::memcpy(removedPath, path.c_str(), path.size() + 1);
        armed = 1;
    }
    install();
    namedFile();
}

void keepOnSignal() {
    armed = 0;
    if (!installed) return;
    for (int k = 0; k < kSignalCount; ++k) ::sigaction(kSignals[k], &previous[k], nullptr);
    installed = false;
}

}  // namespace vexil::host
