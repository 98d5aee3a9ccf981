#include "tool/cli/StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace vexil::host {

int checkedStandardOutput(int status) {
    // std::cout writes through stdout's buffer: flushing stdout first catches
    // the reason of its failure.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    std::cout.flush();
    if (flushed && !std::ferror(stdout) && std::cout.good()) return status;
    // An earlier write may have failed with the reason long gone.
    const std::string why = !flushed && error ? std::string(": ") + std::strerror(error) : "";
    std::fprintf(stderr, "vexil: cannot write standard output%s\n", why.c_str());
    return status == 0 ? 1 : status;
}

bool writeStandardOutput(const std::string& text) {
    std::fflush(stdout);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::fprintf(stderr, "vexil: cannot write standard output: %s\n", std::strerror(n < 0 ? errno : EIO));
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace vexil::host
