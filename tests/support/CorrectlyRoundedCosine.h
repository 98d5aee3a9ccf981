// The cosine of a double correctly rounded to a double (MPFR), and how far a
// result lies from it, for the portable cosine's accuracy checks.
#ifndef VEXIL_TESTS_SUPPORT_CORRECTLY_ROUNDED_COSINE_H
#define VEXIL_TESTS_SUPPORT_CORRECTLY_ROUNDED_COSINE_H

#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace vexil::test {

// One per thread: MPFR numbers are not to be shared while in use.
class CorrectlyRoundedCosine {
public:
    CorrectlyRoundedCosine() {
        mpfr_init2(value_, 53);
        mpfr_init2(exact_, 160);
    }
    ~CorrectlyRoundedCosine() {
        mpfr_clear(value_);
        mpfr_clear(exact_);
    }
    CorrectlyRoundedCosine(const CorrectlyRoundedCosine&) = delete;
    CorrectlyRoundedCosine& operator=(const CorrectlyRoundedCosine&) = delete;

    // cos x rounded to nearest (MPFR rounds correctly in every case).
    double operator()(double x) {
        mpfr_set_d(value_, x, MPFR_RNDN);
        mpfr_cos(value_, value_, MPFR_RNDN);
        return mpfr_get_d(value_, MPFR_RNDN);
    }

    // |result - cos x| in units of the last place of cos x (the spacing of the
    // doubles at the exact value's magnitude), from 160 bits of cos x.
    double ulpsFromExact(double x, double result) {
        mpfr_set_d(exact_, x, MPFR_RNDN);
        mpfr_cos(exact_, exact_, MPFR_RNDN);
        const double nearest = mpfr_get_d(exact_, MPFR_RNDN);
        mpfr_sub_d(exact_, exact_, result, MPFR_RNDN);
        const int exponent = std::ilogb(nearest);  // spacing 2^(exponent - 52) for normal values
        mpfr_mul_2si(exact_, exact_, 52 - exponent, MPFR_RNDN);
        return std::fabs(mpfr_get_d(exact_, MPFR_RNDN));
    }

private:
    mpfr_t value_;
    mpfr_t exact_;
};

// How many doubles apart two finite doubles are (0 for equal, 1 for neighbours).
inline std::uint64_t doublesApart(double a, double b) {
    const auto key = [](double v) {
        const auto bits = std::bit_cast<std::int64_t>(v);
        return bits < 0 ? INT64_MIN - bits : bits;  // monotonic in v, -0 and +0 together
    };
    const std::int64_t ka = key(a), kb = key(b);
    return ka > kb ? static_cast<std::uint64_t>(ka) - static_cast<std::uint64_t>(kb)
                   : static_cast<std::uint64_t>(kb) - static_cast<std::uint64_t>(ka);
}

}  // namespace vexil::test

#endif  // VEXIL_TESTS_SUPPORT_CORRECTLY_ROUNDED_COSINE_H
