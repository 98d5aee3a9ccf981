// What the end-to-end tests of the vexil command share: a scratch directory
// per test, the tool run through a shell as a user runs it, and the tool
// started as a process of the test's own (for signals, ignored signals,
// resource limits, a umask, preloaded libraries and standard output on
// /dev/full), killed when the test ends however it ends.
#ifndef VEXIL_TESTS_CLI_TOOL_H
#define VEXIL_TESTS_CLI_TOOL_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Instrumented.h"

extern char** environ;

namespace vexil::test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A command line's words, and two of them joined.
using Args = std::vector<std::string>;
inline Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The cosine this build's module paints with, as a record names it.
#if defined(VEXIL_LIBM_COS)
#define VEXIL_TEST_COSINE "libm"
#else
#define VEXIL_TEST_COSINE "portable-cr"
#endif

// The sanitizers reserve terabytes of address space: a limit on it cannot
// stand for a shortage of memory there.
constexpr bool kSanitizerReservesAddressSpace = kInstrumented;

// The tool's standard error without the lines a sanitizer's runtime adds
// ("==PID==WARNING: ..."), which the tool itself never writes.
inline std::string withoutSanitizerLines(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        const std::size_t digitsEnd = line.find_first_not_of("0123456789", 2);
        const bool sanitizer = line.starts_with("==") && digitsEnd > 2 && digitsEnd != std::string::npos &&
                               line.compare(digitsEnd, 2, "==") == 0;
        if (!sanitizer) kept += line;
        start = end;
    }
    return kept;
}

// How to start the tool as a process of the test's own.
struct Launch {
    std::vector<std::string> args;
    std::string out = "/dev/null";  // standard output and error go to these files
    std::string err = "/dev/null";
    int outDescriptor = -1;         // when not -1, standard output is this descriptor (a pipe, a terminal) instead of out
    std::vector<std::string> environment;  // NAME=VALUE, over the test's own
    rlim_t addressSpace = RLIM_INFINITY;   // bytes
    rlim_t fileSize = RLIM_INFINITY;       // bytes; a larger write fails with EFBIG (SIGXFSZ is ignored)
    std::vector<std::string> preloads;     // libraries preloaded into the tool, in order
    std::vector<int> ignoredSignals;       // ignored from the start, as under nohup
    int umask = -1;                        // the tool's umask; -1: the test's own

    // Runs the tool with unnamed files (O_TMPFILE) refused, as on a file
    // system without them.
    Launch& withoutUnnamedFiles() {
        preloads.push_back(VEXIL_NO_UNNAMED_FILES_PATH);
        return *this;
    }

    // The environment over the test's own: LD_PRELOAD names every preload.
    std::vector<std::string> fullEnvironment() const {
        std::vector<std::string> all = environment;
        if (preloads.empty()) return all;
        std::string libraries;
        for (const std::string& p : preloads) libraries += (libraries.empty() ? "" : ":") + p;
        all.push_back("LD_PRELOAD=" + libraries);
        // The sanitizer's runtime then no longer comes first, which it would refuse.
        const char* asan = std::getenv("ASAN_OPTIONS");
        all.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
        return all;
    }
};

class ToolProcess {
public:
    explicit ToolProcess(const Launch& launch) {
        // Everything the child needs is made before fork: after it, only system calls.
        std::vector<std::string> args = {VEXIL_TOOL_PATH};
        args.insert(args.end(), launch.args.begin(), launch.args.end());
        const std::vector<std::string> mine = launch.fullEnvironment();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            const bool replaced = std::any_of(mine.begin(), mine.end(),
                                              [&](const std::string& m) { return m.rfind(name, 0) == 0; });
            if (!replaced) env.push_back(entry);
        }
        env.insert(env.end(), mine.begin(), mine.end());
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = launch.outDescriptor != -1 ? launch.outDescriptor
                                                       : ::open(launch.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(launch.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            const struct rlimit space = {launch.addressSpace, launch.addressSpace};
            const struct rlimit size = {launch.fileSize, launch.fileSize};
            ::setrlimit(RLIMIT_AS, &space);
            ::setrlimit(RLIMIT_FSIZE, &size);
            // Whatever the test runner ignores or blocks, the tool gets the defaults.
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
            for (int s : launch.ignoredSignals) ::signal(s, SIG_IGN);
            ::signal(SIGXFSZ, SIG_IGN);
            if (launch.umask >= 0) ::umask(static_cast<mode_t>(launch.umask));
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~ToolProcess() {
        if (pid_ <= 0 || ended_) return;
        ::kill(pid_, SIGKILL);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int s) const { ::kill(pid_, s); }

    // The status as a shell gives it (the exit status, or 128 + the signal
    // that ended the process); -1 when the process still runs after limit.
    int wait(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int raw = 0;
            const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
            if (done == pid_) {
                ended_ = true;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
            }
            if (done < 0 || std::chrono::steady_clock::now() > until) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Whether the process has a file of directory open (its /proc/PID/fd
    // entries name the files, unnamed ones too).
    bool holdsFileIn(const fs::path& directory) const {
        std::error_code error;
        const std::string prefix = directory.string() + "/";
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", error)) {
            const fs::path target = fs::read_symlink(fd.path(), error);
            if (!error && target.string().rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

// Polls condition until it holds or limit passes.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct Result {
    int status;
    std::string out;
    std::string err;
};

// A scratch directory per test, removed afterwards.
class Cli : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        char pattern[] = "/tmp/vexil-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    Result run(const std::vector<std::string>& args) const {
        std::string command = quote(VEXIL_TOOL_PATH);
        for (const std::string& a : args) command += " " + quote(a);
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        command += " > " + quote(out) + " 2> " + quote(err) + " < /dev/null";
        const int raw = std::system(command.c_str());
        Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), withoutSanitizerLines(slurp(err))};
        fs::remove(out);
        fs::remove(err);
        return r;
    }
    // The tool as a process of the test's own, waited for at most limit (then
    // killed: status -1).
    Result launch(Launch how, std::chrono::seconds limit = std::chrono::seconds(120)) const {
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        if (how.out == "/dev/null") how.out = out.string();
        how.err = err.string();
        ToolProcess tool(how);
        Result r{tool.wait(limit), "", ""};
        if (how.out == out.string()) r.out = slurp(out);
        r.err = withoutSanitizerLines(slurp(err));
        fs::remove(out);
        fs::remove(err);
        return r;
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }
};

// Whether text has as many lines as lines.
inline bool hasLines(const std::string& text, long lines) { return std::count(text.begin(), text.end(), '\n') == lines; }

}  // namespace vexil::test

#endif  // VEXIL_TESTS_CLI_TOOL_H
