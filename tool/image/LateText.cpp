#include "tool/image/LateText.h"

#include <unistd.h>

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "tool/base/Errors.h"

namespace vexil::host {

namespace {

// The start of the file, read as far as it is asked for. Headers are small;
// a text record ahead of the pixels is at most some kilobytes.
class FileStart {
public:
    explicit FileStart(int fd) : fd_(fd) {}

    // The byte at offset, reading on where needed; a RuntimeError past the end.
    unsigned char at(std::size_t offset) {
        reach(offset + 1);
        return static_cast<unsigned char>(bytes_[offset]);
    }
    void reach(std::size_t end) {
        if (end > kLimit) throw RuntimeError("its header is larger than " + std::to_string(kLimit) + " bytes");
        while (bytes_.size() < end) {
            char block[65536];
            const ssize_t n = ::pread(fd_, block, sizeof block, static_cast<off_t>(bytes_.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw RuntimeError(std::string("cannot read it back: ") + std::strerror(errno));
            if (n == 0) throw RuntimeError("it ends within its header");
            bytes_.append(block, static_cast<std::size_t>(n));
        }
    }
    // The text from offset up to its terminating NUL, and the offset past it.
    std::string text(std::size_t& offset) {
        std::string out;
        for (unsigned char c; (c = at(offset++)) != 0;) out += static_cast<char>(c);
        return out;
    }
    std::uint32_t bigEndian32(std::size_t offset) {
        reach(offset + 4);
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 8) | at(offset + k);
        return v;
    }
    std::uint32_t littleEndian32(std::size_t offset) {
        reach(offset + 4);
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = (v << 8) | at(offset + k);
        return v;
    }
    const char* data(std::size_t offset) const { return bytes_.data() + offset; }
    void replace(std::size_t offset, const std::string& value) { bytes_.replace(offset, value.size(), value); }

private:
    static constexpr std::size_t kLimit = 64u << 20;
    int fd_;
    std::string bytes_;
};

void writeAt(int fd, const void* data, std::size_t size, std::size_t offset) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw RuntimeError(n < 0 ? std::strerror(errno) : "no room for more data");
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::size_t>(n);
    }
}

void checkLength(const std::string& key, std::size_t found, const std::string& value) {
    if (found != value.size())
        throw RuntimeError("its text " + key + " holds " + std::to_string(found) + " bytes, not the " +
                           std::to_string(value.size()) + " of its value");
}

}  // namespace

std::string latePlaceholder(std::size_t size) { return std::string(size, '-'); }

void fillExrText(int fd, const std::string& key, const std::string& value) {
    // The magic number and the version, then attributes (name, type name,
    // little-endian size, value) up to an empty name.
    FileStart file(fd);
    for (std::size_t offset = 8;;) {
        const std::string name = file.text(offset);
        if (name.empty()) throw RuntimeError("its header holds no text " + key);
        const std::string type = file.text(offset);
        const std::uint32_t size = file.littleEndian32(offset);
        offset += 4;
        if (name == key) {
            if (type != "string") throw RuntimeError("its attribute " + key + " is of type " + type);
            checkLength(key, size, value);
            writeAt(fd, value.data(), value.size(), offset);
            return;
        }
        offset += size;
    }
}

void fillPngText(int fd, const std::string& key, const std::string& value) {
    // The signature, then chunks (big-endian length, type, data, CRC of type
    // and data); the texts the tool writes stand ahead of the first IDAT.
    FileStart file(fd);
    for (std::size_t offset = 8;;) {
        const std::uint32_t length = file.bigEndian32(offset);
        file.reach(offset + 12 + length);
        const std::string type(file.data(offset + 4), 4);
        if (type == "IDAT" || type == "IEND") throw RuntimeError("it holds no text " + key + " ahead of its pixels");
        const std::size_t data = offset + 8, end = data + length;
        std::size_t at = data;
        if ((type == "tEXt" || type == "iTXt") && file.text(at) == key && at <= end) {
            if (type == "iTXt") {
                if (file.at(at) != 0) throw RuntimeError("its text " + key + " is compressed");
                at += 2;         // the compression flag and method
                file.text(at);   // the language
                file.text(at);   // the translated keyword
            }
            if (at > end) throw RuntimeError("its text chunk " + key + " is malformed");
            checkLength(key, end - at, value);
            file.replace(at, value);
            const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(file.data(offset + 4)),
                                    static_cast<uInt>(4 + length));
            const unsigned char crcBytes[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                               static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
            writeAt(fd, value.data(), value.size(), at);
            writeAt(fd, crcBytes, 4, end);
            return;
        }
        offset = end + 4;
    }
}

}  // namespace vexil::host
