/*
 * Writes a PNG row by row onto a descriptor and can leave a digest of its stored samples among the
 * texts. Floats pass through write, which turns them into the file's codes and hands them to
 * writeStored; there each row goes to the digest, if one is wanted, and to the PngWriter, which
 * sends its bytes through DescriptorSink. The constructor puts out the header and the texts, so it
 * can only reserve room for the digest, and finish fills that in after the last row. Failures on
 * these paths carry the file's name.
 */
#include "tool/image/PngRows.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "tool/base/Errors.h"
#include "tool/image/LateText.h"
#include "tool/image/PixelsDigest.h"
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
            // A write may take only part of the run, so the loop moves on by what was taken: of
            // 1000 bytes with 600 accepted, the next call offers the last 400.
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
    State(int descriptor, const std::string& file, int w, const PngEncoding& e)
        : fd(descriptor), sink(descriptor), png(sink), name(file), width(w), encoding(e),
          row(static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(e.depth / 8)) {}
    int fd;
    DescriptorSink sink;
    // Must stay declared after sink, which it is constructed on: members are made in this order
    // and destroyed in reverse.
    PngWriter png;
    std::string name;
    int width;
    PngEncoding encoding;
    std::vector<std::uint8_t> row;
    std::string digestKey;
    PixelsDigest digest;

    [[noreturn]] void fail() const { throw RuntimeError("cannot write " + name + ": " + png.why()); }
    // The rows held for a batch of bands, or a band's deflate, that find no memory.
    [[noreturn]] void outOfMemory() const { throw RuntimeError("cannot write " + name + ": out of memory"); }
};

PngRows::PngRows(int fd, const std::string& name, int width, int height, const PngEncoding& encoding,
                 const Attributes& texts, const std::string& digestKey)
    : state_(std::make_unique<State>(fd, name, width, encoding)) {
    state_->digestKey = digestKey;
    Attributes placed = texts;
    // The room is as long as the text of a digest that has seen no rows yet.
    if (!digestKey.empty()) setAttribute(placed, digestKey, latePlaceholder(state_->digest.text().size()));
    if (!state_->png.begin(width, height, encoding, placed, PngTextChunks::International)) state_->fail();
}

PngRows::~PngRows() = default;

void PngRows::write(const float* rgb) {
    State& s = *state_;
    pngSampleBytes(rgb, static_cast<std::size_t>(s.width) * 3, s.encoding.depth, s.encoding.linear || s.encoding.displayCodes,
                   s.row.data());
    writeStored(s.row.data());
}

void PngRows::writeStored(const std::uint8_t* samples) {
    State& s = *state_;
    if (!s.digestKey.empty()) s.digest.add(samples, s.row.size());
    bool written = false;
    try {
        written = s.png.row(samples);
    } catch (const std::bad_alloc&) {
        s.outOfMemory();
    }
    if (!written) s.fail();
}

void PngRows::finish() {
    State& s = *state_;
    bool ended = false;
    try {
        ended = s.png.end();
    } catch (const std::bad_alloc&) {
        s.outOfMemory();
    }
    if (!ended) s.fail();
    // The text can be filled only now, since end() has put out the last rows and the digest has
    // seen them all.
    if (s.digestKey.empty()) return;
    try {
        fillPngText(s.fd, s.digestKey, s.digest.text());
    } catch (const RuntimeError& error) {
        throw RuntimeError("cannot write " + s.name + ": " + error.what());
    }
}

}  // namespace vexil::host
