// vexil compare as a pipeline sees it: the exit status of every verdict, the
// statistics of the report in text and in JSON (read back by a strict
// parser), and the difference image.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>

#include "tests/cli/PngSamples.h"
#include "tests/cli/Tool.h"
#include "tool/image/ImageFile.h"
#include "tool/image/Transfer.h"

namespace {

using vexil::host::Image;
using vexil::host::ImageFormat;
namespace fs = std::filesystem;
using vexil::test::Cli;
using vexil::test::Result;
using vexil::test::slurp;

// Writes image as the tool's own encoder would.
void writeImage(const std::string& path, const Image& image, ImageFormat format = ImageFormat::Exr) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before a test starts the tool on it. Binary mode keeps the encoded bytes as they are.
    std::ofstream(path, std::ios::binary) << vexil::host::encodeImage(image, format);
}

// Fills red, green and blue alike, which makes the image grey. Tests then change single channels
// through at(x, y)[c], with c 0 for red, 1 for green and 2 for blue.
Image uniform(int width, int height, float value) {
    Image image(width, height);
    std::fill(image.rgb.begin(), image.rgb.end(), value);
    return image;
}

// The pair the verdicts are drawn from: 16 grey pixels, two of them changed,
// by 0.25 (pixel 0, green) and by about 0.01 (pixel 1, red): 12.5% of the
// pixels, and 6.25% beyond 0.1.
constexpr float kChangedRed = 0.51f;
// 0.51 has no exact float, so the difference is taken from the stored float widened to double:
// about 0.00999999, not 0.01. The text report's red maximum shows that same value.
const double kSmallDifference = static_cast<double>(kChangedRed) - 0.5;

// Gives each test a fresh a.exr, uniformly 0.5, and b.exr, the same but for two pixels. Tests that
// need other pixels write further files beside these. json() turns a report into a flat map from
// path to value, and number() reads one entry of it.
class Compare : public Cli {
protected:
    // The base fixture is set up first, before file() is asked for any path.
    void SetUp() override {
        Cli::SetUp();
        Image b = uniform(4, 4, 0.5f);
        // 0.5, 0.75 and their difference 0.25 are exact in binary, so a threshold of 0.25 lies
        // exactly on the largest difference and tests the boundary itself.
        b.at(0, 0)[1] = 0.75f;
        b.at(1, 0)[0] = kChangedRed;
        writeImage(file("a.exr"), uniform(4, 4, 0.5f));
        writeImage(file("b.exr"), b);
    }

    // The leaves of compare's JSON object, checked by the parser on the way.
    std::map<std::string, std::string> json(const Result& r) const {
        // The report passes through two files whose names are the same on each call, so a later
        // call overwrites them. The map is returned by value and stays valid after that.
        const std::string in = file("report.json"), out = file("leaves.txt");
        std::ofstream(in) << r.out;
        const std::string command = vexil::test::quote(VEXIL_PYTHON) + " " + vexil::test::quote(VEXIL_FLATTEN_JSON) +
                                    " < " + vexil::test::quote(in) + " > " + vexil::test::quote(out);
        // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
        // value. After a failure the leaves are still read, and a key that is absent then fails
        // where the test looks it up.
        EXPECT_EQ(std::system(command.c_str()), 0) << "not one strict JSON object:\n" << r.out;
        std::map<std::string, std::string> leaves;
        std::istringstream lines(slurp(out));
        // Each line is path=value, split at its first '=', so a value may hold further ones.
        // Values keep their JSON spelling: a string still has its quotes, as in "pass", and null
        // is the bare word.
        for (std::string line; std::getline(lines, line);)
            leaves[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        return leaves;
    }
};

// Looks up a leaf that must be a bare JSON number. A quoted value such as "inf" makes std::stod
// throw, so tests compare those leaves as text.
double number(const std::map<std::string, std::string>& leaves, const std::string& path) {
    const auto it = leaves.find(path);
    if (it == leaves.end()) {
        ADD_FAILURE() << path << " is missing";
        // NaN equals nothing, so the caller's own comparison fails too, and the test goes on to
        // its next check instead of ending on an exception.
        return NAN;
    }
    return std::stod(it->second);
}

// Skips the newlines at the end, then cuts after the newline before them: "x\nPASS\n" gives
// "PASS". A text that is empty or holds nothing but newlines gives "".
std::string lastLine(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST_F(Compare, EachVerdictHasItsOwnExitStatus) {
    // 8x2 has 16 pixels, as many as 4x4, so the two sizes differ in width and height but not in
    // pixel count.
    writeImage(file("wide.exr"), uniform(8, 2, 0.5f));
    std::ofstream(file("damaged.exr")) << "not an image";
    // The signature is a real PNG's, so the file is recognisable as a PNG and it is the decoding
    // that must fail. damaged.exr, in contrast, does not even begin like an OpenEXR file.
    std::ofstream(file("damaged.png")) << "\x89PNG\r\n\x1a\n and then nothing";
    const std::string a = file("a.exr"), b = file("b.exr");
    // Limits are inclusive: a difference of 0.25 passes --fail 0.25, and 2 of 16 pixels pass
    // --failpercent 12.5 but not 12. --warn 0.005 catches both changed pixels, --warn 0.1 just the
    // one that differs by 0.25. --hardfail ignores the percentages, so one pixel beyond it fails
    // even with --failpercent 100, and a failure outranks a warning.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* verdict;  // the report's last line; for 2 and 5, standard output is empty
    } cases[] = {
        {"identical", {a, a}, 0, "PASS"},
        {"within --warn", {a, b, "--fail", "0.5", "--warn", "0.3"}, 0, "PASS"},
        {"beyond --warn", {a, b, "--fail", "0.5", "--warn", "0.1"}, 3, "WARNING"},
        {"within --warnpercent", {a, b, "--fail", "0.5", "--warn", "0.005", "--warnpercent", "12.5"}, 0, "PASS"},
        {"beyond --warnpercent", {a, b, "--fail", "0.5", "--warn", "0.005", "--warnpercent", "12"}, 3, "WARNING"},
        {"beyond --fail", {a, b}, 1, "FAILURE"},
        {"beyond --fail and --warn", {a, b, "--warn", "0.001", "--fail", "0.1"}, 1, "FAILURE"},
        {"within --fail", {a, b, "--fail", "0.25"}, 0, "PASS"},
        {"within --failpercent", {a, b, "--failpercent", "12.5"}, 0, "PASS"},
        {"beyond --failpercent", {a, b, "--failpercent", "12"}, 1, "FAILURE"},
        {"beyond --hardfail", {a, b, "--failpercent", "100", "--hardfail", "0.2"}, 1, "FAILURE"},
        {"within --hardfail", {a, b, "--failpercent", "100", "--hardfail", "0.25"}, 0, "PASS"},
        {"--hardfail over --warn", {a, b, "--fail", "0.5", "--warn", "0.1", "--hardfail", "0.2"}, 1, "FAILURE"},
        {"different sizes", {a, file("wide.exr")}, 4, "FAILURE"},
        {"different sizes, either way round", {file("wide.exr"), a, "--fail", "1"}, 4, "FAILURE"},
        {"missing file", {a, file("missing.exr")}, 5, nullptr},
        {"missing file first", {file("missing.png"), a}, 5, nullptr},
        {"damaged EXR", {file("damaged.exr"), a}, 5, nullptr},
        {"damaged PNG", {a, file("damaged.png")}, 5, nullptr},
        {"difference image in a missing folder", {a, b, "-o", file("none/d.png")}, 5, nullptr},
        {"negative --fail", {a, b, "--fail", "-1"}, 2, nullptr},
        {"negative --warn", {a, b, "--warn", "-0.5"}, 2, nullptr},
        {"NaN --hardfail", {a, b, "--hardfail", "nan"}, 2, nullptr},
        {"--warnpercent above 100", {a, b, "--warnpercent", "101"}, 2, nullptr},
        {"--scale 0", {a, b, "-o", file("d.exr"), "--scale", "0"}, 2, nullptr},
        {"unknown option", {a, b, "--failures", "3"}, 2, nullptr},
        {"one image", {a}, 2, nullptr},
        {"difference image of another format", {a, b, "-o", file("d.tif")}, 2, nullptr},
        {"--type half for a PNG", {a, b, "-o", file("d.png"), "--type", "half"}, 2, nullptr},
        {"--depth 16 for an EXR", {a, b, "-o", file("d.exr"), "--depth", "16"}, 2, nullptr},
        {"--type of no such type", {a, b, "-o", file("d.exr"), "-d", "double"}, 2, nullptr},
        {"--depth without a difference image", {a, b, "--depth", "16"}, 2, nullptr},
    };
    // A row with a verdict must leave standard error empty, and a row without one must leave
    // standard output empty, so a pipeline never finds half a report beside an error message.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"compare"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
        if (c.verdict) {
            EXPECT_EQ(lastLine(r.out), c.verdict) << c.name;
            EXPECT_EQ(r.err, "") << c.name;
        } else {
            EXPECT_EQ(r.out, "") << c.name;
            EXPECT_TRUE(vexil::test::hasLines(r.err, 1)) << c.name << ": " << r.err;
        }
    }
    // A verdict without a difference image to write leaves none behind.
    EXPECT_FALSE(fs::exists(file("d.png")));
    // The rows that name d.png or d.exr directly in the test folder are all refused with status 2,
    // so the options must be checked before the target is created.
    EXPECT_FALSE(fs::exists(file("d.exr")));
}

// The statistics: per channel and overall, in the text and in JSON, where
// every number reads back as the double it was.
TEST_F(Compare, ReportsMaxMeanRmsAndPsnrPerChannel) {
    // d is the red difference at (1, 0) and q the green one at (0, 0). The expected statistics
    // below all derive from these two, since every other channel value is equal in both files.
    const double d = kSmallDifference, q = 0.25;
    // Both changed pixels exceed the default failure threshold of 1e-06, while just the one that
    // differs by 0.25 exceeds 0.1 and 0.2. That gives the three counts 2, 1 and 1.
    const Result text = run({"compare", file("a.exr"), file("b.exr"), "--warn", "0.1", "--hardfail", "0.2"});
    EXPECT_EQ(text.status, 1);
    // The overall figures run over 16 x 3 = 48 channel values: the mean is (0.25 + 0.01) / 48 =
    // 0.00541667, the rms is sqrt((0.0625 + 0.0001) / 48) = 0.0361132, and the PSNR against a peak
    // of 1 is 10 log10(48 / 0.0626) = 28.8467 dB.
    for (const char* line : {"max difference 0.25 at (0, 0), mean difference 0.00541667\n",
                             "rms difference 0.0361132, PSNR 28.8467 dB\n",
                             "channel R: max 0.00999999 at (1, 0), mean 0.000624999, rms 0.0025, PSNR 52.0412 dB\n",
                             "channel G: max 0.25 at (0, 0), mean 0.015625, rms 0.0625, PSNR 24.0824 dB\n",
                             "channel B: max 0 at (0, 0), mean 0, rms 0, PSNR inf dB\n",
                             "2 of 16 pixels (12.5%) differ by more than 1e-06\n",
                             "1 of 16 pixels (6.25%) differ by more than 0.1 (--warn)\n",
                             "1 of 16 pixels differ by more than 0.2 (--hardfail)\nFAILURE\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;

    const Result r = run({"compare", file("a.exr"), file("b.exr"), "--warn", "0.1", "--hardfail", "0.2", "--json"});
    EXPECT_EQ(r.status, 1);
    const auto leaves = json(r);
    EXPECT_EQ(leaves.at("verdict"), "\"failure\"");
    EXPECT_EQ(number(leaves, "status"), 1);
    EXPECT_EQ(leaves.at("a.path"), "\"" + file("a.exr") + "\"");
    EXPECT_EQ(number(leaves, "b.width"), 4);
    EXPECT_EQ(number(leaves, "pixels"), 16);
    const struct {
        const char* channel;
        double max;
        int x;
        double squares;
    } channels[] = {{"R", d, 1, d * d}, {"G", q, 0, q * q}};
    // One channel has 16 values, of which one differs. Green gives a mean of 0.25 / 16 = 0.015625,
    // an rms of sqrt(0.0625 / 16) = 0.0625 and a PSNR of 10 log10(16 / 0.0625) = 24.0824 dB. Blue
    // is checked apart, because its PSNR is infinite and so a string.
    for (const auto& c : channels) {
        const std::string at = std::string("channels.") + c.channel + ".";
        // The maximum is a plain difference and must survive the trip through JSON exactly. Mean,
        // rms and PSNR are compared with EXPECT_DOUBLE_EQ, which allows a few units in the last
        // place, because sums and roots may round differently here than in the tool.
        EXPECT_EQ(number(leaves, at + "max"), c.max) << c.channel;
        // max_at is an array of x and y, which the flattening turns into the leaves max_at.0 and
        // max_at.1.
        EXPECT_EQ(number(leaves, at + "max_at.0"), c.x) << c.channel;
        EXPECT_EQ(number(leaves, at + "max_at.1"), 0) << c.channel;
        EXPECT_DOUBLE_EQ(number(leaves, at + "mean"), c.max / 16) << c.channel;
        EXPECT_DOUBLE_EQ(number(leaves, at + "rms"), std::sqrt(c.squares / 16)) << c.channel;
        EXPECT_DOUBLE_EQ(number(leaves, at + "psnr"), 10 * std::log10(16 / c.squares)) << c.channel;
    }
    EXPECT_EQ(number(leaves, "channels.B.max"), 0);
    EXPECT_EQ(leaves.at("channels.B.psnr"), "\"inf\"") << "JSON has no infinity: a string, as info --json writes one";
    EXPECT_EQ(number(leaves, "overall.max"), q);
    // The divisor is 48, not 16: the overall figures average over channel values, whereas the
    // percentages below count whole pixels.
    EXPECT_DOUBLE_EQ(number(leaves, "overall.mean"), (d + q) / 48);
    EXPECT_DOUBLE_EQ(number(leaves, "overall.rms"), std::sqrt((d * d + q * q) / 48));
    EXPECT_DOUBLE_EQ(number(leaves, "overall.psnr"), 10 * std::log10(48 / (d * d + q * q)));
    EXPECT_EQ(number(leaves, "fail.threshold"), 1e-6);
    EXPECT_EQ(number(leaves, "fail.pixels"), 2);
    EXPECT_EQ(number(leaves, "fail.pixels_percent"), 12.5);
    EXPECT_EQ(number(leaves, "warn.threshold"), 0.1);
    EXPECT_EQ(number(leaves, "warn.pixels"), 1);
    EXPECT_EQ(number(leaves, "warn.pixels_percent"), 6.25);
    EXPECT_EQ(number(leaves, "hardfail.pixels"), 1);
    EXPECT_EQ(leaves.at("difference_image"), "null");

    // Without --warn and --hardfail, neither threshold nor count is made up.
    const auto plain = json(run({"compare", file("a.exr"), file("a.exr"), "--json"}));
    EXPECT_EQ(plain.at("verdict"), "\"pass\"");
    // at() throws on an absent key, so each of these must be present and null. Leaving the key out
    // would fail the test.
    for (const char* path : {"warn.threshold", "warn.pixels", "hardfail.threshold", "hardfail.pixels"})
        EXPECT_EQ(plain.at(path), "null") << path;
}

// Whatever the outcome, --json gives one object that says it.
TEST_F(Compare, JsonNamesEveryOutcome) {
    writeImage(file("wide.exr"), uniform(8, 2, 0.5f));
    const Result sizes = run({"compare", file("a.exr"), file("wide.exr"), "--json"});
    EXPECT_EQ(sizes.status, 4);
    const auto s = json(sizes);
    EXPECT_EQ(s.at("verdict"), "\"different sizes\"");
    EXPECT_EQ(number(s, "status"), 4);
    EXPECT_EQ(number(s, "a.width"), 4);
    EXPECT_EQ(number(s, "b.width"), 8);
    EXPECT_EQ(number(s, "b.height"), 2);
    // With different sizes there are no statistics at all. count() is used because number() would
    // report the absent leaf as a failure.
    EXPECT_EQ(s.count("overall.max"), 0u);

    const Result missing = run({"compare", file("a.exr"), file("missing.exr"), "--json"});
    EXPECT_EQ(missing.status, 5);
    const auto m = json(missing);
    EXPECT_EQ(m.at("verdict"), "\"unreadable\"");
    EXPECT_EQ(number(m, "status"), 5);
    EXPECT_NE(m.at("error").find("missing.exr"), std::string::npos) << m.at("error");
    EXPECT_NE(missing.err.find("missing.exr"), std::string::npos) << "and on standard error, as without --json";

    // --fail 1 lies above the largest difference, 0.25, and --warn 0 is exceeded by any difference
    // at all, so the verdict is a warning and not a failure.
    const Result warned = run({"compare", file("a.exr"), file("b.exr"), "--fail", "1", "--warn", "0", "--json"});
    EXPECT_EQ(warned.status, 3);
    EXPECT_EQ(json(warned).at("verdict"), "\"warning\"");
}

// Two equal infinities do not differ; a NaN or an infinity against a number
// differs without bound, and the report stays strict JSON.
TEST_F(Compare, NonFiniteChannelsKeepTheReportFinite) {
    // The two odd values sit in different pixels and different channels, so each can be traced by
    // its own maximum and position while green stays finite.
    Image odd = uniform(4, 4, 0.5f);
    odd.at(3, 3)[0] = INFINITY;
    odd.at(2, 3)[2] = NAN;
    writeImage(file("odd.exr"), odd);
    // Compared with itself, the file also sets a NaN against a NaN at (2, 3). Status 0 and a mean
    // of 0 require that pair to count as equal, although NaN == NaN is false.
    const Result same = run({"compare", file("odd.exr"), file("odd.exr"), "--json"});
    EXPECT_EQ(same.status, 0) << same.out;
    const auto s = json(same);
    EXPECT_EQ(number(s, "overall.mean"), 0) << "inf - inf is NaN, but the values are the same";
    EXPECT_EQ(number(s, "channels.R.rms"), 0);

    // --failpercent 100 allows any number of pixels beyond the threshold, so the status is 0 even
    // though the maximum is infinite.
    const Result differ = run({"compare", file("a.exr"), file("odd.exr"), "--json", "--failpercent", "100"});
    EXPECT_EQ(differ.status, 0);
    const auto d = json(differ);
    EXPECT_EQ(d.at("overall.max"), "\"inf\"");
    // An infinite difference makes the rms infinite and the PSNR minus infinity, which JSON can
    // carry only as a string.
    EXPECT_EQ(d.at("channels.R.psnr"), "\"-inf\"");
    EXPECT_EQ(number(d, "channels.R.max_at.0"), 3);
    EXPECT_EQ(number(d, "channels.B.max_at.0"), 2);
    EXPECT_EQ(number(d, "channels.G.max"), 0);
    EXPECT_EQ(number(d, "fail.pixels"), 2);
}

// The difference image: each channel's |a - b| times --scale, written whatever
// the verdict; exact in an EXR, rounded as Imath rounds with --type half, and
// display-referred like every PNG the tool writes.
TEST_F(Compare, WritesTheScaledAbsoluteDifference) {
    // The two changes of b.exr again, plus a NaN, so that one file yields a large, a small and an
    // unbounded difference.
    Image odd = uniform(4, 4, 0.5f);
    odd.at(0, 0)[1] = 0.75f;
    odd.at(1, 0)[0] = kChangedRed;
    odd.at(2, 3)[2] = NAN;
    writeImage(file("odd.exr"), odd);
    // Works out what the tool should store: the subtraction and the scaling are done in double and
    // rounded to float once at the end. NaN needs its own branch, since arithmetic on it gives NaN
    // and not the infinity that the image must hold.
    const auto expected = [&](int x, int y, int c, double scale) {
        const float p = 0.5f, q = odd.at(x, y)[c];
        return std::isnan(q) ? INFINITY : static_cast<float>(std::fabs(static_cast<double>(q) - p) * scale);
    };
    const struct {
        const char* name;
        std::vector<std::string> options;
        double scale;
        // Models the rounding of the file's pixel type. Float keeps the value; half has steps of
        // 1/32768 near 0.04, so the scaled red difference 0.03999996 is stored as 1311/32768,
        // about 0.0400085.
        float (*stored)(float);
    } exrCases[] = {
        {"d.exr", {}, 1, [](float v) { return v; }},
        {"scaled.exr", {"--scale", "4"}, 4, [](float v) { return v; }},
        {"half.exr", {"--scale", "4", "-d", "half"}, 4, [](float v) { return static_cast<float>(Imath::half(v)); }},
    };
    // The status is 1 in each case: --scale, --type and --depth shape the image that is written
    // and must not touch the comparison with the default threshold.
    const auto compareInto = [&](const std::string& name, const std::vector<std::string>& options) {
        std::vector<std::string> args = {"compare", file("a.exr"), file("odd.exr"), "-o", file(name)};
        args.insert(args.end(), options.begin(), options.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, 1) << name << ": the verdict is the same with a difference image\n" << r.err;
    };
    for (const auto& c : exrCases) {
        compareInto(c.name, c.options);
        const Image diff = vexil::host::readImage(file(c.name));
        // The size is asserted before the loops, because at() with coordinates outside a smaller
        // image would read past its pixels.
        ASSERT_EQ(diff.width, 4);
        ASSERT_EQ(diff.height, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(diff.at(x, y)[ch], c.stored(expected(x, y, ch, c.scale)))
                        << c.name << " at " << x << "," << y << " channel " << ch;
    }
    // A PNG holds the codes of the tool's one PNG encoder: 0.04 as an sRGB
    // code, and 1 and infinity as the largest.
    const struct {
        const char* name;
        std::vector<std::string> options;
        int depth;
        // Maps a scaled difference to the expected sample with the tool's own encoder for that
        // depth and transfer. Depth and function must match in each row, since a code means
        // nothing without its range.
        unsigned (*code)(float);
    } pngCases[] = {
        {"d.png", {"--scale", "4"}, 8, [](float v) { return unsigned{vexil::host::srgbCode8(v)}; }},
        {"d16.png", {"--scale", "4", "--depth", "16", "--linear"}, 16,
         [](float v) { return unsigned{vexil::host::linearCode16(v)}; }},
    };
    for (const auto& c : pngCases) {
        compareInto(c.name, c.options);
        vexil::test::PngSamples png;
        ASSERT_TRUE(vexil::test::readPngSamples(file(c.name), png)) << c.name;
        ASSERT_EQ(png.depth, c.depth);
        ASSERT_EQ(png.width, 4u);
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 4; ++x)
                for (unsigned ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(png.at(x, y, ch), c.code(expected(static_cast<int>(x), static_cast<int>(y), static_cast<int>(ch), 4)))
                        << c.name << " at " << x << "," << y << " channel " << ch;
    }
    // The loop above takes its expected codes from the tool's own function and would agree with it
    // even if both were wrong, so one code is pinned by number: 1.055 x 0.04^(1/2.4) - 0.055 is
    // about 0.2209, and times 255 that is 56.3, hence 56.
    EXPECT_EQ(vexil::host::srgbCode8(static_cast<float>(4 * kSmallDifference)), 56) << "what d.png holds at 1, 0";
    // No verdict, no image: different sizes leave the target as it was.
    writeImage(file("wide.exr"), uniform(8, 2, 0.5f));
    EXPECT_EQ(run({"compare", file("a.exr"), file("wide.exr"), "-o", file("none.exr")}).status, 4);
    EXPECT_FALSE(fs::exists(file("none.exr")));
}

// An OpenEXR file of image's pixels as float RGB, its data window's top-left
// pixel at origin, inside the display window display.
void writePlaced(const std::string& path, const Image& image, const Imath::Box2i& display, Imath::V2i origin) {
    // Imath boxes include their maximum corner, hence the - 1: 8 pixels placed at 8 cover 8 to 15.
    const Imath::Box2i data(origin, origin + Imath::V2i(image.width - 1, image.height - 1));
    Imf::Header header(display, data);
    Imf::FrameBuffer frame;
    const char* names[] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
        // Slice::Make takes the data window so that its top-left pixel, not (0, 0), lands on the
        // pointer given. The channels are interleaved, so a pixel is three floats further on and a
        // row three times the width. The slices point into image, which must live until
        // writePixels returns.
        frame.insert(names[c], Imf::Slice::Make(Imf::FLOAT, image.rgb.data() + c, data, 3 * sizeof(float),
                                                3 * sizeof(float) * static_cast<std::size_t>(image.width)));
    }
    // The constructor writes the header, so the channels must be in it by now, and the frame
    // buffer must be set before any pixels are written. The line count is the data window's
    // height, not the display window's.
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(frame);
    file.writePixels(image.height);
}

// Takes a size and gives the inclusive corners: box(0, 0, 24, 16) runs from (0, 0) to (23, 15).
Imath::Box2i box(int x, int y, int width, int height) {
    return Imath::Box2i(Imath::V2i(x, y), Imath::V2i(x + width - 1, y + height - 1));
}

// Pixels compare where they lie in the display window: where either file has
// data, a pixel only one of them has counting as different without bound;
// positions, max_at among them, are the display window's.
TEST_F(Compare, ImagesCompareAsPlacedInTheirDisplayWindows) {
    const Image tile = uniform(8, 8, 0.5f);
    Image changed = tile;
    changed.at(1, 2)[1] = 0.75f;
    const Imath::Box2i frame = box(0, 0, 24, 16);
    // The tile covers 8 to 15 on both axes, so the changed pixel (1, 2) of its data is reported at
    // (9, 10). origin.exr covers 0 to 7 and shares no pixel with it, which gives 64 + 64 = 128
    // pixels, all different.
    writePlaced(file("tile.exr"), tile, frame, {8, 8});
    writePlaced(file("changed.exr"), changed, frame, {8, 8});
    writePlaced(file("origin.exr"), tile, frame, {0, 0});
    // left covers columns 0 to 9 and right 5 to 14: together 15 x 8 = 120 pixels, of which 5 x 8 =
    // 40 are shared and 80 lie in one file alone. That is 66.7%, so the default fails and
    // --failpercent 70 passes.
    writePlaced(file("left.exr"), uniform(10, 8, 0.5f), box(0, 0, 20, 8), {0, 0});
    writePlaced(file("right.exr"), uniform(10, 8, 0.5f), box(0, 0, 20, 8), {5, 0});
    // The data runs from -2 to 9, but what lies outside the display window is ignored, so 64
    // pixels count and they equal those of whole.exr.
    writePlaced(file("overscan.exr"), uniform(12, 12, 0.5f), box(0, 0, 8, 8), {-2, -2});
    writePlaced(file("whole.exr"), tile, box(0, 0, 8, 8), {0, 0});
    Image shifted = tile;
    shifted.at(1, 2)[1] = 0.75f;
    // This display window starts at (-5, -5), and so does the data. Positions count from the
    // window's corner, so the changed pixel is still (1, 2) and lines up with whole.exr.
    writePlaced(file("elsewhere.exr"), shifted, box(-5, -5, 8, 8), {-5, -5});
    // The data lies wholly outside the display window. That leaves no pixels to compare, which
    // must pass without dividing by zero pixels.
    writePlaced(file("off.exr"), tile, box(0, 0, 8, 8), {20, 20});
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        long long pixels, beyond;
        const char* max;  // the text report's first line
    } cases[] = {
        {"a tile against itself", {"tile.exr", "tile.exr"}, 0, 64, 0, "max difference 0 at (8, 8)"},
        {"one pixel of a tile", {"tile.exr", "changed.exr"}, 1, 64, 1, "max difference 0.25 at (9, 10)"},
        {"a tile and its pixels at the origin", {"tile.exr", "origin.exr"}, 1, 128, 128, "max difference inf at (0, 0)"},
        {"either way round", {"origin.exr", "tile.exr"}, 1, 128, 128, "max difference inf at (0, 0)"},
        {"overlapping windows", {"left.exr", "right.exr"}, 1, 120, 80, "max difference inf at (0, 0)"},
        {"overlapping windows, 70% allowed", {"left.exr", "right.exr", "--failpercent", "70"}, 0, 120, 80,
         "max difference inf at (0, 0)"},
        {"data beyond the display window", {"overscan.exr", "whole.exr"}, 0, 64, 0, "max difference 0 at (0, 0)"},
        {"display windows elsewhere", {"whole.exr", "elsewhere.exr"}, 1, 64, 1, "max difference 0.25 at (1, 2)"},
        {"no data in the display window", {"off.exr", "off.exr"}, 0, 0, 0, "max difference 0 at (0, 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"compare"};
        // Just the .exr names get the test's folder in front; options and their numbers go through
        // as they are.
        for (const std::string& a : c.args) args.push_back(a.ends_with(".exr") ? file(a) : a);
        const Result text = run(args);
        EXPECT_EQ(text.status, c.status) << text.out << text.err;
        // Keeps the text up to the first ')', which is the maximum with its position. Without a
        // ')' the sum wraps to 0 and the empty text fails the comparison. Equal differences report
        // the first pixel that has data, such as (8, 8) for the tile.
        EXPECT_EQ(text.out.substr(0, text.out.find(')') + 1), c.max) << text.out;
        args.push_back("--json");
        const auto leaves = json(run(args));
        EXPECT_EQ(number(leaves, "pixels"), c.pixels);
        EXPECT_EQ(number(leaves, "fail.pixels"), c.beyond);
    }
    // A size is the display window's: a tile is of the full image's size.
    const auto leaves = json(run({"compare", file("tile.exr"), file("whole.exr"), "--json"}));
    // The tile holds 8x8 pixels, as whole.exr does, so the sizes would agree if the data windows
    // were compared.
    EXPECT_EQ(leaves.at("verdict"), "\"different sizes\"");
    EXPECT_EQ(number(leaves, "a.width"), 24);
    EXPECT_EQ(number(leaves, "a.height"), 16);
    EXPECT_EQ(number(leaves, "b.width"), 8);
    const Result sizes = run({"compare", file("tile.exr"), file("whole.exr")});
    EXPECT_EQ(sizes.status, 4);
    // The whole output is compared, so no statistics may appear beside the sizes.
    EXPECT_EQ(sizes.out, "images differ in size: 24x16 and 8x8\nFAILURE\n");

    // The difference image is the display window: infinite where one file
    // lacks the pixel, 0 where neither has one.
    EXPECT_EQ(run({"compare", file("tile.exr"), file("origin.exr"), "-o", file("d.exr")}).status, 1);
    const Image d = vexil::host::readImage(file("d.exr"));
    ASSERT_EQ(d.width, 24);
    ASSERT_EQ(d.height, 16);
    // (0, 0) has data in origin.exr alone and (15, 15) in tile.exr alone. Column 16 and beyond
    // have data in neither.
    EXPECT_EQ(d.at(0, 0)[0], INFINITY);
    EXPECT_EQ(d.at(15, 15)[2], INFINITY);
    EXPECT_EQ(d.at(16, 0)[1], 0.0f);
    EXPECT_EQ(d.at(23, 15)[0], 0.0f);
    EXPECT_EQ(d.at(7, 8)[0], 0.0f) << "left of the tile, below the origin's pixels: neither";
}

// The farm's own tiles: the same tile passes, another tile of one size fails
// with every pixel absent from the other.
TEST_F(Cli, CompareTellsTilesOfOneRenderApart) {
    // A 2x2 grid over 16x16 pixels gives tiles of 8x8, and {i} becomes the index in three digits.
    // Tile 1 is the top right one, so its first pixel is (8, 0).
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(run({"render", "--size", "16x16", "--grid", "2x2", "--tile", std::to_string(i), "-o",
                       file("t-{i}.exr"), "--quiet"})
                      .status,
                  0);
    const Result same = run({"compare", file("t-001.exr"), file("t-001.exr")});
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_NE(same.out.find("max difference 0 at (8, 0)"), std::string::npos) << same.out;
    EXPECT_NE(same.out.find("0 of 64 pixels"), std::string::npos) << same.out;
    // The tiles share no pixel, so each one's 64 count as different, 128 in all. The status is 1
    // and not 4, because both files have the full image as their display window.
    const Result other = run({"compare", file("t-001.exr"), file("t-002.exr")});
    EXPECT_EQ(other.status, 1) << other.out;
    EXPECT_NE(other.out.find("128 of 128 pixels (100%) differ"), std::string::npos) << other.out;
}

// --help ends with the exit statuses, and the README lists the same rows.
TEST_F(Cli, CompareHelpAndReadmeGiveTheSameExitStatuses) {
    const Result help = run({"compare", "--help"});
    ASSERT_EQ(help.status, 0);
    const std::size_t table = help.out.find("Exit status:\n");
    ASSERT_NE(table, std::string::npos) << help.out;
    const std::string readme = slurp(VEXIL_README_PATH);
    // 13 is the length of the heading with its newline, so the stream starts at the first row. The
    // rows end at a blank line or at the end of the help.
    std::istringstream rows(help.out.substr(table + 13));
    int statuses = 0;
    for (std::string row; std::getline(rows, row) && !row.empty(); ++statuses) {
        ASSERT_EQ(row.substr(0, 2), "  ") << row;
        // A row is two spaces, the status, padding and the meaning. The status ends at the first
        // space after column 2, and the meaning starts at the next character that is not a space,
        // so the width of the padding does not matter.
        const std::string status = row.substr(2, row.find(' ', 2) - 2);
        const std::string meaning = row.substr(row.find_first_not_of(' ', 2 + status.size()));
        EXPECT_EQ(std::to_string(statuses), status) << "one row per status, in order";
        EXPECT_NE(readme.find("| " + status + " | " + meaning + " |"), std::string::npos)
            << "README lacks the row | " << status << " | " << meaning << " |";
    }
    // Statuses 0 to 6. Without this check a table with no rows, or one cut short, would pass the
    // loop.
    EXPECT_EQ(statuses, 7);
}

}  // namespace
