// An image file opened for reading, and only when it is a regular file: a
// FIFO, a device, a socket or a folder named as an input is refused at once
// with one line, never opened in a way that waits for a writer (the open does
// not block, and the kind of file is checked on the open descriptor, so a
// file swapped for a FIFO after a look at its name is refused too).
#ifndef VEXIL_TOOL_IMAGE_INPUT_FILE_H
#define VEXIL_TOOL_IMAGE_INPUT_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace vexil::host {

class InputFile {
public:
    // A RuntimeError "image PATH does not exist", "cannot read PATH: it is
    // a FIFO, not a regular file" (or a folder, a device, ...), or "cannot
    // read PATH: " and the system's reason.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    // The file as a C stream (for libpng), from its start.
    std::FILE* stream() const { return stream_; }
    // Its descriptor, for reads at a position (pread) that leave the C
    // stream alone.
    int descriptor() const;
    // Its size when it was opened.
    std::uint64_t size() const { return size_; }

private:
    std::string path_;
    std::FILE* stream_ = nullptr;
    std::uint64_t size_ = 0;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_INPUT_FILE_H
