// An OpenEXR output stream that writes to an open file descriptor, so that a
// file with no name yet (or one that should not be reopened by name) can
// take an EXR image. For the files of tool/image alone, which alone include
// OpenEXR; others write through ExrRows.
#ifndef VEXIL_TOOL_IMAGE_DESCRIPTOR_STREAM_H
#define VEXIL_TOOL_IMAGE_DESCRIPTOR_STREAM_H

#include <OpenEXR/ImfIO.h>

#include <cstdint>
#include <string>

namespace vexil::host {

class DescriptorStream : public Imf::OStream {
public:
    // name is what OpenEXR's messages call the file.
    DescriptorStream(int fd, const std::string& name) : Imf::OStream(name.c_str()), fd_(fd) {}

    // An Iex::IoExc when the system refuses a write, and failed() stays true:
    // OpenEXR swallows the exceptions of the writes it makes while closing.
    void write(const char c[], int n) override;
    uint64_t tellp() override { return position_; }
    void seekp(uint64_t position) override { position_ = position; }

    // The reason of the first refused write, or empty.
    const std::string& failure() const { return failure_; }

private:
    int fd_;
    uint64_t position_ = 0;
    std::string failure_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_DESCRIPTOR_STREAM_H
