// The portable cosine against MPFR's correctly rounded cosine on 10^6
// arguments of the noise's form: at most one double away from it, and within
// one unit in the last place of the exact value. The arguments are
// t * 3.141596 for t = c - trunc(c): half from random floats t, half from
// random doubles c of the fractal sums' kind (a coordinate times a power of
// two times the frequency), and the doubles around the cosine's zero at pi/2
// and around pi, where the reduction has least to spare.
// scripts/portable_cosine_accuracy.sh runs the same check over every float
// and 10^8 such doubles.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "noise/Conversions.h"
#include "noise/Perlin.h"
#include "noise/PortableCosine.h"
#include "tests/support/CorrectlyRoundedCosine.h"

namespace {

double angleOf(double c) {
    return (c - static_cast<double>(vexil::truncateToInt32(c))) * vexil::Perlin::kHalfTurn;
}

std::vector<double> arguments() {
    std::vector<double> all;
    std::mt19937_64 random(0x5645584C434F53ull);
    std::uniform_int_distribution<std::uint32_t> floatBits(0, 0x3F7FFFFFu);
    std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
    std::uniform_int_distribution<int> octave(0, 15);
    for (int i = 0; i < 500000; ++i) {
        const float t = std::bit_cast<float>(floatBits(random) | (i % 2 == 0 ? 0u : 0x80000000u));
        all.push_back(static_cast<double>(t) * vexil::Perlin::kHalfTurn);
        all.push_back(angleOf(coordinate(random) * std::ldexp(static_cast<double>(0.15f), octave(random))));
    }
    for (double centre : {1.5707963267948966, 3.141592653589793}) {
        double below = centre, above = centre;
        for (int i = 0; i < 1000; ++i) {
            all.push_back(below = std::nextafter(below, 0.0));
            all.push_back(above = std::nextafter(above, 4.0));
        }
    }
    return all;
}

TEST(PortableCosine, WithinOneUlpOfTheCorrectlyRoundedCosine) {
    vexil::test::CorrectlyRoundedCosine correct;
    const std::vector<double> xs = arguments();
    std::vector<double> vector(xs.size());
    vexil::portableCosines(xs.data(), vector.data(), static_cast<int>(xs.size()));
    std::size_t rounded = 0, far = 0;
    double worst = 0.0, worstAt = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double ours = vexil::portableCosine(xs[i]);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(ours), std::bit_cast<std::uint64_t>(vector[i])) << std::hexfloat << xs[i];
        const double nearest = correct(xs[i]);
        if (ours == nearest) {
            ++rounded;
            continue;
        }
        if (vexil::test::doublesApart(ours, nearest) > 1 && far++ < 5)
            ADD_FAILURE() << std::hexfloat << "cos " << xs[i] << ": " << ours << ", correctly rounded " << nearest;
        const double ulps = correct.ulpsFromExact(xs[i], ours);
        if (ulps > worst) worst = ulps, worstAt = xs[i];
    }
    EXPECT_EQ(far, 0u);
    EXPECT_LE(worst, 1.0) << std::hexfloat << "at " << worstAt;
    RecordProperty("correctly_rounded", static_cast<int>(rounded));
    std::printf("%zu of %zu correctly rounded, the rest one double away; worst %.3f ulp at %a\n", rounded, xs.size(),
                worst, worstAt);
}

}  // namespace
