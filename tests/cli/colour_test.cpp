// Colour conversions through OpenColorIO (render --colorspace) and the
// colour metadata of every file: the test config's transforms against known
// values, converted files against the plain render converted here, each
// refusal with its status, the record and --like, --skip-existing, and the
// chromaticities, gAMA and cHRM that the files state.
#include <gtest/gtest.h>

#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/cli/PngSamples.h"
#include "tests/cli/Tool.h"
#include "tool/color/ColourConversion.h"
#include "tool/image/ImageFile.h"
#include "tool/image/Transfer.h"

namespace {

using vexil::host::ColourConversion;
using vexil::host::Image;
using vexil::host::readImage;
using vexil::test::Cli;
using vexil::test::Result;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

const std::string kConfig = VEXIL_OCIO_CONFIG;

// The config's matrix from linear Rec.709 to ACEScg, rows of three.
constexpr double kToAcescg[3][3] = {{0.6130974024, 0.3395231462, 0.0473794514},
                                    {0.0701937225, 0.9163538791, 0.0134523985},
                                    {0.0206155929, 0.1095697729, 0.8698146342}};

// A textured render (turbulence over several octaves) whose values cover
// codes dark and bright.
Args renderArgs(const std::string& output) {
    return {"render", "--size", "24x16", "--quiet", "--set", "turbulence=0.6", "--set", "fill color=0.9,0.4,0.05",
            "-o", output};
}

using vexil::test::operator+;

// $OCIO for one scope, restored after it (unset when it was).
class OcioEnvironment {
public:
    explicit OcioEnvironment(const char* value) {
        if (const char* was = std::getenv("OCIO")) before_ = was;
        if (value)
            ::setenv("OCIO", value, 1);
        else
            ::unsetenv("OCIO");
    }
    ~OcioEnvironment() {
        if (before_.empty())
            ::unsetenv("OCIO");
        else
            ::setenv("OCIO", before_.c_str(), 1);
    }

private:
    std::string before_;
};

// The config's transforms against known values, through the tool's own
// conversion: OpenColorIO evaluates in float, so each result is within a few
// float steps of the exact one (measured: at most 6e-8 off).
TEST(ColourConfig, TransformsGiveKnownValues) {
    const struct {
        const char* to;
        float in[3];
        double out[3];
    } cases[] = {
        {"ACEScg", {1.0f, 0.0f, 0.0f}, {0.6130974, 0.0701937, 0.0206156}},
        {"ACEScg", {0.0f, 1.0f, 0.0f}, {0.3395231, 0.9163539, 0.1095698}},
        {"ACEScg", {1.0f, 1.0f, 1.0f}, {1.0, 1.0, 1.0}},
        // The sRGB transfer: 1.055 v^(1/2.4) - 0.055 above the break.
        {"sRGB", {0.5f, 0.0031308f, 0.0f}, {0.735356983, 0.040449909, 0.0}},
        // Below the break OpenColorIO's curve is linear with the slope that
        // makes its two pieces meet, 12.9232102 below 0.0030399, where IEC
        // 61966-2-1 rounds the slope to 12.92 and the break to 0.0031308.
        {"sRGB", {1.0f, 0.18f, 0.001f}, {1.0, 0.461356138, 0.0129232108}},
        {"lin_rec709", {0.25f, -0.5f, 4.0f}, {0.25, -0.5, 4.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const ColourConversion conversion(kConfig, "", c.to);
        EXPECT_EQ(conversion.from(), "lin_rec709") << "scene_linear by default";
        EXPECT_EQ(conversion.displayReferred(), std::string(c.to) == "sRGB");
        Image image(1, 1);
        image.rgb = {c.in[0], c.in[1], c.in[2]};
        conversion.apply(image);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(image.rgb[k], c.out[k], 2e-7) << k;
    }
    const ColourConversion conversion(kConfig, "", "ACEScg");
    EXPECT_EQ(conversion.configName(), "vexil-tests");
    EXPECT_FALSE(conversion.cacheId().empty());
}

// The OpenEXR file of ACEScg is the config's matrix applied to the plain
// render's floats: within a float step or two of the product in double
// (measured: at most 2.3e-8 of the value).
TEST_F(Cli, AnExrConvertedToAcescgIsTheMatrixOnThePlainRender) {
    ASSERT_EQ(run(renderArgs(file("plain.exr"))).status, 0);
    const Result r = run(renderArgs(file("aces.exr")) + Args{"--colorspace", "ACEScg", "--ocio", kConfig});
    ASSERT_EQ(r.status, 0) << r.err;
    const Image plain = readImage(file("plain.exr")), aces = readImage(file("aces.exr"));
    ASSERT_EQ(plain.rgb.size(), aces.rgb.size());
    double worst = 0.0;
    for (std::size_t p = 0; p < plain.rgb.size(); p += 3)
        for (int row = 0; row < 3; ++row) {
            double want = 0.0;
            for (int k = 0; k < 3; ++k) want += kToAcescg[row][k] * plain.rgb[p + k];
            worst = std::max(worst, std::fabs(aces.rgb[p + row] - want) / std::max(1.0, std::fabs(want)));
        }
    EXPECT_LT(worst, 1e-7);
    EXPECT_NE(plain.rgb, aces.rgb) << "the conversion changed the values";
    // Converted in bands of rows on several threads, the same bytes as on one.
    std::string oneThread;
    for (const char* threads : {"1", "3", "0"}) {
        const std::string tall = file(std::string("tall-") + threads + ".exr");
        ASSERT_EQ(run({"render", "--size", "40x203", "--quiet", "--set", "turbulence=0.6", "--colorspace", "ACEScg",
                       "--ocio", kConfig, "--threads", threads, "-o", tall})
                      .status,
                  0);
        if (oneThread.empty()) oneThread = vexil::test::slurp(tall);
        EXPECT_EQ(vexil::test::slurp(tall), oneThread) << threads << " threads";
    }
}

// A PNG of the sRGB display space holds OpenColorIO's sRGB values as its
// codes: the tool's own sRGB encoding of the plain render within one code.
// Measured: the same codes at 8 and at 16 bits for this render. One code is
// allowed because the two curves part in the toe, between 0.00304 and
// 0.00313, by up to 0.6 of a 16-bit code (see TransformsGiveKnownValues),
// and OpenColorIO's float pow may round a code the other way elsewhere.
TEST_F(Cli, APngOfTheSrgbDisplayIsTheToolsOwnSrgbEncoding) {
    for (const char* depth : {"8", "16"}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(run(renderArgs(file("plain.png")) + Args{"--depth", depth}).status, 0);
        const Result r =
            run(renderArgs(file("srgb.png")) + Args{"--depth", depth, "--colorspace", "sRGB", "--ocio", kConfig});
        ASSERT_EQ(r.status, 0) << r.err;
        vexil::test::PngSamples plain, srgb;
        ASSERT_TRUE(vexil::test::readPngSamples(file("plain.png"), plain));
        ASSERT_TRUE(vexil::test::readPngSamples(file("srgb.png"), srgb));
        ASSERT_EQ(plain.samples.size(), srgb.samples.size());
        unsigned worst = 0;
        for (std::size_t k = 0; k < plain.samples.size(); ++k) {
            const unsigned a = plain.samples[k], b = srgb.samples[k];
            worst = std::max(worst, a > b ? a - b : b - a);
        }
        EXPECT_LE(worst, 1u);
        EXPECT_FALSE(srgb.hasSrgb || srgb.hasGamma || srgb.hasChromaticities)
            << "a display's codes name no transfer or primaries";
    }
}

TEST_F(Cli, EveryRefusedConversionSaysWhy) {
    const std::string broken = file("broken.ocio");
    std::ofstream(broken) << "ocio_profile_version: 2\ncolorspaces: [\n";
    // The test config with one more scene space, whose name holds the arrow
    // that the record puts between two names.
    const std::string arrowed = file("arrowed.ocio");
    {
        std::string config = vexil::test::slurp(kConfig);
        const std::size_t displays = config.find("\ndisplay_colorspaces:");
        ASSERT_NE(displays, std::string::npos);
        config.insert(displays, "\n  - !<ColorSpace>\n    name: \"lin -> arrowed\"\n    family: Scene-linear\n"
                                "    encoding: scene-linear\n");
        std::ofstream(arrowed) << config;
    }
    const struct {
        Args more;
        const char* ocio;  // $OCIO; nullptr: unset
        int status;
        const char* says;
    } cases[] = {
        {{"--colorspace", "ACEScg"}, nullptr, 2, "--colorspace needs an OpenColorIO config"},
        {{"--colorspace", "ACES", "--ocio", kConfig}, nullptr, 2, "--colorspace \"ACES\" is not a colour space"},
        {{"--colorspace", "ACEScg", "--from-space", "linear", "--ocio", kConfig}, nullptr, 2,
         "--from-space \"linear\" is not a colour space"},
        {{"--colorspace", "nope"}, VEXIL_OCIO_CONFIG, 2, "\"nope\" is not a colour space"},
        {{"--from-space", "lin_rec709"}, nullptr, 2, "--from-space goes with --colorspace"},
        {{"--colorspace", ""}, VEXIL_OCIO_CONFIG, 2, "--colorspace needs a name, not an empty text"},
        {{"--colorspace", "ACEScg", "--ocio", ""}, VEXIL_OCIO_CONFIG, 2, "--ocio needs a name, not an empty text"},
        {{"--ocio", kConfig}, nullptr, 2, "--ocio names the OpenColorIO config of a --colorspace"},
        {{"--colorspace", "ACEScg", "--ocio", "/nonexistent/config.ocio"}, nullptr, 1,
         "cannot load the OpenColorIO config /nonexistent/config.ocio"},
        {{"--colorspace", "ACEScg", "--ocio", broken}, nullptr, 1, "cannot load the OpenColorIO config"},
        {{"--colorspace", "ACEScg"}, "/nonexistent/config.ocio", 1, "cannot load the OpenColorIO config"},
        {{"--colorspace", "lin -> arrowed", "--ocio", arrowed}, nullptr, 2,
         "the colour space \"lin -> arrowed\" has \" -> \" in its name"},
        {{"--colorspace", "ACEScg", "--from-space", "lin -> arrowed", "--ocio", arrowed}, nullptr, 2,
         "has \" -> \" in its name"},
    };
    for (const auto& c : cases) {
        const OcioEnvironment environment(c.ocio);
        const Result r = run(renderArgs(file("out.exr")) + c.more);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos);
        EXPECT_FALSE(fs::exists(file("out.exr")));
    }
    const OcioEnvironment unset(nullptr);
    const struct {
        Args more;
        const char* says;
    } pngs[] = {
        {{"--colorspace", "ACEScg"}, "--colorspace \"ACEScg\" is scene-referred; a PNG holds a display's code values"},
        {{"--colorspace", "lin_rec709"}, "is scene-referred"},
        {{"--colorspace", "sRGB", "--linear"}, "--linear stores linear values"},
    };
    for (const auto& c : pngs) {
        const Result r = run(renderArgs(file("out.png")) + c.more + Args{"--ocio", kConfig});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(file("out.png")));
    }
}

TEST_F(Cli, TheConfigComesFromOcioWhenNoOptionNamesOne) {
    const OcioEnvironment environment(VEXIL_OCIO_CONFIG);
    ASSERT_EQ(run(renderArgs(file("option.exr")) + Args{"--colorspace", "ACEScg", "--ocio", kConfig}).status, 0);
    const Result r = run(renderArgs(file("environment.exr")) + Args{"--colorspace", "ACEScg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readImage(file("option.exr")).rgb, readImage(file("environment.exr")).rgb);
}

// The record names the conversion and the config by name and cache ID, not
// by path; --like converts again with the config of --ocio or $OCIO, and
// refuses without one or with another.
TEST_F(Cli, TheRecordNamesTheConversionAndLikeAppliesItAgain) {
    const OcioEnvironment unset(nullptr);
    for (const auto& [name, space] : {std::pair{"aces.exr", "ACEScg"}, std::pair{"srgb.png", "sRGB"}}) {
        SCOPED_TRACE(name);
        const std::string image = file(name), again = file(std::string("again-") + name);
        ASSERT_EQ(run(renderArgs(image) + Args{"--colorspace", space, "--ocio", kConfig}).status, 0);
        const Result info = run({"info", image});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find(std::string("colorspace  lin_rec709 -> ") + space + "\n"), std::string::npos)
            << info.out;
        EXPECT_NE(info.out.find("ocio config vexil-tests, cache ID "), std::string::npos) << info.out;
        EXPECT_EQ(info.out.find("config.ocio"), std::string::npos) << "no path of the host";
        EXPECT_EQ(vexil::test::slurp(image).find("tests/cli/ocio"), std::string::npos) << "no path in the file";
        const Result json = run({"info", "--json", image});
        EXPECT_NE(json.out.find(std::string("\"colorspace\": {\"conversion\": \"lin_rec709 -> ") + space +
                                "\", \"config\": \"vexil-tests\", \"cacheID\": "),
                  std::string::npos)
            << json.out;

        const Result without = run({"render", "--like", image, "--quiet", "-o", again});
        EXPECT_EQ(without.status, 1);
        EXPECT_NE(without.err.find("give that config with --ocio or $OCIO"), std::string::npos) << without.err;

        // Another config: the same spaces, another cache ID.
        const std::string other = file("other.ocio");
        std::string text = vexil::test::slurp(kConfig);
        text.replace(text.find("description: Linear"), 19, "description: Lineal");
        std::ofstream(other) << text;
        const Result otherConfig = run({"render", "--like", image, "--quiet", "-o", again, "--ocio", other});
        EXPECT_EQ(otherConfig.status, 1);
        EXPECT_NE(otherConfig.err.find("the cache ID of " + other + " is"), std::string::npos) << otherConfig.err;
        EXPECT_FALSE(fs::exists(again));

        const Result like = run({"render", "--like", image, "--quiet", "-o", again, "--ocio", kConfig});
        ASSERT_EQ(like.status, 0) << like.err;
        EXPECT_EQ(vexil::test::slurp(again), vexil::test::slurp(image)) << "the same file, byte for byte";
        {
            const OcioEnvironment environment(VEXIL_OCIO_CONFIG);
            fs::remove(again);
            ASSERT_EQ(run({"render", "--like", image, "--quiet", "-o", again}).status, 0);
            EXPECT_EQ(vexil::test::slurp(again), vexil::test::slurp(image));
        }
    }
    // A record whose conversion does not read, or that names a config without one, is refused.
    for (const auto& [from, to, says] :
         {std::tuple{"lin_rec709 -> ACEScg", "lin_rec709 => ACEScg", "is \"lin_rec709 => ACEScg\", not FROM -> TO"},
          std::tuple{"vexil:colorspace", "vexil:colorspacX", "it names an OpenColorIO config but no vexil:colorspace"}}) {
        const std::string edited = file("edited.exr");
        fs::copy_file(file("aces.exr"), edited, fs::copy_options::overwrite_existing);
        std::string bytes = vexil::test::slurp(edited);
        bytes.replace(bytes.find(from), std::string(from).size(), to);
        std::ofstream(edited, std::ios::binary) << bytes;
        const Result r = run({"info", edited});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    }
    const Result fromAlone = run({"render", "--like", file("aces.exr"), "--quiet", "-o", file("from.exr"),
                                  "--from-space", "ACEScg", "--ocio", kConfig});
    EXPECT_EQ(fromAlone.status, 2);
    EXPECT_NE(fromAlone.err.find("--from-space goes with --colorspace"), std::string::npos) << fromAlone.err;
    // The command line's --colorspace in place of the recorded one.
    const Result replaced = run({"render", "--like", file("aces.exr"), "--quiet", "-o", file("linear.exr"),
                                 "--colorspace", "lin_rec709", "--ocio", kConfig});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(run({"info", file("linear.exr")}).out.find("colorspace  lin_rec709 -> lin_rec709\n"), std::string::npos);
}

// Another conversion is another render: --skip-existing renders it again,
// and skips the same one.
TEST_F(Cli, SkipExistingTellsConversionsApart) {
    // Without --quiet: what --skip-existing did is its line.
    const auto renderArgs = [](const std::string& output) {
        Args args = ::renderArgs(output);
        args.erase(std::find(args.begin(), args.end(), "--quiet"));
        return args;
    };
    const std::string out = file("out.exr");
    const Args aces = {"--colorspace", "ACEScg", "--ocio", kConfig};
    ASSERT_EQ(run(renderArgs(out)).status, 0);
    Result r = run(renderArgs(out) + aces + Args{"--skip-existing"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("holds another render"), std::string::npos) << r.out;
    r = run(renderArgs(out) + aces + Args{"--skip-existing"});
    EXPECT_NE(r.out.find("holds this render already; skipped"), std::string::npos) << r.out;
    r = run(renderArgs(out) + Args{"--colorspace", "sRGB", "--ocio", kConfig, "--skip-existing"});
    EXPECT_NE(r.out.find("holds another render (colorspace=lin_rec709 -> ACEScg against colorspace=lin_rec709 -> sRGB)"),
              std::string::npos)
        << r.out;
    r = run(renderArgs(out) + Args{"--skip-existing"});
    EXPECT_NE(r.out.find("holds another render"), std::string::npos) << r.out;
    r = run(renderArgs(out) + Args{"--skip-existing"});
    EXPECT_NE(r.out.find("skipped"), std::string::npos) << r.out;

    const std::string png = file("out.png");
    const Args srgb = {"--colorspace", "sRGB", "--ocio", kConfig};
    ASSERT_EQ(run(renderArgs(png) + srgb).status, 0);
    r = run(renderArgs(png) + srgb + Args{"--skip-existing"});
    EXPECT_NE(r.out.find("skipped"), std::string::npos) << r.out;
}

// Tiles of a converted render stitch into an OpenEXR file of the same
// record that states no primaries either; a PNG of them is refused, since
// only the config knows whether their values are a display's.
TEST_F(Cli, ConvertedTilesStitchToOpenExrAlone) {
    const Args aces = {"--colorspace", "ACEScg", "--ocio", kConfig};
    ASSERT_EQ(run(renderArgs(file("whole.exr")) + aces).status, 0);
    for (const char* tile : {"0/2", "1/2"})
        ASSERT_EQ(run(renderArgs(file("t-{i}.exr")) + aces + Args{"--tile", tile}).status, 0);
    Result r = run({"stitch", "--quiet", file("t-000.exr"), file("t-001.exr"), "-o", file("stitched.exr")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readImage(file("stitched.exr")).rgb, readImage(file("whole.exr")).rgb);
    EXPECT_FALSE(Imf::hasChromaticities(Imf::InputFile(file("stitched.exr").c_str()).header()));
    EXPECT_NE(run({"info", file("stitched.exr")}).out.find("colorspace  lin_rec709 -> ACEScg\n"), std::string::npos);
    r = run({"stitch", "--quiet", file("t-000.exr"), file("t-001.exr"), "-o", file("stitched.png")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("converted \"lin_rec709 -> ACEScg\" by OpenColorIO; stitch them to .exr"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(file("stitched.png")));
}

// Rec.709 primaries and D65 white, as OpenEXR's chromaticities and a PNG's
// cHRM state them.
constexpr float kRec709[8] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f};
constexpr unsigned kRec709Chunk[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};

TEST_F(Cli, FilesStateTheirPrimariesAndTransfer) {
    const struct {
        const char* name;
        Args more;
        bool chromaticities;
        bool srgb;
        double gamma;  // 0: no gAMA
    } cases[] = {
        {"plain.exr", {}, true, false, 0.0},
        {"half.exr", {"-d", "half"}, true, false, 0.0},
        {"tile-{i}.exr", {"--tile", "1/2"}, true, false, 0.0},
        {"aces.exr", {"--colorspace", "ACEScg", "--ocio", kConfig}, false, false, 0.0},
        {"plain.png", {}, true, true, 0.45455},
        {"deep.png", {"--depth", "16"}, true, true, 0.45455},
        {"linear.png", {"--linear"}, true, false, 1.0},
        {"display.png", {"--colorspace", "sRGB", "--ocio", kConfig}, false, false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(renderArgs(file(c.name)) + c.more).status, 0);
        std::string name = c.name;
        if (const std::size_t at = name.find("{i}"); at != std::string::npos) name.replace(at, 3, "001");
        if (name.ends_with(".exr")) {
            const Imf::InputFile exr(file(name).c_str());
            ASSERT_EQ(Imf::hasChromaticities(exr.header()), c.chromaticities);
            if (!c.chromaticities) continue;
            const Imf::Chromaticities& w = Imf::chromaticities(exr.header());
            const float got[8] = {w.red.x, w.red.y, w.green.x, w.green.y, w.blue.x, w.blue.y, w.white.x, w.white.y};
            for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], kRec709[k]) << k;
        } else {
            vexil::test::PngSamples png;
            ASSERT_TRUE(vexil::test::readPngSamples(file(name), png));
            EXPECT_EQ(png.hasSrgb, c.srgb);
            EXPECT_EQ(png.hasGamma, c.gamma != 0.0);
            if (c.gamma != 0.0) {
                EXPECT_EQ(png.gamma, c.gamma);
            }
            ASSERT_EQ(png.hasChromaticities, c.chromaticities);
            for (int k = 0; c.chromaticities && k < 8; ++k) EXPECT_EQ(png.chromaticities[k], kRec709Chunk[k]) << k;
        }
    }
}

}  // namespace
