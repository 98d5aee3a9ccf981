#include "tool/image/StandardOutputImage.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tool/base/Errors.h"

namespace vexil::host {

namespace {

// SIGPIPE ignored while it lives, so that a reader that went away is an
// EPIPE to report rather than the end of the process without a word; the
// disposition found (ignored already, say, under nohup) comes back after.
class IgnoredBrokenPipe {
public:
    IgnoredBrokenPipe() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &before_);
    }
    ~IgnoredBrokenPipe() { ::sigaction(SIGPIPE, &before_, nullptr); }
    IgnoredBrokenPipe(const IgnoredBrokenPipe&) = delete;
    IgnoredBrokenPipe& operator=(const IgnoredBrokenPipe&) = delete;

private:
    struct sigaction before_ = {};
};

[[noreturn]] void cannotWrite(int error, std::size_t sent, std::size_t total) {
    throw RuntimeError("cannot write standard output: " + std::string(std::strerror(error)) + " (" +
                       std::to_string(sent) + " of the image's " + std::to_string(total) + " bytes went out)");
}

// All of data onto standard output; a descriptor left non-blocking by
// whoever opened it is waited on rather than given up.
void sendAll(const char* data, std::size_t size, std::size_t& sent, std::size_t total) {
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd ready = {STDOUT_FILENO, POLLOUT, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) cannotWrite(errno, sent, total);
            continue;
        }
        if (n <= 0) cannotWrite(n < 0 ? errno : EIO, sent, total);
        data += n;
        size -= static_cast<std::size_t>(n);
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

StandardOutputImage::StandardOutputImage() {
    struct stat info;
    if (::fstat(STDOUT_FILENO, &info) != 0)
        throw RuntimeError(std::string("cannot write standard output: ") + std::strerror(errno));
    if (::isatty(STDOUT_FILENO))
        throw UsageError("standard output is a terminal; -o - writes a binary image there only when it is redirected "
                         "to a file or a pipe (vexil render -o - --format png > out.png)");
    fd_ = ::memfd_create("vexil-standard-output", MFD_CLOEXEC);
    if (fd_ < 0)
        throw RuntimeError(std::string("cannot hold the image for standard output: ") + std::strerror(errno));
}

StandardOutputImage::~StandardOutputImage() {
    if (fd_ >= 0) ::close(fd_);
}

void StandardOutputImage::commit() {
    struct stat info;
    if (::fstat(fd_, &info) != 0) throw RuntimeError(std::string("cannot write standard output: ") + std::strerror(errno));
    const std::size_t total = static_cast<std::size_t>(info.st_size);
    // Nothing of the C stream may come after the image, nor before it.
    std::fflush(stdout);
    const IgnoredBrokenPipe ignored;
    std::vector<char> chunk(std::size_t(1) << 20);
    std::size_t sent = 0;
    while (sent < total) {
        const ssize_t n = ::pread(fd_, chunk.data(), chunk.size(), static_cast<off_t>(sent));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw RuntimeError("cannot read back the image for standard output: " +
                                       std::string(n < 0 ? std::strerror(errno) : "it ended early"));
        sendAll(chunk.data(), static_cast<std::size_t>(n), sent, total);
    }
}

}  // namespace vexil::host
