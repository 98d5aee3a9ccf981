#include "tool/cli/StandardOutput.h"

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

}  // namespace vexil::host
