// The digest of an image's pixels as a file stores them, which the file's
// record carries beside the digest of its settings: a finished farm task is
// taken for done, and a tile is stitched, only when its pixels still decode
// to it, so a file cut short, damaged on disk or holding other pixels under
// a right header is found.
//
// It is XXH64 (seed 0, as its authors define it) of the samples in row
// order from the top, each pixel's R, G, B, each sample as the file stores it
// before compression: a PNG's 8-bit codes, or its 16-bit codes big-endian;
// an OpenEXR file's 32-bit floats or 16-bit halves, little-endian. Written as
// 16 lowercase hex digits. The same bytes give the same digest however they
// are split into calls of add().
#ifndef VEXIL_TOOL_IMAGE_PIXELS_DIGEST_H
#define VEXIL_TOOL_IMAGE_PIXELS_DIGEST_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexil::host {

class PixelsDigest {
public:
    // The next stored bytes.
    void add(const void* bytes, std::size_t size);
    // The next samples of an OpenEXR file, as floats or as the bits of halves,
    // in the byte order the file stores them whatever this machine's.
    void addFloats(const float* samples, std::size_t count);
    void addHalfBits(const std::uint16_t* samples, std::size_t count);

    // The digest of everything added so far; more may be added after.
    std::uint64_t value() const;
    std::string text() const;

private:
    void stripes(const unsigned char* bytes, std::size_t count);

    std::uint64_t lanes_[4] = {0x9E3779B185EBCA87ull + 0xC2B2AE3D27D4EB4Full, 0xC2B2AE3D27D4EB4Full, 0,
                               0 - 0x9E3779B185EBCA87ull};
    unsigned char pending_[32] = {};
    std::size_t pendingSize_ = 0;
    std::uint64_t total_ = 0;
};

// The text of a digest: 16 lowercase hex digits.
std::string digestText(std::uint64_t value);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_PIXELS_DIGEST_H
