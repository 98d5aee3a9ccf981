/*
 * Computes XXH64 as a running hash, so an image's samples can arrive in pieces of any size. Input
 * is consumed in 32-byte stripes, each feeding eight bytes to each of four lanes; what doesn't
 * fill a stripe waits in pending_ for the next add(). value() folds the lanes, the total length
 * and the waiting bytes into a local hash and leaves the members untouched.
 */
#include "tool/image/PixelsDigest.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace vexil::host {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

// Little-endian words, as XXH64 reads its input on every machine.
std::uint64_t read64(const unsigned char* p) {
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
    }
    return v;
}
std::uint32_t read32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Unsigned arithmetic throughout: the products and sums wrap modulo 2^64, which the hash relies
// on.
std::uint64_t round(std::uint64_t lane, std::uint64_t input) {
    return std::rotl(lane + input * kPrime2, 31) * kPrime1;
}

std::uint64_t merge(std::uint64_t hash, std::uint64_t lane) {
    return (hash ^ round(0, lane)) * kPrime1 + kPrime4;
}

// Samples in the file's (little-endian) byte order, a block at a time.
template <class Sample>
void addLittleEndian(PixelsDigest& digest, const Sample* samples, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        digest.add(samples, count * sizeof(Sample));
    } else {
        // Holds whole samples only, 1024 floats or 2048 halves, so no sample straddles two blocks.
        unsigned char block[4096];
        constexpr std::size_t perBlock = sizeof block / sizeof(Sample);
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = count - done < perBlock ? count - done : perBlock;
            for (std::size_t k = 0; k < n; ++k) {
                std::uint32_t bits = 0;
                std::memcpy(&bits, samples + done + k, sizeof(Sample));
                for (std::size_t b = 0; b < sizeof(Sample); ++b)
                    block[k * sizeof(Sample) + b] = static_cast<unsigned char>(bits >> (8 * b));
            }
            digest.add(block, n * sizeof(Sample));
            done += n;
        }
    }
}

}  // namespace

// Reads count * 32 bytes, so the caller must hold that many; a count of 0 leaves the lanes as they
// were.
void PixelsDigest::stripes(const unsigned char* bytes, std::size_t count) {
    // The lanes in locals: the input bytes may alias the members, which
    // would otherwise be stored and loaded again for every stripe.
    std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
    for (; count > 0; --count, bytes += 32) {
        a = round(a, read64(bytes));
        b = round(b, read64(bytes + 8));
        c = round(c, read64(bytes + 16));
        d = round(d, read64(bytes + 24));
    }
    lanes_[0] = a;
    lanes_[1] = b;
    lanes_[2] = c;
    lanes_[3] = d;
}

void PixelsDigest::add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    total_ += size;
    if (pendingSize_ > 0) {
        // Tops up the waiting stripe first, to keep the bytes in order. With 20 bytes waiting and
        // 50 arriving, 12 complete that stripe, the remaining 38 give one more, and 6 are left
        // waiting.
        const std::size_t take = size < 32 - pendingSize_ ? size : 32 - pendingSize_;
        std::memcpy(pending_ + pendingSize_, bytes, take);
        pendingSize_ += take;
        bytes += take;
        size -= take;
        // Still short of a stripe: going on would reset pendingSize_ to 0 below and lose the
        // waiting bytes.
        if (pendingSize_ < 32) return;
        stripes(pending_, 1);
        pendingSize_ = 0;
    }
    stripes(bytes, size / 32);
    bytes += size / 32 * 32;
    size %= 32;
    // Nothing is waiting by now, so the remainder, at most 31 bytes, goes to the start of
    // pending_.
    std::memcpy(pending_, bytes, size);
    pendingSize_ = size;
}

void PixelsDigest::addFloats(const float* samples, std::size_t count) { addLittleEndian(*this, samples, count); }

void PixelsDigest::addHalfBits(const std::uint16_t* samples, std::size_t count) {
    addLittleEndian(*this, samples, count);
}

std::uint64_t PixelsDigest::value() const {
    std::uint64_t hash;
    // Tests the total, not pendingSize_: after exactly 32 bytes nothing is waiting, yet the lanes
    // hold data. Below 32 bytes no stripe has been mixed, so the lanes are left out.
    if (total_ >= 32) {
        hash = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) + std::rotl(lanes_[3], 18);
        for (const std::uint64_t lane : lanes_) hash = merge(hash, lane);
    } else {
        hash = kPrime5;  // the seed, 0, plus the fifth prime
    }
    hash += total_;
    const unsigned char* p = pending_;
    std::size_t left = pendingSize_;
    // The tail goes in by eights, then at most one four, then single bytes: 15 waiting bytes take
    // one step of 8, one of 4 and three of 1.
    for (; left >= 8; p += 8, left -= 8) hash = std::rotl(hash ^ round(0, read64(p)), 27) * kPrime1 + kPrime4;
    if (left >= 4) {
        hash = std::rotl(hash ^ (read32(p) * kPrime1), 23) * kPrime2 + kPrime3;
        p += 4;
        left -= 4;
    }
    for (; left > 0; ++p, --left) hash = std::rotl(hash ^ (*p * kPrime5), 11) * kPrime1;
    // Final mixing: the shifts carry high bits down and the multiplications carry low bits up, so
    // that late input bytes also affect the whole result.
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    hash ^= hash >> 32;
    return hash;
}

std::string PixelsDigest::text() const { return digestText(value()); }

std::string digestText(std::uint64_t value) {
    // Sixteen digits and the terminating null; %016 pads with leading zeros, so the length is
    // fixed.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, value);
    return hex;
}

}  // namespace vexil::host
