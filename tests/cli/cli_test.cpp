// The vexil command end to end: the built binary, run as a user runs it.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>

#include "host/Format.h"
#include "host/SameBits.h"
#include "tests/LoadedModule.h"
#include "tests/cli/PngSamples.h"
#include "tests/cli/Tool.h"
#include "tool/base/SrgbDecode.h"
#include "tool/image/ImageFile.h"
#include "tool/image/Transfer.h"

namespace {

namespace fs = std::filesystem;
using vexil::host::Image;
using vexil::host::readImage;
using vexil::host::sameBits;
using vexil::host::Text;
using vexil::host::TextureObject;
using vexil::test::Cli;
using vexil::test::Result;
using vexil::test::slurp;

TextureObject textureWith(const std::vector<std::pair<unsigned, vexil::host::Value>>& values) {
    TextureObject t = vexil::test::newTexture();
    for (const auto& [index, value] : values) EXPECT_TRUE(t.setValue(index, value));
    return t;
}

// Line width 0.9 with random widths and colours and some turbulence: colours
// that change with every coordinate.
const std::vector<std::string> kBusy = {"--set", "line-width=0.9",  "--set", "random_scale=yes", "--set",
                                        "Random Color=on", "--set", "turbulence=0.3", "--set", "random fill=#3366cc"};
TextureObject busyTexture() {
    return textureWith({{5, 0.9f},
                        {10, true},
                        {11, true},
                        {0, 0.3f},
                        {9, OrzaPlugin::Color{vexil::host::srgbDecode8(0x33), vexil::host::srgbDecode8(0x66),
                                            vexil::host::srgbDecode8(0xcc)}}});
}

TEST_F(Cli, PlanePixelsAreTheColoursAtTheirCentres) {
    std::vector<std::string> args = {"render", "--size", "8", "--bounds", "0,0,8,8", "--slice", "0.25", "-o",
                                     file("plane.exr"), "--quiet"};
    args.insert(args.end(), kBusy.begin(), kBusy.end());
    const Result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const Image image = readImage(file("plane.exr"));
    ASSERT_EQ(image.width, 8);
    const TextureObject t = busyTexture();
    int distinct = 0;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const OrzaPlugin::Color c = t.colorAt({i + 0.5f, 8.0f - (j + 0.5f), 0.25f});
            const float* p = image.at(i, j);
            ASSERT_TRUE(sameBits(OrzaPlugin::Color{p[0], p[1], p[2]}, c)) << i << "," << j;
            distinct += p[2] != image.at(0, 0)[2];
        }
    EXPECT_GT(distinct, 10) << "the test image varies";

    // The same as 8-bit PNG: each channel clamped and sRGB-encoded.
    args[8] = file("plane.png");
    ASSERT_EQ(run(args).status, 0);
    vexil::test::PngSamples png;
    ASSERT_TRUE(vexil::test::readPngSamples(file("plane.png"), png));
    for (unsigned j = 0; j < 8; ++j)
        for (unsigned i = 0; i < 8; ++i)
            for (unsigned k = 0; k < 3; ++k)
                EXPECT_EQ(png.at(i, j, k), vexil::host::srgbCode8(image.at(static_cast<int>(i), static_cast<int>(j))[k]));
}

TEST_F(Cli, AntialiasingAveragesTheSubSamples) {
    std::vector<std::string> args = {"render", "--size", "4", "--bounds", "0,0,4,4", "--aa", "2", "-o",
                                     file("aa.exr"), "--quiet"};
    args.insert(args.end(), kBusy.begin(), kBusy.end());
    ASSERT_EQ(run(args).status, 0);
    const Image image = readImage(file("aa.exr"));
    const TextureObject t = busyTexture();
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            double sum[3] = {0, 0, 0};
            for (int sy = 0; sy < 2; ++sy)
                for (int sx = 0; sx < 2; ++sx) {
                    const OrzaPlugin::Color c =
                        t.colorAt({static_cast<float>(i + (sx + 0.5) * 0.5), static_cast<float>(4.0 - (j + (sy + 0.5) * 0.5)), 0.0f});
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                }
            for (int k = 0; k < 3; ++k) EXPECT_EQ(image.at(i, j)[k], static_cast<float>(sum[k] / 4.0)) << i << "," << j;
        }
}

TEST_F(Cli, TheImageIsTheSameForEveryThreadCount) {
    std::vector<Image> images;
    for (const char* threads : {"1", "3", "16"}) {
        const std::string out = file((std::string("t") + threads + ".exr").c_str());
        std::vector<std::string> args = {"render", "--size", "64x48", "--scene", "sphere", "--aa", "2",
                                         "--threads", threads, "-o", out, "--quiet"};
        args.insert(args.end(), kBusy.begin(), kBusy.end());
        ASSERT_EQ(run(args).status, 0);
        images.push_back(readImage(out));
    }
    for (const Image& image : images) EXPECT_EQ(std::memcmp(image.rgb.data(), images[0].rgb.data(), image.rgb.size() * 4), 0);
    EXPECT_EQ(images[0].at(0, 0)[0], 0.18f) << "neutral background outside the sphere";
    EXPECT_NE(images[0].at(32, 24)[1], 0.18f);
}

TEST_F(Cli, StatsAndTheClosingLine) {
    const Result r = run({"render", "--size", "64", "-o", file("s.png"), "--stats"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("samples     4096"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("red         min 0  max 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("wrote " + file("s.png") + " (64x64)"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << "no progress bar when standard error is no terminal";
}

// #RRGGBB is a display colour, as a colour picker shows it: a flat fill of it
// is stored in a PNG as those codes, while R,G,B stays linear light.
TEST_F(Cli, HexColoursAreTheCodesOfThePng) {
    const struct {
        const char* fill;
        unsigned codes[3];
    } cases[] = {
        {"#1d3f8a", {29, 63, 138}}, {"#000000", {0, 0, 0}}, {"#ffffff", {255, 255, 255}},
        {"#0a0b80", {10, 11, 128}}, {"#FE0102", {254, 1, 2}}, {"0.5,0.2140411,0", {188, 127, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fill);
        const Result r = run({"render", "--size", "3x2", "--set", "line width=0", "--set", std::string("fill color=") + c.fill,
                              "-o", file("fill.png"), "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err;
        vexil::test::PngSamples png;
        ASSERT_TRUE(vexil::test::readPngSamples(file("fill.png"), png));
        for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(png.at(2, 1, k), c.codes[k]) << "channel " << k;
    }
    // The probe says the linear light that the code stands for.
    const Result probe = run({"probe", "0.5", "0.5", "0", "--set", "line width=0", "--set", "fill color=#1d3f8a"});
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_EQ(probe.out, vexil::host::formatFloat(vexil::host::srgbDecode8(0x1d)) + " " +
                             vexil::host::formatFloat(vexil::host::srgbDecode8(0x3f)) + " " +
                             vexil::host::formatFloat(vexil::host::srgbDecode8(0x8a)) + "\n");
}

TEST_F(Cli, ProbePrintsRoundTrippableChannels) {
    const Result r = run({"probe", "70.5", "0", "0", "--set", "random-color=true", "--set", "random fill=0,0,1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const TextureObject t = textureWith({{11, true}, {9, OrzaPlugin::Color{0, 0, 1}}});
    const OrzaPlugin::Color c = t.colorAt({70.5f, 0, 0});
    float got[3];
    std::istringstream in(r.out);
    in >> got[0] >> got[1] >> got[2];
    EXPECT_TRUE(sameBits(OrzaPlugin::Color{got[0], got[1], got[2]}, c)) << r.out;
    EXPECT_EQ(run({"probe", "nan", "0", "0"}).out, "1 1 1\n");
}

// Positions that start with "-" need no "--" before them, whatever follows the
// sign, and options around them keep their meaning.
TEST_F(Cli, ProbeTakesNegativeAndNonFinitePositionsAsTheyAre) {
    constexpr float kInf = INFINITY;
    const float kNaN = std::nanf("");
    enum Settings { Before, After };
    const struct {
        std::vector<std::string> position;
        OrzaPlugin::Point at;
        Settings settings;
    } cases[] = {
        {{"-inf", "0", "0"}, {-kInf, 0, 0}, After},
        {{"-3.5", "-1e30", "nan"}, {-3.5f, -1e30f, kNaN}, After},
        {{"0.75", "-nan", "-infinity"}, {0.75f, -kNaN, -kInf}, After},
        {{"-.5", "-.25e1", "-0"}, {-0.5f, -2.5f, -0.0f}, After},
        {{"-INF", "-NaN", "-Inf"}, {-kInf, -kNaN, -kInf}, After},
        {{"-.5", "-1.75", "-2"}, {-0.5f, -1.75f, -2.0f}, Before},
        {{"--", "-inf", "-.5", "3"}, {-kInf, -0.5f, 3.0f}, Before},
    };
    const TextureObject t = busyTexture();
    for (const auto& c : cases) {
        std::vector<std::string> args = {"probe"};
        if (c.settings == Before) args.insert(args.end(), kBusy.begin(), kBusy.end());
        args.insert(args.end(), c.position.begin(), c.position.end());
        if (c.settings == After) args.insert(args.end(), kBusy.begin(), kBusy.end());
        std::string line;
        for (const std::string& a : args) line += " " + a;

        const Result r = run(args);
        ASSERT_EQ(r.status, 0) << line << ": " << r.err;
        const OrzaPlugin::Color colour = t.colorAt(c.at);
        using vexil::host::formatFloat;
        EXPECT_EQ(r.out, formatFloat(colour.r) + " " + formatFloat(colour.g) + " " + formatFloat(colour.b) + "\n") << line;
    }
    // The finite case paints differently from the others: the table tells parsed positions apart.
    EXPECT_FALSE(sameBits(t.colorAt({-0.5f, -1.75f, -2.0f}), t.colorAt({-0.5f, -2.5f, -0.0f})));
}

TEST_F(Cli, SweepMakesALabelledContactSheet) {
    const Result r = run({"sweep", "--set", "line width=0.05,0.2,0.4", "--set", "fill color=#ff0000,0,1,0", "--size",
                          "10x6", "-o", file("sheet.exr"), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Image sheet = readImage(file("sheet.exr"));
    EXPECT_NE(r.out.find("column 2: Line Width=0.2 (x "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("row 1: Fill Color=#ff0000 (y "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("row 2: Fill Color=0,1,0 (y "), std::string::npos) << r.out;

    // Each swatch where the printed legend says, as render paints it alone.
    int x[3], y[2];
    for (int c = 0; c < 3; ++c)
        ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find("column " + std::to_string(c + 1) + ":"), "%*[^(](x %d)", &x[c]), 1);
    for (int k = 0; k < 2; ++k)
        ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find("row " + std::to_string(k + 1) + ":"), "%*[^(](y %d)", &y[k]), 1);
    EXPECT_GT(x[0], 10) << "room for the row labels";
    EXPECT_GT(y[0], 10) << "room for the column headings";
    ASSERT_EQ(run({"render", "--size", "10x6", "--set", "line width=0.2", "--set", "fill color=0,1,0", "-o",
                   file("alone.exr"), "--quiet"}).status, 0);
    const Image alone = readImage(file("alone.exr"));
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 10; ++i)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(sheet.at(x[1] + i, y[1] + j)[k], alone.at(i, j)[k]) << i << "," << j;

    // The legend is drawn: the margins hold more than the background.
    int lettered = 0;
    for (int j = 0; j < y[0]; ++j)
        for (int i = 0; i < sheet.width; ++i) lettered += sheet.at(i, j)[0] != 0.35f;
    for (int j = y[0]; j < sheet.height; ++j)
        for (int i = 0; i < x[0]; ++i) lettered += sheet.at(i, j)[0] != 0.35f;
    EXPECT_GT(lettered, 50);

    // A third parameter nests: its rows part into blocks of the second's values.
    const Result nested = run({"sweep", "--set", "line width=0.1,0.3", "--set", "invert=off,on", "--set",
                               "axis=X,Y,Z", "--size", "8", "-o", file("nested.png"), "--quiet", "--stats"});
    ASSERT_EQ(nested.status, 0) << nested.err;
    int rowY[6];
    for (int k = 0; k < 6; ++k)
        ASSERT_EQ(std::sscanf(nested.out.c_str() + nested.out.find("row " + std::to_string(k + 1) + ":"), "%*[^(](y %d)",
                              &rowY[k]), 1);
    EXPECT_EQ(rowY[1] - rowY[0], rowY[2] - rowY[1]) << "rows within a block";
    EXPECT_GT(rowY[3] - rowY[2], rowY[1] - rowY[0]) << "a wider gap between blocks";
    EXPECT_NE(nested.out.find("samples     768 "), std::string::npos) << nested.out;  // 12 swatches of 64 pixels

    const Result many = run({"sweep", "--set", "seed=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", "--set",
                             "octaves=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", "-o", file("big.png")});
    EXPECT_EQ(many.status, 2);
    EXPECT_NE(many.err.find("256"), std::string::npos) << many.err;
}

TEST_F(Cli, CompareGivesItsVerdictInTheExitStatus) {
    // At 64 pixels the centres lie 0.03125 and 0.09375 from the nearest lines: width 0.3 covers more of them.
    ASSERT_EQ(run({"render", "--size", "64", "-o", file("a.exr"), "--quiet"}).status, 0);
    ASSERT_EQ(run({"render", "--size", "64", "-o", file("b.exr"), "--quiet", "--set", "line-width=0.3"}).status, 0);
    const Result same = run({"compare", file("a.exr"), file("a.exr")});
    EXPECT_EQ(same.status, 0);
    EXPECT_NE(same.out.find("PASS"), std::string::npos);
    const Result differ = run({"compare", file("a.exr"), file("b.exr")});
    EXPECT_EQ(differ.status, 1);
    EXPECT_NE(differ.out.find("max difference 1"), std::string::npos) << differ.out;
    EXPECT_NE(differ.out.find("FAILURE"), std::string::npos);
    EXPECT_EQ(run({"compare", file("a.exr"), file("b.exr"), "--fail", "1"}).status, 0);
    EXPECT_EQ(run({"compare", file("a.exr"), file("b.exr"), "--failpercent", "50"}).status, 0);
    // An image it cannot read leaves no verdict: a status of its own (5),
    // apart from the 1 of "differs" (tests/cli/compare_test.cpp has them all).
    EXPECT_EQ(run({"compare", file("a.exr"), file("missing.exr")}).status, 5);
}

// A NaN channel: 0 in a PNG, kept in an EXR, and in compare no difference
// against another NaN but an unbounded one against any number.
TEST_F(Cli, ANaNChannelIsZeroInAPngAndUnboundedInCompare) {
    // The pixel centres lie halfway between the lines: every pixel is fill colour.
    const std::vector<std::string> render = {"render", "--size", "4", "--bounds", "0,0,4,4", "--quiet",
                                             "--set", "fill color=nan,0.5,1"};
    std::vector<std::string> args = render;
    args.insert(args.end(), {"-o", file("nan.png")});
    ASSERT_EQ(run(args).status, 0);
    args = render;
    args.insert(args.end(), {"-o", file("nan.exr")});
    ASSERT_EQ(run(args).status, 0);
    ASSERT_EQ(run({"render", "--size", "4", "--bounds", "0,0,4,4", "--quiet", "-o", file("white.exr")}).status, 0);

    const Image exr = readImage(file("nan.exr"));
    vexil::test::PngSamples png;
    ASSERT_TRUE(vexil::test::readPngSamples(file("nan.png"), png));
    for (unsigned j = 0; j < 4; ++j)
        for (unsigned i = 0; i < 4; ++i) {
            ASSERT_TRUE(std::isnan(exr.at(static_cast<int>(i), static_cast<int>(j))[0])) << i << "," << j;
            EXPECT_EQ(png.at(i, j, 0), 0u) << i << "," << j;
            EXPECT_EQ(png.at(i, j, 1), 188u) << i << "," << j << ": 0.5 in sRGB";
            EXPECT_EQ(png.at(i, j, 2), 255u) << i << "," << j;
        }

    const Result same = run({"compare", file("nan.exr"), file("nan.exr")});
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_NE(same.out.find("max difference 0 "), std::string::npos) << same.out;
    const Result differ = run({"compare", file("white.exr"), file("nan.exr"), "--fail", "1e30"});
    EXPECT_EQ(differ.status, 1) << differ.out;
    EXPECT_NE(differ.out.find("max difference inf"), std::string::npos) << differ.out;
    EXPECT_NE(differ.out.find("16 of 16 pixels"), std::string::npos) << differ.out;
    EXPECT_EQ(run({"compare", file("nan.exr"), file("white.exr"), "--fail", "1e30"}).status, 1) << "either way round";
}

// What a writer leaves when it stops after a few scan lines (PNG; a small
// compression buffer puts them in an IDAT chunk at once) or after the header
// and the empty offset table (OpenEXR): a file of a few hundred bytes that
// claims an image of width x height.
void writeTruncatedPng(const std::string& path, png_uint_32 width, png_uint_32 height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_buffer_size(png, 256);
    png_write_info(png, info);
    const std::vector<png_byte> row(3 * static_cast<std::size_t>(width));
    for (png_uint_32 y = 0; y < 8 && y < height; ++y) png_write_row(png, row.data());
    png_write_flush(png);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void writeTruncatedExr(const std::string& path, int width, int height) {
    Imf::Header header(width, height);
    header.compression() = Imf::DWAB_COMPRESSION;  // 256 scan lines a chunk: a short offset table
    for (const char* name : {"R", "G", "B"}) header.channels().insert(name, Imf::Channel(Imf::FLOAT));
    Imf::OutputFile file(path.c_str(), header);
}

// A small file that claims more pixels than the tool makes on either side
// fails before anything is allocated for them, naming the file and the size.
TEST_F(Cli, CompareRefusesAnImageLargerThanTheToolMakesBeforeAllocatingIt) {
    ASSERT_EQ(run({"render", "--size", "4", "-o", file("small.png"), "--quiet"}).status, 0);
    const struct {
        const char* name;
        int width, height;
    } cases[] = {{"huge.png", 20000, 20000}, {"huge.exr", 20000, 20000}, {"wide.png", 16385, 1},
                 {"tall.exr", 1, 16385}};
    for (const auto& c : cases) {
        const std::string path = file(c.name);
        if (fs::path(path).extension() == ".png")
            writeTruncatedPng(path, c.width, c.height);
        else
            writeTruncatedExr(path, c.width, c.height);
        ASSERT_LT(fs::file_size(path), 2048u) << c.name;
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        for (const auto& args : {std::vector<std::string>{"compare", path, file("small.png")},
                                 std::vector<std::string>{"compare", file("small.png"), path}}) {
            const Result r = run(args);
            EXPECT_EQ(r.status, 5) << c.name << ": compare's status for an image it cannot read";
            EXPECT_NE(r.err.find("cannot read " + path + ": the image is " + size +
                                 " pixels; at most 16384 on either side can be read"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(r.out, "") << c.name;
        }
    }
    // Before the check, compare reserved 1.2 GB for the PNG and 4.8 GB for the EXR.
    struct rusage usage;
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "the largest child's peak in KiB";
}

TEST_F(Cli, InfoAsTextAndJson) {
    const Result text = run({"info"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("template    Template Texture"), std::string::npos);
    EXPECT_NE(text.out.find("Axis           string  \"X\"  (choices: X, Y, Z)"), std::string::npos) << text.out;
    const Result json = run({"info", "--json"});
    ASSERT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"name\": \"Vexil Options\""), std::string::npos);
    EXPECT_NE(json.out.find("{\"index\": 12, \"name\": \"Axis\", \"type\": \"string\", \"value\": \"X\", \"choices\": [\"X\", \"Y\", \"Z\"]}"),
              std::string::npos) << json.out;
}

TEST_F(Cli, AFailedRenderLeavesAnExistingImageAlone) {
    ASSERT_EQ(run({"render", "--size", "8", "-o", file("keep.png"), "--quiet"}).status, 0);
    const std::string before = slurp(file("keep.png"));
    EXPECT_EQ(run({"render", "--size", "8", "-o", file("keep.png"), "--set", "nope=1"}).status, 2);
    EXPECT_EQ(slurp(file("keep.png")), before);
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"keep.png"})) << "no temporary file is left behind";
}

// Every bad input: one line naming the problem and what would be valid, the
// exit status of its kind, and no output file.
TEST_F(Cli, BadInputGetsOneClearLineAndNoOutput) {
    std::ofstream(file("not-a-library.so")) << "text";
    fs::create_directory(file("folder.png"));
    const std::string out = file("out.png");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"render", "-o", out, "--set", "lien-width=0.3"}, 2, "unknown parameter \"lien-width\"; nearest: \"Line Width\""},
        {{"render", "-o", out, "--set", "line-width=wide"}, 2, "expected a float"},
        {{"render", "-o", out, "--set", "invert=maybe"}, 2, "expected a bool: true, false, 1, 0, on, off, yes or no"},
        {{"render", "-o", out, "--set", "seed=1.5"}, 2, "expected an int"},
        {{"render", "-o", out, "--set", "fill-color=1,2"}, 2, "expected a colour: R,G,B floats or #RRGGBB"},
        {{"render", "-o", out, "--set", "axis=W"}, 2, "invalid choice \"W\" for \"Axis\"; expected one of \"X\", \"Y\", \"Z\""},
        {{"render", "-o", out, "--set", "axis"}, 2, "expected NAME=VALUE"},
        {{"render", "-o", out, "--size", "0"}, 2, "each from 1 to 16384"},
        {{"render", "-o", out, "--size", "16385"}, 2, "each from 1 to 16384"},
        {{"render", "-o", out, "--size", "8x0"}, 2, "each from 1 to 16384"},
        {{"render", "-o", out, "--bounds", "0,0,0,1"}, 2, "zero area"},
        {{"render", "-o", out, "--bounds", "0,0,1"}, 2, "expected X0,Y0,X1,Y1"},
        {{"render", "-o", out, "--aa", "0"}, 2, "expected 1 to 16"},
        {{"render", "-o", out, "--aa", "17"}, 2, "expected 1 to 16"},
        {{"render", "-o", out, "--threads", "-1"}, 2, "expected 1 to 1024"},
        {{"render", "-o", out, "--threads", "5000"}, 2, "expected 1 to 1024"},
        {{"render", "-o", out, "--scene", "cube"}, 2, "expected plane or sphere"},
        {{"render", "-o", out, "--module", "/nonexistent/vexil.so"}, 1, "module /nonexistent/vexil.so does not exist"},
        {{"render", "-o", out, "--module", file("not-a-library.so")}, 1, "cannot load module"},
        {{"render", "-o", out, "--module", VEXIL_NOT_A_MODULE_PATH}, 1, "lacks the entry point(s) GetNewObject"},
        {{"render", "-o", out, "--module", VEXIL_OTHER_TEMPLATE_PATH}, 1, "not \"Template Texture\""},
        {{"render", "-o", out, "--module", VEXIL_MISREADING_MODULE_PATH, "--set", "gain=1.5"}, 1,
         "the module reads \"Gain\" back as 3, not 1.5"},
        {{"render", "-o", file("out.jpg")}, 2, "expected a .png or .exr file"},
        {{"render", "-o", "/nonexistent/dir/out.png"}, 1, "output directory /nonexistent/dir does not exist"},
        {{"render", "-o", "/proc/out.png"}, 1, "output directory /proc is not writable"},
        {{"render", "-o", "/tmp"}, 2, "expected a .png or .exr file"},
        {{"render", "-o", file("folder.png")}, 1, "is a directory; expected a file name"},
        {{"probe", "1", "x", "0"}, 2, "invalid coordinate \"x\""},
        {{"probe", "-inf", "-x", "0"}, 2, "position: At least 3 required but received 2"},
        {{"probe", "-inf", "0", "0", "-1"}, 2, "position: At Most 3 required but received 4"},
        {{"probe", "--set", "-inf", "0", "0", "0"}, 2, "invalid setting \"-inf\"; expected NAME=VALUE"},
        {{"probe", "1", "2", "3", "--", "-inf", "-nan"}, 2, "The following arguments were not expected: -nan -inf (see"},
        {{"sweep", "-o", out, "--set", "axis=X,W"}, 2, "invalid choice \"W\""},
        {{"render", "--frobnicate"}, 2, "see vexil --help"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        std::string line = c.args[0];
        for (std::size_t k = 1; k < c.args.size(); ++k) line += " " + c.args[k];
        EXPECT_EQ(r.status, c.status) << line << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << line << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << line << ": " << r.err;
        EXPECT_EQ(r.err.rfind("vexil: ", 0), 0u) << line;
        EXPECT_FALSE(fs::exists(out)) << line;
        EXPECT_FALSE(fs::exists(file("out.jpg"))) << line;
        for (const std::string& name : leftovers())
            EXPECT_TRUE(name == "not-a-library.so" || name == "folder.png") << line << " left " << name;
    }
}

// The battery on this machine, and again with glibc's SSE2 cos forced: the
// noise's own cosine paints the reference colours with both; with the C
// library's, the witness items see the variant and the selftest fails.
TEST_F(Cli, SelftestWithEveryCosOfThisMachine) {
    const Result native = run({"selftest"});
    ASSERT_EQ(native.status, 0) << native.out << native.err;
    EXPECT_NE(native.out.find("\nbit-exact (against the "), std::string::npos) << native.out;
    EXPECT_NE(native.out.find("\nnodes paint the same bits only where each one's selftest prints this cos and this hash\n"),
              std::string::npos)
        << native.out;
#if defined(__x86_64__)
    ASSERT_EQ(setenv("GLIBC_TUNABLES", "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-FMA4", 1), 0);
    const Result sse2 = run({"selftest"});
    unsetenv("GLIBC_TUNABLES");
#if !defined(VEXIL_LIBM_COS)
    EXPECT_NE(native.out.find("cos:     portable-cr (the noise's own, correctly rounded"), std::string::npos)
        << native.out;
    ASSERT_EQ(sse2.status, 0) << sse2.out << sse2.err;
    EXPECT_NE(sse2.out.find("\nbit-exact (against the portable-cr colours)\n"), std::string::npos) << sse2.out;
    EXPECT_EQ(sse2.out.substr(sse2.out.find("cos:")), native.out.substr(native.out.find("cos:")));
#else
    EXPECT_EQ(sse2.status, 1) << sse2.out << sse2.err;
    EXPECT_NE(sse2.out.find("cos:     libm, glibc x86-64 SSE2 (rounds as glibc's unfused variants"), std::string::npos)
        << sse2.out;
    EXPECT_NE(sse2.out.find("in 2 of 33 items:\n  cosine witnesses, octaves 16\n  cosine witnesses, octaves 31\n"
                            "every item paints the libm-unfused colours\n"),
              std::string::npos)
        << sse2.out;
#endif
#endif
}

TEST_F(Cli, SelftestOfAModuleWithoutTheBatterysParametersFails) {
    const Result r = run({"selftest", "--module", VEXIL_MISREADING_MODULE_PATH});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("has no parameter \"Line Width\" that the battery sets"), std::string::npos) << r.err;
}

// PNG is display-referred by default (sRGB codes and chunk), linear data with
// --linear (gAMA 1.0, no sRGB chunk), in 8 or 16 bits; EXR stays linear. The
// image data is deflated in bands, in parallel.
// (The chromaticities beside them: tests/cli/colour_test.cpp.)
TEST_F(Cli, PngEncodings) {
    const struct {
        std::vector<std::string> flags;
        int depth;
        bool srgb;
        unsigned half;  // the code of a fill of 0.5
    } cases[] = {
        {{}, 8, true, 188},
        {{"--depth", "16"}, 16, true, 48192},
        {{"--linear"}, 8, false, 128},
        {{"--depth", "16", "--linear"}, 16, false, 32768},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render", "--size", "4", "--bounds", "0,0,4,4", "--quiet",
                                         "--set", "fill color=0.5,0,1", "-o", file("fill.png")};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        ASSERT_EQ(run(args).status, 0) << c.depth << c.srgb;
        vexil::test::PngSamples png;
        ASSERT_TRUE(vexil::test::readPngSamples(file("fill.png"), png));
        EXPECT_EQ(png.depth, c.depth);
        EXPECT_EQ(png.hasSrgb, c.srgb);
        // An sRGB chunk has the gAMA that stands for it beside it.
        EXPECT_TRUE(png.hasGamma);
        EXPECT_EQ(png.gamma, c.srgb ? 0.45455 : 1.0);
        EXPECT_EQ(png.at(1, 1, 0), c.half) << c.depth << c.srgb;
        EXPECT_EQ(png.at(1, 1, 1), 0u);
        EXPECT_EQ(png.at(1, 1, 2), c.depth == 16 ? 65535u : 255u);

        // Read back, the PNG is the light the EXR holds, to within one code.
        std::vector<std::string> exr = args;
        exr[9] = file("fill.exr");
        exr.resize(10);
        ASSERT_EQ(run(exr).status, 0);
        const std::string oneCode = c.depth == 16 ? "0.00002" : "0.004";
        EXPECT_EQ(run({"compare", file("fill.png"), file("fill.exr"), "--fail", oneCode}).status, 0)
            << c.depth << c.srgb;
    }

    // A render whose rows make several bands of the image data (a band holds
    // at most 1 MiB of filtered rows: 682 rows of 512 pixels at 8 bits, 341
    // at 16, so a boundary lies inside each encoding's image): its samples
    // are the codes the tool makes of the EXR's values, its bytes the same
    // for any thread count and run, its stream whole to readers other than
    // libpng, and --like renders it again byte for byte. Cells of random
    // colours and widths, without the noise, which would cost the
    // instrumented builds minutes.
    const std::vector<std::string> tall = {"render", "--size", "512x800", "--quiet", "--set", "line-width=0.9",
                                           "--set", "random_scale=yes", "--set", "Random Color=on",
                                           "--set", "random fill=#3366cc"};
    std::vector<std::string> tallExr = tall;
    tallExr.insert(tallExr.end(), {"-o", file("tall.exr")});
    ASSERT_EQ(run(tallExr).status, 0);
    const Image light = readImage(file("tall.exr"));
    // PNG readers of their own, where installed.
    std::vector<std::string> readers;
    for (const std::string reader : {"pngcheck -q", "iinfo -v"}) {
        const std::string name = reader.substr(0, reader.find(' '));
        if (std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0)
            readers.push_back(reader);
        else
            std::printf("%s is not installed: the PNGs are not read by it\n", name.c_str());
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << (c.srgb ? " sRGB" : " linear"));
        std::vector<std::uint8_t> codes(light.rgb.size() * static_cast<std::size_t>(c.depth / 8));
        vexil::host::pngSampleBytes(light.rgb.data(), light.rgb.size(), c.depth, !c.srgb, codes.data());
        std::string first;
        for (const char* threads : {"1", "8", "8"}) {
            std::vector<std::string> args = tall;
            args.insert(args.end(), {"--threads", threads, "-o", file("tall.png")});
            args.insert(args.end(), c.flags.begin(), c.flags.end());
            ASSERT_EQ(run(args).status, 0) << threads;
            if (!first.empty()) {
                EXPECT_TRUE(slurp(file("tall.png")) == first) << "the same bytes on " << threads << " threads";
                continue;
            }
            first = slurp(file("tall.png"));
            vexil::test::PngSamples png;
            ASSERT_TRUE(vexil::test::readPngSamples(file("tall.png"), png));
            ASSERT_EQ(png.samples.size(), light.rgb.size());
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < png.samples.size(); ++i)
                wrong += png.samples[i] != (c.depth == 16 ? (unsigned{codes[2 * i]} << 8) | codes[2 * i + 1] : unsigned{codes[i]});
            EXPECT_EQ(wrong, 0u) << "samples that are not the EXR's codes";
            // The header, the colour chunks in libpng's order, the texts, the image data, the end.
            const std::vector<std::string> colour =
                c.srgb ? std::vector<std::string>{"gAMA", "sRGB", "cHRM"} : std::vector<std::string>{"gAMA", "cHRM"};
            ASSERT_GE(png.chunks.size(), colour.size() + 4);
            EXPECT_EQ(png.chunks.front(), "IHDR");
            EXPECT_EQ(std::vector<std::string>(png.chunks.begin() + 1, png.chunks.begin() + 1 + colour.size()), colour);
            for (std::size_t k = 1 + colour.size(); k + 2 < png.chunks.size(); ++k) EXPECT_EQ(png.chunks[k], "tEXt") << k;
            EXPECT_EQ(png.chunks[png.chunks.size() - 2], "IDAT") << "one run of IDAT chunks, after the texts";
            EXPECT_EQ(png.chunks.back(), "IEND");
        }
        const std::string check = vexil::test::quote(VEXIL_PYTHON) + " " + vexil::test::quote(VEXIL_CHECK_PNG_STREAM) +
                                  " " + vexil::test::quote(file("tall.png"));
        EXPECT_EQ(std::system(check.c_str()), 0) << "zlib's own reading of the stream, without libpng";
        for (const std::string& reader : readers)
            EXPECT_EQ(std::system((reader + " " + vexil::test::quote(file("tall.png")) + " > /dev/null").c_str()), 0)
                << reader << " refuses the PNG";
        std::vector<std::string> like = {"render", "--like", file("tall.png"), "-o", file("again.png"), "--quiet"};
        like.insert(like.end(), c.flags.begin(), c.flags.end());
        ASSERT_EQ(run(like).status, 0);
        EXPECT_TRUE(slurp(file("again.png")) == first) << "--like renders the file again byte for byte";
    }

    // compare reads a PNG as the light it stands for: within a code of the EXR.
    ASSERT_EQ(run({"render", "--size", "32", "--set", "turbulence=0.5", "-o", file("a.png"), "--quiet"}).status, 0);
    ASSERT_EQ(run({"render", "--size", "32", "--set", "turbulence=0.5", "-o", file("a.exr"), "--quiet"}).status, 0);
    EXPECT_EQ(run({"compare", file("a.png"), file("a.exr"), "--fail", "0.01"}).status, 0);

    const Result depth = run({"render", "--depth", "12", "-o", file("x.png")});
    EXPECT_EQ(depth.status, 2);
    EXPECT_NE(depth.err.find("invalid --depth 12; expected 8 or 16"), std::string::npos) << depth.err;
    const Result exr = run({"render", "--linear", "-o", file("x.exr")});
    EXPECT_EQ(exr.status, 2);
    EXPECT_NE(exr.err.find("--depth and --linear apply to PNG output"), std::string::npos) << exr.err;
}

}  // namespace

namespace {

// One sample per pixel takes a shorter road than several; both store a pixel
// as the mean of its samples, so a -0 channel becomes +0 and a NaN stays NaN,
// the same bits either way.
TEST_F(Cli, ASinglePixelSampleIsStoredAsTheMeanOfOne) {
    for (const char* aa : {"1", "2"}) {
        ASSERT_EQ(run({"render", "--size", "4", "--bounds", "0,0,4,4", "--aa", aa, "--set", "fill color=-0,nan,0.25",
                       "-o", file("signs.exr"), "--quiet"}).status, 0);
        const Image image = readImage(file("signs.exr"));
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(image.at(i, j)[0]), 0u) << aa << ": +0, not -0";
                EXPECT_TRUE(std::isnan(image.at(i, j)[1])) << aa;
                EXPECT_EQ(image.at(i, j)[2], 0.25f) << aa;
            }
    }
}

// Whole numbers on the command line read as the preview and the records read
// them, in decimal: a leading zero makes no octal number, and no prefix a
// hexadecimal or binary one.
TEST_F(Cli, WholeNumbersAreDecimalEverywhere) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* aa;  // what the record says, for a render
    } cases[] = {
        {{"render", "--aa", "010"}, 0, "10"},
        {{"render", "--aa", "+3"}, 0, "3"},
        {{"render", "--aa", "0x2"}, 2, nullptr},
        {{"render", "--aa", "0b1"}, 2, nullptr},
        {{"render", "--threads", "0x2"}, 2, nullptr},
        {{"render", "--depth", "0x10"}, 2, nullptr},
        {{"serve", "--port", "0x50"}, 2, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        if (args[0] == "render") args.insert(args.end(), {"--size", "4", "-o", file("n.png"), "--quiet"});
        const Result r = run(args);
        EXPECT_EQ(r.status, c.status) << args[1] << " " << args[2] << ": " << r.err;
        if (c.aa) {
            const Result info = run({"info", file("n.png")});
            EXPECT_NE(info.out.find(std::string("\naa          ") + c.aa + "\n"), std::string::npos) << info.out;
        } else {
            EXPECT_NE(r.err.find("Could not convert: " + args[1] + " = " + args[2]), std::string::npos) << r.err;
        }
    }
}

}  // namespace
