#include "host/RemoveOnSignal.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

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

extern "C" void removeThenDie(int signal) {
    if (armed) ::unlink(removedPath);
    // SA_RESETHAND has put the default action back: the signal, pending until
    // this handler returns, then ends the process.
    ::raise(signal);
}

}  // namespace

void removeOnSignal(const std::string& path) {
    armed = 0;
    if (path.size() >= sizeof removedPath) return;  // no system call could reach it either
    std::memcpy(removedPath, path.c_str(), path.size() + 1);
    armed = 1;
    if (installed) return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeThenDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    for (int k = 0; k < kSignalCount; ++k) {
        ::sigaction(kSignals[k], nullptr, &previous[k]);
        if (previous[k].sa_handler != SIG_IGN) ::sigaction(kSignals[k], &action, nullptr);
    }
    installed = true;
}

void keepOnSignal() {
    armed = 0;
    if (!installed) return;
    for (int k = 0; k < kSignalCount; ++k) ::sigaction(kSignals[k], &previous[k], nullptr);
    installed = false;
}

}  // namespace vexil::host
