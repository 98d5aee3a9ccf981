// The portable cosine against MPFR: every argument correctly rounded, from
// every entry point, on samples of each kind the full run
// (scripts/portable_cosine_accuracy.sh) covers whole: float arguments of the
// noise's form and their neighbours, random doubles of the fractal sums'
// form, the doubles around pi/2 and pi, doubles of any magnitude, huge ones
// and those nearest multiples of pi/2; the fast and huge paths within their
// bounds wherever they are taken; the exact path correct at
// each of its precisions; and the tables the two paths take their constants
// from.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "noise/CosineTables.h"
#include "noise/ExactCosine.h"
#include "noise/PortableCosine.h"
#include "tests/support/CosineCheck.h"
#include "tests/support/CorrectlyRoundedCosine.h"

namespace {

using vexil::test::CosineTally;

void expectSound(const char* what, const CosineTally& t) {
    std::printf("%s: %" PRIu64 " arguments, %" PRIu64 " misrounded, %" PRIu64 " where the entry points differ, %" PRIu64
                " beyond their path's bound (at most %.3f of it); %.2e of them to the exact path\n",
                what, t.checked, t.misrounded, t.widthsDiffer, t.outOfBound, t.worstShareOfBound,
                static_cast<double>(t.exactPath) / static_cast<double>(t.checked));
    EXPECT_TRUE(t.sound()) << what << std::hexfloat << ", first at " << t.firstFault;
}

TEST(PortableCosine, EveryArgumentIsCorrectlyRounded) {
    using namespace vexil::test;
    // Every 2^11th float of (-1, 1), with its neighbours.
    constexpr std::uint64_t kFloatStride = 1u << 11;
    expectSound("floats", checkOverAllCores(3 * (kFloatsInForm / kFloatStride), [](std::uint64_t i) {
                    return floatArgument(3 * ((i / 3) * kFloatStride) + i % 3);
                }));
    expectSound("fractal sums' doubles", checkOverAllCores(1000000, fractalArgument));
    expectSound("around pi/2", checkOverAllCores(1u << 15, [](std::uint64_t i) { return nearCentre(0, i); }));
    expectSound("around pi", checkOverAllCores(1u << 15, [](std::uint64_t i) { return nearCentre(1, i); }));
    expectSound("doubles of any magnitude", checkOverAllCores(100000, anyDouble));
    expectSound("doubles in [3.5, 2^1024)", checkOverAllCores(100000, hugeDouble));
    expectSound("around the multiples of pi/2 nearest a double",
                checkOverAllCores(kAroundHalfPiMultiples, nearHalfPiMultiple));

    constexpr double kInf = std::numeric_limits<double>::infinity();
    const std::vector<double> special = {
        0.0, -0.0, 0x1p-1074, 0x1p-1022, 0x1p-28, 0x1.fffffffffffffp-28, 0x1p-27, 0x1.0000000000001p-27,
        vexil::Perlin::kHalfTurn, -vexil::Perlin::kHalfTurn, 0x1.bffffffffffffp+1, 3.5, 0x1.0000000000001p+2,
        2147483648.0 * vexil::Perlin::kHalfTurn, 0x1.6ac5b262ca1ffp+849 /* the double nearest a multiple of pi/2 */,
        1e22, 1e300,
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), kInf, -kInf,
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    expectSound("special values",
                checkOverAllCores(special.size(), [&](std::uint64_t i) { return special[i]; }));
}

// NaN and the infinities give the one quiet NaN, on every target.
TEST(PortableCosine, NaNIsTheSameEverywhere) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (double x : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::signaling_NaN(), kInf, -kInf}) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(vexil::portableCosine(x)), 0x7FF8000000000000ull) << x;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(vexil::exactCosine(x)), 0x7FF8000000000000ull) << x;
    }
}

// Each precision of the exact path on its own: decided and correctly rounded
// on the arguments that reach it and on huge ones, where its reduction is
// longest.
TEST(PortableCosine, ExactPathIsCorrectAtEachPrecision) {
    vexil::test::CorrectlyRoundedCosine correct;
    std::vector<double> xs;
    for (std::uint64_t k = 0; xs.size() < 200; ++k) {  // arguments the fast path leaves, spread over the floats
        const double x = vexil::test::floatArgument(k * 0x9E3779B1u % (3 * vexil::test::kFloatsInForm));
        double hi, lo, bound;
        bool decided;
        if (vexil::detail::portableCosineFast(x, &hi, &lo, &bound, &decided) && !decided) xs.push_back(x);
    }
    for (std::uint64_t i = 0; i < 1000; ++i) {
        xs.push_back(vexil::test::anyDouble(i));
        xs.push_back(vexil::test::nearHalfPiMultiple(i % vexil::test::kAroundHalfPiMultiples));
        xs.push_back(vexil::test::nearCentre(static_cast<int>(i % 2), i));
    }
    for (int level = 0; level < 3; ++level) {
        int faults = 0;
        for (double x : xs) {
            if (std::fabs(x) < 0x1p-27) continue;  // the exact path answers 1 before any precision
            bool decided = false;
            const double c = vexil::detail::exactCosineAtLevel(x, level, &decided);
            const double nearest = correct(x);
            if ((!decided || c != nearest) && faults++ < 5)
                ADD_FAILURE() << std::hexfloat << "level " << level << ", cos " << x << ": " << c
                              << (decided ? "" : " (not decided)") << ", correctly rounded " << nearest;
        }
        EXPECT_EQ(faults, 0) << "level " << level;
    }
}

// The constants, against MPFR's pi.
class Constants : public ::testing::Test {
protected:
    static constexpr mpfr_prec_t kBits = 2400;
    Constants() {
        mpfr_inits2(kBits, pi_, value_, other_, static_cast<mpfr_ptr>(nullptr));
        mpfr_const_pi(pi_, MPFR_RNDN);  // within 2^-2398 of pi
    }
    ~Constants() override { mpfr_clears(pi_, value_, other_, static_cast<mpfr_ptr>(nullptr)); }

    // The first `count` 32-bit words of value's fraction must be `words`.
    void expectWords(const std::uint32_t* words, int count, const char* what) {
        mpfr_frac(value_, value_, MPFR_RNDN);
        for (int w = 0; w < count; ++w) {
            mpfr_mul_2ui(value_, value_, 32, MPFR_RNDN);
            mpfr_floor(other_, value_);
            const auto digit = static_cast<std::uint32_t>(mpfr_get_ui(other_, MPFR_RNDN));
            ASSERT_EQ(words[w], digit) << what << " word " << w;
            mpfr_sub(value_, value_, other_, MPFR_RNDN);
        }
    }
    double log2Distance(double approximation, mpfr_srcptr exact) {
        mpfr_sub_d(other_, exact, approximation, MPFR_RNDN);
        if (mpfr_zero_p(other_)) return -10000.0;
        mpfr_abs(other_, other_, MPFR_RNDN);
        mpfr_log2(other_, other_, MPFR_RNDN);
        return mpfr_get_d(other_, MPFR_RNDN);
    }

    mpfr_t pi_, value_, other_;
};

TEST_F(Constants, TwoOverPiAndHalfPi) {
    mpfr_ui_div(value_, 2, pi_, MPFR_RNDN);
    expectWords(vexil::cosine_tables::kTwoOverPi, vexil::cosine_tables::kTwoOverPiWords, "2/pi");
    mpfr_div_2ui(value_, pi_, 1, MPFR_RNDN);
    expectWords(vexil::cosine_tables::kHalfPiFraction, vexil::cosine_tables::kHalfPiFractionWords, "pi/2");
}

TEST_F(Constants, PointsOfTheFastPath) {
    namespace t = vexil::cosine_tables;
    const auto bits = [](double v) {
        if (v == 0.0) return 0;
        auto m = std::bit_cast<std::uint64_t>(v) & ((std::uint64_t{1} << 52) - 1);
        m |= std::uint64_t{1} << 52;
        return 53 - std::countr_zero(m);
    };
    EXPECT_LE(bits(t::kStep1), 44);
    EXPECT_LE(bits(t::kStep2), 44);
    mpfr_t step, sine, cosine;
    mpfr_inits2(kBits, step, sine, cosine, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(step, t::kStep1, MPFR_RNDN);
    mpfr_add_d(step, step, t::kStep2, MPFR_RNDN);
    mpfr_add_d(step, step, t::kStep3, MPFR_RNDN);  // exact: the three are far apart
    mpfr_div_2ui(value_, pi_, 8, MPFR_RNDN);
    mpfr_sub(value_, value_, step, MPFR_RNDN);
    mpfr_abs(value_, value_, MPFR_RNDN);
    EXPECT_LT(mpfr_get_d(value_, MPFR_RNDU), 0x1p-148) << "pi/256";
    for (int n = 0; n < t::kPointCount; ++n) {
        const t::Point& p = t::kPoints[n];
        mpfr_mul_ui(value_, step, static_cast<unsigned long>(n), MPFR_RNDN);  // exact
        mpfr_sin_cos(sine, cosine, value_, MPFR_RNDN);
        EXPECT_LE(bits(p.sine), 26) << n;
        const double sineSize = std::fabs(mpfr_get_d(sine, MPFR_RNDN)), cosineSize = std::fabs(mpfr_get_d(cosine, MPFR_RNDN));
        mpfr_sub_d(sine, sine, p.sine, MPFR_RNDN);
        if (n == 0)
            EXPECT_EQ(p.sine + p.sineTail, 0.0);
        else
            EXPECT_LE(log2Distance(p.sineTail, sine), std::log2(sineSize) - 79) << n;
        mpfr_sub_d(cosine, cosine, p.cosine, MPFR_RNDN);
        if (n == 128) {  // the cosine is all in the tail, a double of its own
            EXPECT_EQ(p.cosine, 0.0);
            EXPECT_LT(cosineSize, 0x1p-140);
            EXPECT_LE(log2Distance(p.cosineTail, cosine), std::log2(cosineSize) - 53);
        } else {
            EXPECT_LE(log2Distance(p.cosineTail, cosine), std::log2(cosineSize) - 105) << n;
        }
    }
    mpfr_clears(step, sine, cosine, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace
