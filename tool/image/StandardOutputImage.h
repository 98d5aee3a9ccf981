// An image bound for standard output (-o -), held whole until it is sent:
// its encoder writes into a file in memory exactly as it writes a file on
// disk (the same bytes, OpenEXR's seeks back included), and commit() copies
// what it holds to standard output in one go. A failure before commit()
// leaves standard output empty; a write that fails part-way (a reader that
// went away, a full disk) is a RuntimeError, never a silent end: SIGPIPE is
// ignored while the bytes go out.
#ifndef VEXIL_TOOL_IMAGE_STANDARD_OUTPUT_IMAGE_H
#define VEXIL_TOOL_IMAGE_STANDARD_OUTPUT_IMAGE_H

#include <string>

namespace vexil::host {

class StandardOutputImage {
public:
    // A UsageError when standard output is a terminal (an image there is
    // noise, and may upset it); a RuntimeError when it is not open or no
    // file in memory can be made: found before any work is done.
    StandardOutputImage();
    ~StandardOutputImage();
    StandardOutputImage(const StandardOutputImage&) = delete;
    StandardOutputImage& operator=(const StandardOutputImage&) = delete;

    // Where the encoder writes, from the start; open for reading too.
    int descriptor() const { return fd_; }

    // Sends all that descriptor() holds to standard output. A RuntimeError
    // ("cannot write standard output: ...") when the system refuses a write.
    void commit();

private:
    int fd_ = -1;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_STANDARD_OUTPUT_IMAGE_H
