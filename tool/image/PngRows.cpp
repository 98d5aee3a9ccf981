#include "tool/image/PngRows.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tool/base/Errors.h"
#include "tool/image/PngCodec.h"
#include "tool/image/Transfer.h"

namespace vexil::host {

namespace {

// All of each run of bytes onto the descriptor, or the system's reason.
class DescriptorSink : public PngSink {
public:
    explicit DescriptorSink(int fd) : fd_(fd) {}
    const char* put(const std::uint8_t* data, std::size_t size) override {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? std::strerror(errno) : "no room for more data";
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return nullptr;
    }

private:
    int fd_;
};

}  // namespace

struct PngRows::State {
    State(int fd, const std::string& file, int w, const PngEncoding& e)
        : sink(fd), png(sink), name(file), width(w), encoding(e),
          row(static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(e.depth / 8)) {}
    DescriptorSink sink;
    PngWriter png;
    std::string name;
    int width;
    PngEncoding encoding;
    std::vector<std::uint8_t> row;

    [[noreturn]] void fail() const { throw RuntimeError("cannot write " + name + ": " + png.why()); }
};

PngRows::PngRows(int fd, const std::string& name, int width, int height, const PngEncoding& encoding,
                 const Attributes& texts)
    : state_(std::make_unique<State>(fd, name, width, encoding)) {
    if (!state_->png.begin(width, height, encoding, texts, PngTextChunks::International)) state_->fail();
}

PngRows::~PngRows() = default;

void PngRows::write(const float* rgb) {
    State& s = *state_;
    pngSampleBytes(rgb, static_cast<std::size_t>(s.width) * 3, s.encoding.depth, s.encoding.linear, s.row.data());
    if (!s.png.row(s.row.data())) s.fail();
}

void PngRows::finish() {
    if (!state_->png.end()) state_->fail();
}

}  // namespace vexil::host
