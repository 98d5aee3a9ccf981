#include "tool/image/ExrInput.h"

#include <unistd.h>

#include <OpenEXR/IexBaseExc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/base/MessageText.h"

namespace vexil::host {

namespace {

constexpr std::size_t kBufferBytes = 64u << 10;

// The file's first bytes (little-endian) and the version word's flags.
constexpr std::uint32_t kMagic = 20000630;
constexpr std::uint32_t kLongNames = 0x400;
constexpr std::uint32_t kMultipart = 0x1000;

std::uint32_t littleEndian(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// Walks the attributes of every header, name, type and size, without reading
// a value, and refuses a size beyond the limits. A header that does not read
// so is left for OpenEXR to refuse in its own words.
void checkAttributeSizes(DescriptorInput& in, const std::string& path) {
    unsigned char word[4];
    const auto readWord = [&] {
        in.read(reinterpret_cast<char*>(word), 4);
        return littleEndian(word);
    };
    try {
        if (readWord() != kMagic) return;
        const std::uint32_t flags = readWord();
        const std::size_t longest = flags & kLongNames ? 255 : 31;
        const bool multipart = (flags & kMultipart) != 0;
        // A name (or type name) up to its NUL; false when it is longer than the format allows.
        const auto readName = [&](std::string& name) {
            name.clear();
            for (char c; in.read(&c, 1), c != '\0';) {
                if (name.size() == longest) return false;
                name += c;
            }
            return true;
        };
        std::uint64_t total = 0;
        bool headerEnded = false;
        for (std::string name, type;;) {
            if (!readName(name)) return;
            if (name.empty()) {
                // A multipart file ends its list of headers with an empty one.
                if (!multipart || headerEnded) break;
                headerEnded = true;
                continue;
            }
            headerEnded = false;
            if (!readName(type)) return;
            const std::uint32_t size = readWord();
            if (size > 0x7FFFFFFFu) return;
            if (size > kMaxTextBytes)
                throw RuntimeError("cannot read " + path + ": its attribute " + quotedText(name) + " claims " +
                                   std::to_string(size) + " bytes; the tool reads at most " +
                                   std::to_string(kMaxTextBytes) + " bytes of one");
            total += size;
            if (total > kMaxAllTextBytes)
                throw RuntimeError("cannot read " + path + ": its header claims more than " +
                                   std::to_string(kMaxAllTextBytes) + " bytes of attributes, the most the tool reads");
            in.seekg(in.tellg() + size);
        }
    } catch (const Iex::BaseExc&) {
        // Cut short: OpenEXR says so.
    }
    in.seekg(0);
}

DescriptorInput& checked(DescriptorInput& in, const std::string& path) {
    checkAttributeSizes(in, path);
    return in;
}

}  // namespace

DescriptorInput::DescriptorInput(const InputFile& file)
    : DescriptorInput(file.descriptor(), file.size(), file.path()) {}

DescriptorInput::DescriptorInput(int fd, std::uint64_t size, const std::string& name)
    : Imf::IStream(name.c_str()), fd_(fd), size_(size), buffer_(kBufferBytes) {}

void DescriptorInput::fill() {
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(position_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Iex::IoExc(std::strerror(errno));
        if (n == 0) throw Iex::InputExc("Unexpected end of file.");
        bufferStart_ = position_;
        buffered_ = static_cast<std::size_t>(n);
        return;
    }
}

bool DescriptorInput::read(char c[], int n) {
    std::size_t wanted = static_cast<std::size_t>(n);
    while (wanted > 0) {
        const bool buffered = position_ >= bufferStart_ && position_ < bufferStart_ + buffered_;
        if (!buffered && wanted >= buffer_.size()) {
            // A block of pixels: straight into the caller's memory.
            const ssize_t got = ::pread(fd_, c, wanted, static_cast<off_t>(position_));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw Iex::IoExc(std::strerror(errno));
            if (got == 0) throw Iex::InputExc("Unexpected end of file.");
            c += got;
            wanted -= static_cast<std::size_t>(got);
            position_ += static_cast<std::uint64_t>(got);
            continue;
        }
        if (position_ < bufferStart_ || position_ >= bufferStart_ + buffered_) fill();
        const std::size_t offset = static_cast<std::size_t>(position_ - bufferStart_);
        const std::size_t taken = std::min(wanted, buffered_ - offset);
        std::memcpy(c, buffer_.data() + offset, taken);
        c += taken;
        wanted -= taken;
        position_ += taken;
    }
    return position_ < size_;
}

ExrInput::ExrInput(const std::string& path) : input_(path), stream_(input_), file_(checked(stream_, path)) {}

}  // namespace vexil::host
