// OpenEXR files read by the tool (for the files of tool/image alone, which
// alone include OpenEXR): opened as an InputFile (a regular file, or refused
// at once), read through a buffered stream on its descriptor, and with the
// sizes of the header's attributes checked before OpenEXR reads any of them:
// OpenEXR allocates what an attribute claims before it reads a byte of it.
#ifndef VEXIL_TOOL_IMAGE_EXR_INPUT_H
#define VEXIL_TOOL_IMAGE_EXR_INPUT_H

#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tool/image/InputFile.h"

namespace vexil::host {

// An OpenEXR input stream over an open file, read at its own position
// (pread) through a buffer, so that OpenEXR's reads of one byte at a time
// cost no system call each.
class DescriptorInput : public Imf::IStream {
public:
    explicit DescriptorInput(const InputFile& file);
    // Over a descriptor of a file of size bytes that messages call name.
    DescriptorInput(int fd, std::uint64_t size, const std::string& name);
    // OpenEXR's contract: n bytes or an exception; false once the last byte is read.
    bool read(char c[], int n) override;
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t position) override { position_ = position; }

private:
    // Refills the buffer from position_; an Iex exception at the file's end or on an error.
    void fill();

    int fd_;
    uint64_t size_;
    uint64_t position_ = 0;
    uint64_t bufferStart_ = 0;
    std::vector<char> buffer_;
    std::size_t buffered_ = 0;
};

// An OpenEXR file open for reading. A RuntimeError naming path when it is
// not a regular file that exists, or when an attribute of its header claims
// more than kMaxTextBytes or all of them more than kMaxAllTextBytes;
// OpenEXR's own exceptions pass to the caller, who words them.
class ExrInput {
public:
    explicit ExrInput(const std::string& path);
    Imf::InputFile& file() { return file_; }

private:
    InputFile input_;
    DescriptorInput stream_;
    Imf::InputFile file_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_EXR_INPUT_H
