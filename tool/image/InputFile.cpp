/*
 * Opens an image and admits it only if the opened descriptor is a regular file, then wraps that
 * descriptor in a C stream. Until fdopen succeeds the constructor must close the descriptor itself
 * on each failure, since a throwing constructor never reaches the destructor.
 */
#include "tool/image/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool/base/Errors.h"

namespace vexil::host {

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "another kind of file";
}

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer; a regular file
    // reads the same with it or without.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) throw RuntimeError("image " + path + " does not exist");
        throw RuntimeError("cannot read " + path + ": " + std::strerror(errno));
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw RuntimeError("cannot read " + path + ": " + std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw RuntimeError("cannot read " + path + ": it is " + kindOf(info.st_mode) + ", not a regular file");
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the stream owns the descriptor, so fclose in the destructor closes both.
    stream_ = ::fdopen(fd, "rb");
    if (!stream_) {
        const int error = errno;
        ::close(fd);
        throw RuntimeError("cannot read " + path + ": " + std::strerror(error));
    }
}

InputFile::~InputFile() { std::fclose(stream_); }

// Borrowed from the stream: a caller must not close it.
int InputFile::descriptor() const { return ::fileno(stream_); }

}  // namespace vexil::host
