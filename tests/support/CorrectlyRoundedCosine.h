// The cosine of a double correctly rounded to a double (MPFR), and how far an
// approximation lies from the exact value, for the portable cosine's checks.
#ifndef VEXIL_TESTS_SUPPORT_CORRECTLY_ROUNDED_COSINE_H
#define VEXIL_TESTS_SUPPORT_CORRECTLY_ROUNDED_COSINE_H

#include <mpfr.h>

namespace vexil::test {

// One per thread: MPFR numbers are not to be shared while in use.
class CorrectlyRoundedCosine {
public:
    CorrectlyRoundedCosine() {
        mpfr_init2(exact_, kBits);
        mpfr_init2(nearest_, 53);
        mpfr_init2(difference_, kBits);
    }
    ~CorrectlyRoundedCosine() {
        mpfr_clear(exact_);
        mpfr_clear(nearest_);
        mpfr_clear(difference_);
        // MPFR keeps the constants of its cosine (pi and the like) in caches of
        // each thread; they go with the last evaluator of a thread, which is
        // what LeakSanitizer asks of a thread that ends.
        mpfr_free_cache();
    }
    CorrectlyRoundedCosine(const CorrectlyRoundedCosine&) = delete;
    CorrectlyRoundedCosine& operator=(const CorrectlyRoundedCosine&) = delete;

    // Takes x: cos x to kBits bits, then rounded to nearest. MPFR rounds its
    // result correctly, so the kBits value is within 2^-kBits of cos x, relative;
    // where that cannot tell the double nearest cos x (mpfr_can_round, with
    // the rounding toward zero to one bit more standing for the rounding to
    // nearest, as MPFR's manual has it), cos x is rounded to 53 bits directly.
    void of(double x) {
        mpfr_set_d(exact_, x, MPFR_RNDN);
        mpfr_cos(exact_, exact_, MPFR_RNDN);
        if (mpfr_can_round(exact_, kBits - 1, MPFR_RNDN, MPFR_RNDZ, 54)) {
            nearestValue_ = mpfr_get_d(exact_, MPFR_RNDN);
        } else {
            mpfr_set_d(nearest_, x, MPFR_RNDN);
            mpfr_cos(nearest_, nearest_, MPFR_RNDN);
            nearestValue_ = mpfr_get_d(nearest_, MPFR_RNDN);
        }
    }

    // The double nearest cos x, ties to even, x the last one taken.
    double nearest() const { return nearestValue_; }

    // |hi + lo - cos x| (to 2^-kBits of cos x), rounded up.
    double distanceFrom(double hi, double lo) {
        mpfr_sub_d(difference_, exact_, hi, MPFR_RNDN);
        mpfr_sub_d(difference_, difference_, lo, MPFR_RNDN);
        mpfr_abs(difference_, difference_, MPFR_RNDN);
        return mpfr_get_d(difference_, MPFR_RNDU);
    }

    // cos x correctly rounded, in one call.
    double operator()(double x) {
        of(x);
        return nearest();
    }

private:
    static constexpr mpfr_prec_t kBits = 160;
    mpfr_t exact_;
    mpfr_t nearest_;
    mpfr_t difference_;
    double nearestValue_ = 0.0;
};

}  // namespace vexil::test

#endif  // VEXIL_TESTS_SUPPORT_CORRECTLY_ROUNDED_COSINE_H
