#include "tool/image/Transfer.h"

#include <bit>
#include <cmath>
#include <vector>

namespace vexil::host {

namespace {

// [0, 1], NaN as 0.
float clamped(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

constexpr std::uint32_t kOneBits = 0x3F800000u;  // 1.0f; positive floats order as their bits

// The codes of 0 < v < 1 by table. first[k] holds the bits of the first float
// whose code is k (k = 1 .. Levels); bucket[b] the code of the first float of
// bucket b, the floats sharing their bits above Shift. A bucket spans so few
// codes that a short scan from its first code finds any float's code.
template <unsigned Levels, unsigned Shift, typename Code>
class CodeTable {
public:
    template <typename Reference>
    explicit CodeTable(Reference reference) : first_(Levels + 2, kOneBits + 1), bucket_((kOneBits >> Shift) + 1) {
        // Each code's first float, by bisection over the ordered bits of [0, 1].
        for (unsigned k = 1; k <= Levels; ++k) {
            std::uint32_t lo = 0, hi = kOneBits;
            while (lo < hi) {
                const std::uint32_t mid = lo + (hi - lo) / 2;
                if (reference(std::bit_cast<float>(mid)) >= k)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            first_[k] = lo;
        }
        unsigned code = 0;
        for (std::uint32_t b = 0; b < bucket_.size(); ++b) {
            while (code < Levels && first_[code + 1] <= (b << Shift)) ++code;
            bucket_[b] = static_cast<Code>(code);
        }
    }

    Code operator()(float v) const {
        if (!(v > 0.0f)) return 0;  // NaN too
        if (v >= 1.0f) return static_cast<Code>(Levels);
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        unsigned code = bucket_[bits >> Shift];
        while (first_[code + 1] <= bits) ++code;
        return static_cast<Code>(code);
    }

private:
    std::vector<std::uint32_t> first_;  // first_[Levels + 1] stays past every float below 1
    std::vector<Code> bucket_;
};

}  // namespace

double srgbEncode(double linear) {
    // The breakpoint and the linear segment's slope are the standard's; the
    // two pieces meet there to within 1e-7 (the standard's own rounding).
    if (linear <= 0.0031308) return 12.92 * linear;
    return 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

std::uint8_t srgbCode8Reference(float value) {
    return static_cast<std::uint8_t>(std::lround(srgbEncode(clamped(value)) * 255.0));
}

std::uint16_t srgbCode16Reference(float value) {
    return static_cast<std::uint16_t>(std::lround(srgbEncode(clamped(value)) * 65535.0));
}

namespace {
// Built on first use: 8 bits in about a millisecond, 16 bits (2 MiB) in tens.
const CodeTable<255, 14, std::uint8_t>& table8() {
    static const CodeTable<255, 14, std::uint8_t> table(srgbCode8Reference);
    return table;
}
const CodeTable<65535, 10, std::uint16_t>& table16() {
    static const CodeTable<65535, 10, std::uint16_t> table(srgbCode16Reference);
    return table;
}
}  // namespace

std::uint8_t srgbCode8(float value) { return table8()(value); }
std::uint16_t srgbCode16(float value) { return table16()(value); }

void srgbCodes8(const float* in, std::size_t count, std::uint8_t* out) {
    const auto& table = table8();
    for (std::size_t i = 0; i < count; ++i) out[i] = table(in[i]);
}

void srgbCodes16(const float* in, std::size_t count, std::uint16_t* out) {
    const auto& table = table16();
    for (std::size_t i = 0; i < count; ++i) out[i] = table(in[i]);
}

// The float product, rounded half up like lround for these non-negative values.
std::uint8_t linearCode8(float value) {
    return static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(clamped(value) * 255.0f) + 0.5));
}
std::uint16_t linearCode16(float value) {
    return static_cast<std::uint16_t>(std::lround(static_cast<double>(clamped(value)) * 65535.0));
}

void pngSampleBytes(const float* in, std::size_t count, int depth, bool linear, std::uint8_t* out) {
    if (depth == 16) {
        const auto code = linear ? linearCode16 : srgbCode16;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint16_t v = code(in[i]);
            out[2 * i] = static_cast<std::uint8_t>(v >> 8);
            out[2 * i + 1] = static_cast<std::uint8_t>(v & 0xFF);
        }
    } else if (linear) {
        for (std::size_t i = 0; i < count; ++i) out[i] = linearCode8(in[i]);
    } else {
        srgbCodes8(in, count, out);
    }
}

}  // namespace vexil::host
