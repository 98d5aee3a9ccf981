// vexil serve as a child process for tests: `vexil serve --port 0` on
// loopback, its port read from the line it prints; stopped by its pid with
// SIGTERM (SIGKILL if it lingers), also when a test fails. And what a test
// reads of it from /proc: its CPU time and memory.
#ifndef VEXIL_TESTS_CLI_SERVE_PROCESS_H
#define VEXIL_TESTS_CLI_SERVE_PROCESS_H

#include <httplib.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vexil::test {

class ServeProcess {
public:
    // extra: options after "serve --port 0"; cwd: where it runs (the test's own when empty).
    explicit ServeProcess(const std::vector<std::string>& extra = {}, const std::string& cwd = "") {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        std::vector<std::string> words = {VEXIL_TOOL_PATH, "serve", "--port", "0"};
        words.insert(words.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const int failed = posix_spawn(&pid_, VEXIL_TOOL_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (failed) {
            close(out[0]);
            throw std::runtime_error("cannot start vexil serve");
        }
        std::string line;
        pollfd wait{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&wait, 1, 20000) > 0) {
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
        std::smatch m;
        if (!std::regex_search(line, m, std::regex("http://127\\.0\\.0\\.1:([0-9]+)/"))) {
            stop();
            throw std::runtime_error("vexil serve printed no address: " + line);
        }
        port_ = std::stoi(m[1]);
    }
    ~ServeProcess() { stop(); }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(120, 0);
        return c;
    }

    // The exit status after SIGTERM: 0 when the server stopped cleanly.
    int stop() {
        if (pid_ <= 0) return status_;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                pid_ = 0;
                return status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
        return status_ = -1;
    }

    // User and system time so far, from /proc/PID/stat.
    double cpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));  // past the command's name
        std::string field;
        double ticks = 0;
        for (int k = 3; k <= 15 && fields >> field; ++k)
            if (k == 14 || k == 15) ticks += std::stod(field);  // utime, stime
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // The resident memory in bytes, from /proc/PID/statm.
    long residentBytes() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/statm");
        long pages = 0, resident = 0;
        in >> pages >> resident;
        return resident * sysconf(_SC_PAGESIZE);
    }

private:
    pid_t pid_ = 0;
    int port_ = 0;
    int status_ = -1;
};

}  // namespace vexil::test

#endif  // VEXIL_TESTS_CLI_SERVE_PROCESS_H
