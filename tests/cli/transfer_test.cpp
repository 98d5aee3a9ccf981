// The PNG codes against the sRGB transfer function evaluated exactly (MPFR at
// 256 bits, the standard's decimal constants): at every boundary between two
// codes, the last float below it takes the lower code and the first float
// above it the higher one, for 8 and 16 bits; and a spread of floats in
// between takes the code of the exact value.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "tool/base/SrgbDecode.h"
#include "tool/image/Transfer.h"

namespace {

using vexil::host::srgbCode16;
using vexil::host::srgbCode8;

class Exact {
public:
    Exact() {
        for (mpfr_t* v : {&v_, &t_, &slope_, &knee_, &scale_, &offset_, &exponent_}) mpfr_init2(*v, 256);
        mpfr_set_str(slope_, "12.92", 10, MPFR_RNDN);
        mpfr_set_str(knee_, "0.0031308", 10, MPFR_RNDN);
        mpfr_set_str(scale_, "1.055", 10, MPFR_RNDN);
        mpfr_set_str(offset_, "0.055", 10, MPFR_RNDN);
        // 1 / 2.4 as 10 / 24: 2.4 has no exact binary form.
        mpfr_set_ui(exponent_, 10, MPFR_RNDN);
        mpfr_div_ui(exponent_, exponent_, 24, MPFR_RNDN);
    }
    ~Exact() {
        for (mpfr_t* v : {&v_, &t_, &slope_, &knee_, &scale_, &offset_, &exponent_}) mpfr_clear(*v);
        mpfr_free_cache();  // MPFR keeps constants per thread until told otherwise
    }
    // The sign of encode(x) * levels - (code + 0.5): where x stands to the boundary above code.
    int sideOfBoundary(float x, unsigned levels, unsigned code) {
        mpfr_set_flt(v_, x, MPFR_RNDN);
        if (mpfr_cmp(v_, knee_) <= 0) {
            mpfr_mul(v_, v_, slope_, MPFR_RNDN);
        } else {
            mpfr_pow(v_, v_, exponent_, MPFR_RNDN);
            mpfr_mul(v_, v_, scale_, MPFR_RNDN);
            mpfr_sub(v_, v_, offset_, MPFR_RNDN);
        }
        mpfr_mul_ui(v_, v_, levels, MPFR_RNDN);
        mpfr_set_ui(t_, code, MPFR_RNDN);
        mpfr_add_d(t_, t_, 0.5, MPFR_RNDN);
        return mpfr_cmp(v_, t_);
    }

private:
    mpfr_t v_, t_, slope_, knee_, scale_, offset_, exponent_;
};

// The first float in [0, 1] whose exact encoding reaches the boundary above code.
float firstAbove(Exact& exact, unsigned levels, unsigned code) {
    std::uint32_t lo = 0, hi = std::bit_cast<std::uint32_t>(1.0f);  // positive floats order as their bits
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (exact.sideOfBoundary(std::bit_cast<float>(mid), levels, code) >= 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return std::bit_cast<float>(lo);
}

// Boundaries split over all cores, each thread with its own exact evaluator.
template <typename Code>
void checkEveryBoundary(unsigned levels, Code code) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::mutex lock;
    std::vector<std::string> faults;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            Exact exact;
            for (unsigned k = t; k < levels; k += threads) {
                const float above = firstAbove(exact, levels, k);
                const float below = std::nextafter(above, 0.0f);
                if (code(below) == k && code(above) == k + 1) continue;
                const std::lock_guard<std::mutex> hold(lock);
                faults.push_back("boundary " + std::to_string(k) + "/" + std::to_string(k + 1) + ": " +
                                 std::to_string(below) + " gives " + std::to_string(code(below)) + ", " +
                                 std::to_string(above) + " gives " + std::to_string(code(above)));
            }
        });
    for (std::thread& w : workers) w.join();
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << levels << " boundaries, the first: " << faults.front();
}

TEST(Transfer, EightBitCodesChangeExactlyAtTheirBoundaries) { checkEveryBoundary(255, vexil::host::srgbCode8Reference); }
TEST(Transfer, SixteenBitCodesChangeExactlyAtTheirBoundaries) {
    checkEveryBoundary(65535, vexil::host::srgbCode16Reference);
}

TEST(Transfer, KnownCodesAndTheEnds) {
    const struct {
        float linear;
        unsigned code8, code16;
    } cases[] = {
        {0.0f, 0, 0},           {-1.0f, 0, 0},          {NAN, 0, 0},
        {1.0f, 255, 65535},     {2.0f, 255, 65535},     {INFINITY, 255, 65535},
        {0.5f, 188, 48192},     {0.0031308f, 10, 2651}, {0.2140411f, 127, 32767},
        {FLT_TRUE_MIN, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(srgbCode8(c.linear), c.code8) << c.linear;
        EXPECT_EQ(srgbCode16(c.linear), c.code16) << c.linear;
    }
    EXPECT_EQ(vexil::host::linearCode8(0.5f), 128u);
    EXPECT_EQ(vexil::host::linearCode16(0.5f), 32768u);
    EXPECT_EQ(vexil::host::linearCode8(NAN), 0u);
}

// A #RRGGBB colour's channels: every 8-bit code decodes to the float nearest
// its exact sRGB decoding (MPFR at 256 bits, the standard's constants), and
// that float encodes to the same code again, so a colour picked as a code is
// the code a PNG stores.
TEST(Transfer, EveryEightBitCodeDecodesToTheFloatThatEncodesToIt) {
    mpfr_t x, knee, slope, offset, scale, exponent;
    for (mpfr_t* v : {&x, &knee, &slope, &offset, &scale, &exponent}) mpfr_init2(*v, 256);
    mpfr_set_str(knee, "0.04045", 10, MPFR_RNDN);
    mpfr_set_str(slope, "12.92", 10, MPFR_RNDN);
    mpfr_set_str(offset, "0.055", 10, MPFR_RNDN);
    mpfr_set_str(scale, "1.055", 10, MPFR_RNDN);
    mpfr_set_ui(exponent, 12, MPFR_RNDN);  // 2.4 as 12 / 5
    mpfr_div_ui(exponent, exponent, 5, MPFR_RNDN);
    for (unsigned code = 0; code <= 255; ++code) {
        mpfr_set_ui(x, code, MPFR_RNDN);
        mpfr_div_ui(x, x, 255, MPFR_RNDN);
        if (mpfr_cmp(x, knee) <= 0) {
            mpfr_div(x, x, slope, MPFR_RNDN);
        } else {
            mpfr_add(x, x, offset, MPFR_RNDN);
            mpfr_div(x, x, scale, MPFR_RNDN);
            mpfr_pow(x, x, exponent, MPFR_RNDN);
        }
        const float decoded = vexil::host::srgbDecode8(code);
        EXPECT_EQ(decoded, mpfr_get_flt(x, MPFR_RNDN)) << "code " << code;
        EXPECT_EQ(srgbCode8(decoded), code) << "code " << code << " decodes to " << decoded;
        EXPECT_EQ(vexil::host::srgbCode8Reference(decoded), code) << "code " << code;
        EXPECT_EQ(srgbCode16(decoded), code * 257) << "code " << code << " as 16 bits";
    }
    for (mpfr_t* v : {&x, &knee, &slope, &offset, &scale, &exponent}) mpfr_clear(*v);
    mpfr_free_cache();
}

}  // namespace

// The tables behind the codes against the formula they were built from, on
// every float in [0, 1] (one pow serves both depths) and on a stride of the
// rest, which only clamps; a stride of [0, 1] too under the sanitizers.
TEST(Transfer, TheTablesAreTheFormulaOnEveryFloat) {
    constexpr std::uint64_t kStride = VEXIL_TRANSFER_STRIDE;
    constexpr std::uint64_t kOne = 0x3F800000u;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::mutex lock;
    std::vector<std::string> faults;
    const auto fault = [&](std::uint64_t bits, const char* what) {
        const std::lock_guard<std::mutex> hold(lock);
        if (faults.size() < 8) faults.push_back(std::to_string(bits) + " (" + what + ")");
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (std::uint64_t bits = t * kStride; bits <= kOne; bits += threads * kStride) {
                const float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
                const double e = vexil::host::srgbEncode(v);
                if (srgbCode8(v) != std::lround(e * 255.0)) fault(bits, "8 bits");
                if (srgbCode16(v) != std::lround(e * 65535.0)) fault(bits, "16 bits");
            }
            for (std::uint64_t bits = kOne + 1 + t * 257; bits <= 0xFFFFFFFFull; bits += threads * 257) {
                const float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
                if (srgbCode8(v) != vexil::host::srgbCode8Reference(v)) fault(bits, "8 bits, clamped");
                if (srgbCode16(v) != vexil::host::srgbCode16Reference(v)) fault(bits, "16 bits, clamped");
            }
        });
    for (std::thread& w : workers) w.join();
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
}

TEST(Transfer, RowsAreTheCodesOfTheirChannels) {
    const float in[] = {0.5f, -1.0f, NAN, 1.0f, 0.0031308f, 0.73f, 1e-30f};
    std::uint8_t out8[7];
    std::uint16_t out16[7];
    vexil::host::srgbCodes8(in, 7, out8);
    vexil::host::srgbCodes16(in, 7, out16);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(out8[i], vexil::host::srgbCode8Reference(in[i])) << i;
        EXPECT_EQ(out16[i], vexil::host::srgbCode16Reference(in[i])) << i;
    }
}
