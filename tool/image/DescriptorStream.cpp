/*
 * Writes for OpenEXR at an offset the stream keeps itself, so the descriptor's own file position
 * is neither used nor moved.
 */
#include "tool/image/DescriptorStream.h"

#include <unistd.h>

#include <OpenEXR/IexBaseExc.h>

#include <cerrno>
#include <cstring>

namespace vexil::host {

void DescriptorStream::write(const char c[], int n) {
    while (n > 0) {
        const ssize_t written = ::pwrite(fd_, c, static_cast<std::size_t>(n), static_cast<off_t>(position_));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (failure_.empty()) failure_ = written < 0 ? std::strerror(errno) : "no room for more data";
            throw Iex::IoExc(failure_);
        }
        // A short write goes round again: 100 of 300 bytes taken leave 200 to write.
        c += written;
        n -= static_cast<int>(written);
        position_ += static_cast<uint64_t>(written);
    }
}

}  // namespace vexil::host
