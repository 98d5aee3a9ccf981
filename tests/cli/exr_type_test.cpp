// OpenEXR channel types: float by default, bit for bit the file of old;
// half with -d/--type half, each value what Imath's half makes of it; and
// half refused for a PNG.
#include <gtest/gtest.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <cmath>
#include <string>
#include <vector>

#include <Imath/half.h>

#include "tests/cli/Tool.h"
#include "tool/image/ImageFile.h"

namespace {

using vexil::host::Image;
using vexil::host::readImage;
namespace fs = std::filesystem;
using vexil::test::Cli;
using vexil::test::Result;
using vexil::test::slurp;

// The type of every channel of an EXR file, as its header says.
std::vector<Imf::PixelType> channelTypes(const std::string& path) {
    // Opening the file reads its header, which is all this needs; no pixels are decoded.
    Imf::InputFile file(path.c_str());
    std::vector<Imf::PixelType> types;
    for (auto it = file.header().channels().begin(); it != file.header().channels().end(); ++it)
        types.push_back(it.channel().type);
    return types;
}

// Renders one scene as default, as explicit float and as half, then uses the float file as the
// reference for judging every half sample.
TEST_F(Cli, HalfExrHoldsEachValueAsImathRoundsIt) {
    // Turbulence for many values; a blue of 1e-5, below half's smallest
    // normal (6.1e-5); a green of 70000, beyond half's largest finite value.
    const std::vector<std::string> render = {"render", "--size", "32", "--quiet", "--set", "turbulence=0.5",
                                             "--set", "line color=0.3,70000,0.00001"};
    // Each call copies the shared arguments and appends its own, so the renders differ only in
    // output name and type options.
    const auto renderTo = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args = render;
        args.insert(args.end(), {"-o", file(name)});
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    };
    ASSERT_EQ(renderTo("float.exr", {}).status, 0);
    ASSERT_EQ(renderTo("typed-float.exr", {"--type", "float"}).status, 0);
    ASSERT_EQ(renderTo("half.exr", {"-d", "half"}).status, 0);
    EXPECT_EQ(slurp(file("typed-float.exr")), slurp(file("float.exr"))) << "--type float is the default";
    // Comparing whole vectors checks the channel count as well as the type: exactly three, all
    // FLOAT.
    EXPECT_EQ(channelTypes(file("float.exr")), std::vector<Imf::PixelType>(3, Imf::FLOAT));
    EXPECT_EQ(channelTypes(file("half.exr")), std::vector<Imf::PixelType>(3, Imf::HALF));

    const Image exact = readImage(file("float.exr")), half = readImage(file("half.exr"));
    // The loop below indexes both images with one counter, so unequal sizes must stop the test
    // here.
    ASSERT_EQ(half.rgb.size(), exact.rgb.size());
    int subnormal = 0, overflowed = 0;
    for (std::size_t i = 0; i < exact.rgb.size(); ++i) {
        const float v = exact.rgb[i], h = half.rgb[i];
        // Equality also holds for overflowed samples, since infinity equals infinity. The bounds
        // below then check the rounding without relying on Imath's conversion.
        ASSERT_EQ(h, static_cast<float>(Imath::half(v))) << "sample " << i << " of " << v;
        // Within half precision: half an ulp of 2^-10 relative, or of 2^-24
        // among the subnormals.
        if (std::fabs(v) > HALF_MAX) {
            EXPECT_TRUE(std::isinf(h)) << v;
            ++overflowed;
        } else if (std::fabs(v) < HALF_NRM_MIN) {
            // For example, 1e-5 is 167.77 steps of 2^-24 and is stored as 168 steps, an error of
            // about 1.4e-8, under the 2^-25 (about 3.0e-8) allowed.
            EXPECT_LE(std::fabs(h - v), std::ldexp(1.0f, -25)) << v;
            // Zero lands in this branch too but is exact in half, so it must not count as a
            // subnormal.
            subnormal += v != 0;
        } else {
            // For example, halves near 0.3 lie 2^-12 apart, so rounding errs by at most 0.000122,
            // within the 0.000146 this allows.
            EXPECT_LE(std::fabs(h - v), std::fabs(v) * std::ldexp(1.0f, -11)) << v;
        }
    }
    // Without these counts, a scene that lost its extreme values would skip two branches and still
    // pass.
    EXPECT_GT(subnormal, 0) << "the fixture reaches half's subnormals";
    EXPECT_GT(overflowed, 0) << "and beyond its range";

    EXPECT_LT(fs::file_size(file("half.exr")), fs::file_size(file("float.exr")));
    const Result sweep = run({"sweep", "--size", "8", "--set", "line-width=0.1,0.3", "-o", file("sheet.exr"),
                              "--type", "half", "--quiet"});
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    EXPECT_EQ(channelTypes(file("sheet.exr")), std::vector<Imf::PixelType>(3, Imf::HALF));
}

TEST_F(Cli, HalfIsRefusedForAPngAndAnUnknownTypeEverywhere) {
    // The first two messages stop after the semicolon, leaving the advice that follows free to
    // change; the last two end in a newline and so fix the whole line.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"render", "--size", "4", "--type", "half", "-o", file("a.png")},
         "vexil: --type half applies to OpenEXR output; " },
        {{"sweep", "--size", "4", "--set", "line-width=0.1,0.2", "-d", "half", "-o", file("s.png")},
         "vexil: --type half applies to OpenEXR output; "},
        {{"render", "--size", "4", "--type", "double", "-o", file("a.exr")},
         "vexil: invalid --type double; expected float or half\n"},
        {{"render", "--size", "4", "--type", "Half", "-o", file("a.exr")},
         "vexil: invalid --type Half; expected float or half\n"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.front() << ": " << r.err;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_TRUE(vexil::test::hasLines(r.err, 1)) << r.err;
    }
    // Checked once after the loop, so a file left by any of the four commands fails it.
    EXPECT_TRUE(leftovers().empty()) << "no output file";
}

}  // namespace
