// A render cut for a farm: windows of the full image, tiles of a grid, frames
// through z, retried tasks, and the stitch that joins the tiles again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/SameBits.h"
#include "tests/cli/PngSamples.h"
#include "tests/cli/Tool.h"
#include "tool/image/ImageFile.h"
#include "tool/image/ImageHeader.h"
#include "tool/render/Record.h"
#include "tool/render/Region.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vexil::host::Image;
using vexil::host::PixelWindow;
using vexil::host::readImage;
using vexil::host::PngTexts;
using vexil::host::readImageHeader;
using vexil::test::Cli;
using vexil::test::Launch;
using vexil::test::ToolProcess;

using Args = std::vector<std::string>;

using vexil::test::operator+;

// Same size and the same bits in every channel of every pixel.
::testing::AssertionResult sameImage(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << a.width << "x" << a.height << " against " << b.width << "x" << b.height;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int k = 0; k < 3; ++k)
                if (!vexil::host::sameBits(a.at(x, y)[k], b.at(x, y)[k]))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " channel " << k << ": "
                                                         << a.at(x, y)[k] << " against " << b.at(x, y)[k];
    return ::testing::AssertionSuccess();
}

std::vector<std::string> entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(directory)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The grids cut every side into parts that differ by at most a pixel, and
// cover the image exactly once, for any side and any number of parts.
TEST(GridWindows, CoverAnyImageOnceWithTheRemainderSpread) {
    for (int width : {1, 2, 7, 100, 4000})
        for (int height : {1, 3, 800})
            for (int columns : {1, 2, 3, 7, 64})
                for (int rows : {1, 2, 5}) {
                    if (columns > width || rows > height) continue;
                    std::vector<int> covered(static_cast<std::size_t>(width) * height, 0);
                    int smallest = width, largest = 0;
                    for (int i = 0; i < columns * rows; ++i) {
                        const PixelWindow w = vexil::host::gridWindow(width, height, columns, rows, i);
                        smallest = std::min(smallest, w.width);
                        largest = std::max(largest, w.width);
                        for (int y = w.y; y < w.y + w.height; ++y)
                            for (int x = w.x; x < w.x + w.width; ++x) ++covered[static_cast<std::size_t>(y) * width + x];
                    }
                    const std::string grid = std::to_string(columns) + "x" + std::to_string(rows) + " over " +
                                             std::to_string(width) + "x" + std::to_string(height);
                    EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; })) << grid;
                    EXPECT_LE(largest - smallest, 1) << grid;
                }
}

// Tile I is the I-th from the top left, row by row; I/N alone the I-th of N
// strips from the top.
TEST(GridWindows, TilesAreNumberedRowByRowFromTheTopLeft) {
    const struct {
        const char* grid;
        const char* tile;
        PixelWindow window;  // in a 40x30 image
    } cases[] = {
        {"3x2", "0", {0, 0, 13, 15}},  {"3x2", "1", {13, 0, 13, 15}},  {"3x2", "2", {26, 0, 14, 15}},
        {"3x2", "3", {0, 15, 13, 15}}, {"3x2", "5", {26, 15, 14, 15}}, {"2x3", "1/6", {20, 0, 20, 10}},
        {"2x3", "2/6", {0, 10, 20, 10}}, {"2x3", "5/6", {20, 20, 20, 10}}, {"3x1", "1", {13, 0, 13, 30}},
        {"1x3", "1", {0, 10, 40, 10}}, {"", "0/3", {0, 0, 40, 10}},    {"", "1/3", {0, 10, 40, 10}},
        {"", "2/3", {0, 20, 40, 10}},  {"", "3/4", {0, 22, 40, 8}},
    };
    for (const auto& c : cases) {
        const std::string line = std::string("--grid ") + c.grid + " --tile " + c.tile;
        const auto chosen = vexil::host::chooseWindow({"", c.grid, c.tile}, 40, 30);
        ASSERT_TRUE(chosen.has_value()) << line;
        const PixelWindow& w = chosen->window;
        EXPECT_EQ((std::array<int, 4>{w.x, w.y, w.width, w.height}),
                  (std::array<int, 4>{c.window.x, c.window.y, c.window.width, c.window.height}))
            << line;
    }
}

// The same through the tool: each tile's file lies at its place in the full
// image and holds the full image's pixels there.
TEST_F(Cli, TilesLieWhereTheirNumberSays) {
    const Args render = {"--size", "40x30", "--set", "random-color=on", "--set", "random fill=0.15,0.3,0.7",
                         "--set", "line-width=0.3", "--bounds", "-3,-2,5,4", "--quiet"};
    ASSERT_EQ(run(Args{"render", "-o", file("full.exr")} + render).status, 0);
    const Image full = readImage(file("full.exr"));
    const struct {
        Args window;
        int x, y, width, height;
    } cases[] = {
        {{"--grid", "3x2", "--tile", "1"}, 13, 0, 13, 15},
        {{"--grid", "3x2", "--tile", "3"}, 0, 15, 13, 15},
        {{"--grid", "3x2", "--tile", "5/6"}, 26, 15, 14, 15},
        {{"--tile", "1/3"}, 0, 10, 40, 10},
        {{"--tile", "2/3"}, 0, 20, 40, 10},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.window) line += a + " ";
        fs::remove(file("tile.exr"));
        ASSERT_EQ(run(Args{"render", "-o", file("tile{i}.exr")} + render + c.window).status, 0) << line;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().starts_with("tile0")) fs::rename(e.path(), file("tile.exr"));
        {
            Imf::InputFile tile(file("tile.exr").c_str());
            EXPECT_EQ(tile.header().dataWindow(),
                      Imath::Box2i(Imath::V2i(c.x, c.y), Imath::V2i(c.x + c.width - 1, c.y + c.height - 1)))
                << line;
        }
        const Image part = readImage(file("tile.exr"));
        ASSERT_EQ(part.width, c.width) << line;
        ASSERT_EQ(part.height, c.height) << line;
        Image expected(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) std::memcpy(expected.at(x, y), full.at(c.x + x, c.y + y), 3 * sizeof(float));
        EXPECT_TRUE(sameImage(part, expected)) << line;
    }
}

// Every tile's pixels are the full render's, bit for bit, and the stitch of
// the tiles is the full render, as EXR and as PNG (the same image data).
TEST_F(Cli, StitchedTilesAreTheFullRender) {
    const Args turbulent = {"--bounds", "-2.3,-1.7,2.9,3.1", "--set", "turbulence=0.6"};
    const struct {
        const char* what;
        Args render;                // the full image
        std::vector<Args> windows;  // each tile's options
    } cases[] = {
        {"uneven 3x2 grid, turbulence", Args{"--size", "101x67"} + turbulent,
         {{"--grid", "3x2", "--tile", "0"}, {"--grid", "3x2", "--tile", "1"}, {"--grid", "3x2", "--tile", "2"},
          {"--grid", "3x2", "--tile", "3/6"}, {"--grid", "3x2", "--tile", "4"}, {"--grid", "3x2", "--tile", "5"}}},
        {"one-pixel strips", Args{"--size", "23x5"} + turbulent,
         {{"--tile", "0/5"}, {"--tile", "1/5"}, {"--tile", "2/5"}, {"--tile", "3/5"}, {"--tile", "4/5"}}},
        {"one-pixel columns", {"--size", "4x3", "--set", "random-color=on", "--set", "random fill=0.15,0.3,0.7"},
         {{"--grid", "4x1", "--tile", "0"}, {"--grid", "4x1", "--tile", "1"}, {"--grid", "4x1", "--tile", "2"},
          {"--grid", "4x1", "--tile", "3"}}},
        {"sphere, --aa 3", {"--size", "61x47", "--scene", "sphere", "--aa", "3", "--scale", "3", "--set", "line-width=0.2"},
         {{"--grid", "2x3", "--tile", "0"}, {"--grid", "2x3", "--tile", "1"}, {"--grid", "2x3", "--tile", "2"},
          {"--grid", "2x3", "--tile", "3"}, {"--grid", "2x3", "--tile", "4"}, {"--grid", "2x3", "--tile", "5"}}},
        {"random colour and scale, regions",
         {"--size", "50x40", "--slice", "0.7", "--set", "random-color=on", "--set", "random-scale=on", "--set",
          "random fill=0.2,0.5,0.1", "--bounds", "-0.37,1.1,3.3,2.9"},
         {{"--region", "0,0,50,13"}, {"--region", "0,13,17,27"}, {"--region", "17,13,33,27"}}},
        // 170 rows of 2048 pixels make a band, and the stitch deflates 16
        // bands at a time: a batch and then the rest.
        {"more bands than the stitch holds at once", {"--size", "2048x2800"}, {{"--tile", "0/2"}, {"--tile", "1/2"}}},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "tiles");
        fs::create_directory(dir / "tiles");
        ASSERT_EQ(run(Args{"render", "-o", file("full.exr"), "--quiet"} + c.render).status, 0) << c.what;
        ASSERT_EQ(run(Args{"render", "-o", file("full.png"), "--quiet"} + c.render).status, 0) << c.what;
        const Image full = readImage(file("full.exr"));
        Args stitch = {"stitch", "--quiet"};
        for (std::size_t k = 0; k < c.windows.size(); ++k) {
            // A tile of a grid or of strips numbers its name; a region names its own.
            const std::string name = "t" + std::to_string(k) + "-";
            const auto r = run(Args{"render", "-o", (dir / "tiles" / (name + "{i}.exr")).string(), "--quiet"} + c.render +
                               c.windows[k]);
            ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
            std::string tile;
            for (const std::string& entry : entries(dir / "tiles"))
                if (entry.starts_with(name)) tile = (dir / "tiles" / entry).string();
            ASSERT_FALSE(tile.empty()) << c.what << ", tile " << k;
            // The tile is the full image's window, wherever the header puts it.
            const vexil::host::ImageWindow place = readImageHeader(tile, PngTexts::BeforePixels).window.value();
            const Image part = readImage(tile);
            Image expected(part.width, part.height);
            for (int y = 0; y < part.height; ++y)
                for (int x = 0; x < part.width; ++x)
                    std::memcpy(expected.at(x, y), full.at(place.x + x, place.y + y), 3 * sizeof(float));
            EXPECT_TRUE(sameImage(part, expected)) << c.what << ", tile " << k;
            stitch.push_back(tile);
        }
        const auto exr = run(stitch + Args{"-o", file("stitched.exr")});
        ASSERT_EQ(exr.status, 0) << c.what << ": " << exr.err;
        EXPECT_TRUE(sameImage(readImage(file("stitched.exr")), full)) << c.what;
        const auto png = run(stitch + Args{"-o", file("stitched.png")});
        ASSERT_EQ(png.status, 0) << c.what << ": " << png.err;
        EXPECT_TRUE(sameImage(readImage(file("stitched.png")), readImage(file("full.png")))) << c.what;
        // The stitch's rows come one by one, the render's all at once: the
        // image data is the same bytes.
        vexil::test::PngSamples stitched, whole;
        ASSERT_TRUE(vexil::test::readChunks(file("stitched.png"), stitched));
        ASSERT_TRUE(vexil::test::readChunks(file("full.png"), whole));
        EXPECT_TRUE(stitched.imageData == whole.imageData) << c.what;
    }
}

// The bounds are the outer pixels' edges: pixel i of W has its centre at
// x0 + (i + 0.5) (x1 - x0) / W, with y up.
TEST_F(Cli, PixelCentresLieHalfAPixelInsideTheBounds) {
    const Args colours = {"--set", "random-color=on", "--set", "random fill=0.15,0.3,0.7"};
    const struct {
        Args view;
        std::vector<std::array<std::string, 3>> centres;  // pixel by pixel, rows from the top
    } cases[] = {
        {{"--size", "2x1", "--bounds", "0,0,2,1"}, {{"0.5", "0.5", "0"}, {"1.5", "0.5", "0"}}},
        {{"--size", "1x2", "--bounds", "0,0,1,2", "--set", "axis=Y"}, {{"0.5", "1.5", "0"}, {"0.5", "0.5", "0"}}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run(Args{"render", "-o", file("two.exr"), "--quiet"} + c.view + colours).status, 0);
        const Image image = readImage(file("two.exr"));
        Args settings(c.view.begin() + 4, c.view.end());
        for (std::size_t k = 0; k < c.centres.size(); ++k) {
            const auto probe = run(Args{"probe", c.centres[k][0], c.centres[k][1], c.centres[k][2]} + colours + settings);
            ASSERT_EQ(probe.status, 0);
            std::istringstream in(probe.out);
            float rgb[3];
            in >> rgb[0] >> rgb[1] >> rgb[2];
            const float* pixel = image.width == 2 ? image.at(static_cast<int>(k), 0) : image.at(0, static_cast<int>(k));
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_TRUE(vexil::host::sameBits(pixel[ch], rgb[ch])) << "pixel " << k << " samples " << c.centres[k][0]
                                                                       << "," << c.centres[k][1];
        }
        // The two centres lie in different gaps, with their own random colours.
        EXPECT_NE(image.rgb[0], image.rgb[3]);
    }
}

std::string exrAttribute(const std::string& path, const char* name) {
    Imf::InputFile file(path.c_str());
    const auto* a = file.header().findTypedAttribute<Imf::StringAttribute>(name);
    return a ? a->value() : "(none)";
}

// A tile says where it lies in the full image and what render it is of; a
// plain render stays as it always was, without either.
TEST_F(Cli, TilesCarryTheirPlaceAndTheRecordOfTheRender) {
    const Args render = {"render", "--size", "40x30", "--bounds", "-2.25,-1.5,2.75,3.125", "--set", "turbulence=0.6",
                         "--grid", "3x2", "--tile", "4", "--quiet"};
    ASSERT_EQ(run(render + Args{"-o", file("tile-{i}.exr")}).status, 0);
    {
        Imf::InputFile tile(file("tile-004.exr").c_str());
        EXPECT_EQ(tile.header().displayWindow(), Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(39, 29)));
        EXPECT_EQ(tile.header().dataWindow(), Imath::Box2i(Imath::V2i(13, 15), Imath::V2i(25, 29)));
    }
    const vexil::host::Record record = vexil::host::readRecord(file("tile-004.exr"));
    for (const char* line : {"Turbulence=0.6", "Octaves=8", "Axis=\"X\""}) {
        bool found = false;
        for (const auto& [name, value] : record.parameters) found = found || name + "=" + value == line;
        EXPECT_TRUE(found) << line;
    }
    EXPECT_EQ(record.moduleName, "Vexil Texture");
    EXPECT_EQ(record.view.size, "40x30");
    EXPECT_EQ(record.view.bounds, "-2.25,-1.5,2.75,3.125");
    EXPECT_EQ(exrAttribute(file("tile-004.exr"), "vexil:tile"), "13,15,13,15 of 40x30");
    EXPECT_EQ(exrAttribute(file("tile-004.exr"), "vexil:settingsDigest"), vexil::host::settingsDigest(record));
    EXPECT_EQ(record.digest.size(), 16u);
    EXPECT_EQ(record.pixels, "float");

    ASSERT_EQ(run(render + Args{"-o", file("tile-{i}.png")}).status, 0);
    const vexil::host::Record png = vexil::host::readRecord(file("tile-004.png"));
    EXPECT_EQ(png.digest, record.digest) << "one render in either format";
    ASSERT_TRUE(png.window);
    EXPECT_EQ(png.window->x, 13);
    EXPECT_EQ(png.window->height, 15);
    EXPECT_EQ(png.pixels, "8-bit sRGB");
    // A PNG holds its place in an oFFs chunk, which the header reader gives as its window.
    const std::optional<vexil::host::ImageWindow> pngPlace =
        readImageHeader(file("tile-004.png"), PngTexts::BeforePixels).window;
    ASSERT_TRUE(pngPlace);
    EXPECT_EQ(pngPlace->x, 13);
    EXPECT_EQ(pngPlace->y, 15);
    vexil::test::PngSamples chunks;
    ASSERT_TRUE(vexil::test::readChunks(file("tile-004.png"), chunks));
    EXPECT_TRUE(chunks.hasOffset);
    EXPECT_EQ(chunks.offsetX, 13);
    EXPECT_EQ(chunks.offsetY, 15);
    EXPECT_EQ(chunks.offsetUnit, 0) << "in pixels";

    ASSERT_EQ(run({"render", "--size", "40x30", "-o", file("plain.exr"), "--quiet"}).status, 0);
    // A whole image carries the record every file has, and no place.
    const vexil::host::Record plain = vexil::host::readRecord(file("plain.exr"));
    EXPECT_FALSE(plain.window);
    EXPECT_EQ(exrAttribute(file("plain.exr"), "vexil:tile"), "(none)");
    ASSERT_EQ(run({"render", "--size", "40x30", "-o", file("plain.png"), "--quiet"}).status, 0);
    ASSERT_TRUE(vexil::test::readChunks(file("plain.png"), chunks));
    EXPECT_FALSE(chunks.hasOffset) << "a whole PNG has no place";
    EXPECT_FALSE(readImageHeader(file("plain.png"), PngTexts::BeforePixels).window);
    EXPECT_EQ(plain.digest.size(), 16u);
    EXPECT_FALSE(plain.parameters.empty());
    for (const char* name : {"tile-004.exr", "plain.exr"})
        EXPECT_EQ(exrAttribute(file(name), "vexil:settings"), "(none)") << "the settings stand in the record once";
}

// {i} and {n} number the tiles, '#' the frames; frame F lies at
// z = slice + F x step, rendered alone or in its sequence.
TEST_F(Cli, OutputNamesNumberTilesAndFrames) {
    ASSERT_EQ(run({"render", "--size", "64", "--grid", "4x4", "--tile", "3", "-o", file("bake.tile-{i}-of-{n}.exr"),
                   "--quiet"})
                  .status,
              0);
    EXPECT_TRUE(fs::exists(file("bake.tile-003-of-016.exr")));

    const Args frames = {"render", "--size", "24x16", "--set", "turbulence=0.5", "--slice", "0.3", "--slice-step",
                         "0.25", "--quiet"};
    ASSERT_EQ(run(frames + Args{"--frames", "2-6:2", "-o", file("seq.####.exr")}).status, 0);
    for (const char* name : {"seq.0002.exr", "seq.0004.exr", "seq.0006.exr"}) EXPECT_TRUE(fs::exists(file(name))) << name;
    EXPECT_FALSE(fs::exists(file("seq.0003.exr")));
    ASSERT_EQ(run(frames + Args{"--frame", "4", "-o", file("one.#.exr")}).status, 0);
    EXPECT_EQ(vexil::test::slurp(file("one.4.exr")), vexil::test::slurp(file("seq.0004.exr")));
    // 0.3 + 4 x 0.25 = 1.3, as --slice 1.3 reads it.
    ASSERT_EQ(run({"render", "--size", "24x16", "--set", "turbulence=0.5", "--slice", "1.3", "-o", file("z.exr"),
                   "--quiet"})
                  .status,
              0);
    EXPECT_TRUE(sameImage(readImage(file("one.4.exr")), readImage(file("z.exr"))));
    EXPECT_EQ(exrAttribute(file("one.4.exr"), "vexil:frame"), "4");
}

// A retried task whose output is already there does nothing; an output of
// another render in its place is rendered anew, and the task says why.
TEST_F(Cli, SkipExistingLeavesAFinishedTaskAlone) {
    const std::string done = file("t-001.exr");
    const Args task = {"render", "--size", "32", "--tile", "1/4", "--skip-existing", "-o", file("t-{i}.exr")};
    ASSERT_EQ(run(task).status, 0);
    struct stat before {};
    ASSERT_EQ(::stat(done.c_str(), &before), 0);
    const auto again = run(task);
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("skipped"), std::string::npos) << again.out;
    struct stat after {};
    ASSERT_EQ(::stat(done.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "the file was replaced";

    // Another render written under the name, and another tile copied over it.
    ASSERT_EQ(run({"render", "--size", "32", "--tile", "2/4", "-o", file("t-{i}.exr"), "--quiet"}).status, 0);
    const struct {
        const char* what;
        Args made;  // what puts the other file in place
        std::string says;
    } others[] = {
        {"other settings", task + Args{"--set", "line-width=0.3"}, "it holds another render (parameter Line Width=0.3 against parameter Line Width=0.1)"},
        {"another tile", {}, "it holds the window 0,16,32,8, not the window 0,8,32,8"},
    };
    for (const auto& other : others) {
        if (other.made.empty())
            fs::copy_file(file("t-002.exr"), done, fs::copy_options::overwrite_existing);
        else
            ASSERT_EQ(run(other.made).status, 0) << other.what;
        ASSERT_EQ(::stat(done.c_str(), &after), 0);
        const auto r = run(task);
        EXPECT_EQ(r.status, 0) << other.what << r.err;
        EXPECT_EQ(r.out.find("skipped"), std::string::npos) << other.what;
        EXPECT_NE(r.out.find(done + ": " + other.says + "; rendering it again\n"), std::string::npos) << r.out;
        struct stat now {};
        ASSERT_EQ(::stat(done.c_str(), &now), 0);
        EXPECT_NE(now.st_ino, after.st_ino) << other.what << ": rendered anew";
    }
    // The same render stored otherwise is not what was asked for; once stored so, it is.
    ASSERT_EQ(run(task).status, 0);
    const auto half = run(task + Args{"-d", "half"});
    EXPECT_EQ(half.status, 0) << half.err;
    EXPECT_EQ(half.out.find("skipped"), std::string::npos) << half.out;
    EXPECT_NE(half.out.find("it stores its pixels as float, not half as asked"), std::string::npos) << half.out;
    const auto halfAgain = run(task + Args{"-d", "half"});
    EXPECT_NE(halfAgain.out.find("skipped"), std::string::npos) << halfAgain.out;
    // --quiet says nothing either way.
    EXPECT_EQ(run(task + Args{"--quiet"}).out, "");
}

// Bad input: one line that says what is wrong, and no output.
TEST_F(Cli, BadFarmInputGetsOneLineAndNoOutput) {
    const std::string out = file("out.exr");
    ASSERT_EQ(run({"render", "--size", "40x30", "--grid", "2x2", "--tile", "0", "-o", file("a{i}.exr"), "--quiet"}).status, 0);
    ASSERT_EQ(run({"render", "--size", "40x30", "--grid", "2x2", "--tile", "1", "-o", file("a{i}.exr"), "--quiet"}).status, 0);
    ASSERT_EQ(run({"render", "--size", "40x30", "--grid", "2x2", "--tile", "2", "-o", file("a{i}.exr"), "--quiet"}).status, 0);
    ASSERT_EQ(run({"render", "--size", "40x30", "--grid", "2x2", "--tile", "3", "-o", file("a{i}.exr"), "--quiet"}).status, 0);
    ASSERT_EQ(run({"render", "--size", "40x30", "--region", "10,10,20,20", "-o", file("middle.exr"), "--quiet"}).status, 0);
    ASSERT_EQ(run({"render", "--size", "40x30", "--grid", "2x2", "--tile", "3", "--set", "seed=5", "-o", file("other-{i}.exr"),
                   "--quiet"})
                  .status,
              0);
    ASSERT_EQ(run({"render", "--size", "40x40", "--grid", "2x2", "--tile", "3", "-o", file("taller-{i}.exr"), "--quiet"}).status, 0);
    ASSERT_EQ(run({"render", "--size", "40x30", "--grid", "2x2", "--tile", "3", "-o", file("a{i}.png"), "--quiet"}).status, 0);
    ASSERT_EQ(run({"render", "--size", "40x30", "-o", file("plain.exr"), "--quiet"}).status, 0);
    ASSERT_EQ(run({"compare", file("a000.exr"), file("a000.exr"), "-o", file("difference.exr")}).status, 0);
    const std::string a0 = file("a000.exr"), a1 = file("a001.exr"), a2 = file("a002.exr"), a3 = file("a003.exr");

    const struct {
        Args args;
        int status;
        std::string says;
    } cases[] = {
        {{"render", "--grid", "4x4", "--tile", "16"}, 2, "--tile index 16 is out of range; the grid has 16 tiles, 0 to 15"},
        {{"render", "--tile", "5/5"}, 2, "out of range"},
        {{"render", "--tile", "3"}, 2, "--tile 3 needs --grid CxR, or the tile count as I/N"},
        {{"render", "--grid", "4x4", "--tile", "1/8"}, 2, "--tile 1/8 counts 8 tiles but --grid 4x4 has 16"},
        {{"render", "--grid", "4x4"}, 2, "needs --tile"},
        {{"render", "--grid", "4by4", "--tile", "0"}, 2, "invalid --grid"},
        {{"render", "--tile", "-1/4"}, 2, "invalid --tile"},
        {{"render", "--region", "500,0,13,10"}, 2, "--region 500,0,13,10 lies outside the 512x512 image"},
        {{"render", "--region", "0,0,0,10"}, 2, "invalid --region"},
        {{"render", "--region", "1,2,3"}, 2, "invalid --region"},
        {{"render", "--region", "0,0,4,4", "--tile", "0/2"}, 2, "without --grid and --tile"},
        {{"render", "--size", "20000"}, 2, "expected W or WxH, each from 1 to 16384"},
        {{"render", "--size", "20000", "--tile", "0/2"}, 2, "one render paints at most 16384 a side"},
        {{"render", "--size", "2000000", "--tile", "0/200"}, 2, "each from 1 to 1048576"},
        {{"render", "--size", "10", "--grid", "11x1", "--tile", "0"}, 2, "does not fit the 10x10 image"},
        {{"render", "--frames", "5-2"}, 2, "invalid --frames"},
        {{"render", "--frames", "0-3:0"}, 2, "invalid --frames"},
        {{"render", "--frame", "x"}, 2, "invalid --frame"},
        {{"render", "--frames", "0-10:5", "--frame", "3"}, 2, "--frames 0-10:5 and --frame 3 both choose the frames"},
        {{"render", "--frames", "0-3"}, 2, "put '#' in the output name"},
        {{"render", "--frames", "0-3", "--slice-step", "inf"}, 2, "invalid --slice-step"},
        {{"stitch", a0, a1, a2}, 2, "no tile covers pixels 20,15,20,15 of the 40x30 image: a tile is missing"},
        {{"stitch", a0, a1, a2, a3, file("middle.exr")}, 2, "overlap at pixels 10,10,10,5"},
        {{"stitch", a0, a1, a2, file("other-003.exr")}, 2, "is of another render than"},
        {{"stitch", a0, a1, a2, file("taller-003.exr")}, 2, "is of a 40x40 image, the first tile of a 40x30 one"},
        {{"stitch", a0, a1, a2, file("a003.png")}, 2,
         "tile " + file("a003.png") + " is a PNG of 8-bit sRGB, " + a0 + " an OpenEXR file of float; render every "
         "tile to .png or every tile to .exr"},
        // A whole render of the same settings is a tile of all of the image.
        {{"stitch", a0, a1, a2, file("plain.exr")}, 2, "overlap at pixels 0,0,20,15"},
        {{"stitch", a0, a1, a2, file("difference.exr")}, 2, "carries no render record"},
        {{"stitch", a0, a1, a2, file("missing.exr")}, 1, "image " + file("missing.exr") + " does not exist"},
        {{"stitch", a0, a1, a2, a3, "--threads", "-1"}, 2, "invalid --threads -1"},
        {{"stitch", a0, a1, a2, a3, "--depth", "16"}, 2, "--depth and --linear apply to PNG output"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args + Args{"-o", out});
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(r.status, c.status) << line << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << line << "says: " << r.err;
        EXPECT_TRUE(vexil::test::hasLines(r.err, 1)) << line << r.err;
        EXPECT_FALSE(fs::exists(out)) << line;
    }
    // "another render" names the setting that differs.
    const auto other = run({"stitch", a0, a1, a2, file("other-003.exr"), "-o", out});
    EXPECT_NE(other.err.find("parameter Seed=5 against parameter Seed=118"), std::string::npos) << other.err;
}

// A PNG's chunks, to rewrite: each chunk's type and data, and the file made
// of them again with their CRCs.
struct Chunk {
    std::string type, data;
};

std::vector<Chunk> pngChunks(const std::string& bytes) {
    std::vector<Chunk> chunks;
    const auto word = [&](std::size_t at) {
        return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
               (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
               (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = word(at);
        chunks.push_back({bytes.substr(at + 4, 4), bytes.substr(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

void writePngChunks(const std::string& path, const std::vector<Chunk>& chunks) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    for (const Chunk& chunk : chunks) {
        const std::string typed = chunk.type + chunk.data;
        bytes += bigEndian(static_cast<std::uint32_t>(chunk.data.size())) + typed +
                 bigEndian(static_cast<std::uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

// The oFFs chunk's data: x, y and the unit.
std::string offsetChunk(std::int32_t x, std::int32_t y, char unit) {
    return bigEndian(static_cast<std::uint32_t>(x)) + bigEndian(static_cast<std::uint32_t>(y)) + std::string(1, unit);
}

// The same file with one sample changed: the image data inflated, a byte of
// the second pixel's red raised by one, deflated again into one IDAT chunk,
// every CRC right. Only the record's digest can tell.
void replacePixel(const std::string& from, const std::string& to) {
    std::vector<Chunk> chunks = pngChunks(vexil::test::slurp(from));
    std::string data;
    for (const Chunk& chunk : chunks)
        if (chunk.type == "IDAT") data += chunk.data;
    std::vector<Bytef> filtered(1 << 20);
    uLongf size = filtered.size();
    ASSERT_EQ(uncompress(filtered.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()), Z_OK);
    ASSERT_GT(size, 8u);
    filtered[4] = static_cast<Bytef>(filtered[4] + 1);  // after the filter byte and the first pixel's 3 bytes
    std::vector<Bytef> deflated(compressBound(size));
    uLongf made = deflated.size();
    ASSERT_EQ(compress(deflated.data(), &made, filtered.data(), size), Z_OK);
    std::vector<Chunk> out;
    for (const Chunk& chunk : chunks) {
        if (chunk.type != "IDAT")
            out.push_back(chunk);
        else if (out.back().type != "IDAT")
            out.push_back({"IDAT", std::string(reinterpret_cast<const char*>(deflated.data()), made)});
    }
    writePngChunks(to, out);
}

// PNG tiles of each depth and transfer (a display's codes too) stitch to
// the PNG a whole render makes: the same codes, image data and digests; each
// tile holds its place in oFFs, which other readers see too. A stitch keeps
// the tiles' codes, so it needs no --depth or --linear, and takes the tiles'
// own.
TEST_F(Cli, StitchedPngTilesAreTheWholePng) {
    const Args grid = {"--grid", "2x2", "--tile"};
    const struct {
        const char* what;
        Args render;  // the full image and its storage
        bool small;   // small enough to compare sample by sample
    } cases[] = {
        {"8-bit sRGB", {"--size", "41x29", "--set", "turbulence=0.6", "--bounds", "-2.3,-1.7,2.9,3.1"}, true},
        {"16-bit sRGB", {"--size", "41x29", "--set", "turbulence=0.6", "--depth", "16"}, true},
        {"8-bit linear", {"--size", "41x29", "--set", "random-color=on", "--linear"}, true},
        {"16-bit linear", {"--size", "41x29", "--scene", "sphere", "--aa", "2", "--linear", "--depth", "16"}, true},
        // A display space's codes, converted by OpenColorIO, pass through as they are.
        {"8-bit display codes", {"--size", "41x29", "--colorspace", "sRGB", "--ocio", VEXIL_OCIO_CONFIG}, true},
        // 682 rows of 16384 16-bit pixels make a band of the stitch: the
        // tiles' rows cross the bands' edges.
        {"more bands than the stitch holds at once", {"--size", "16384x1400", "--depth", "16"}, false},
    };
    const bool oiio = std::system("command -v oiiotool >/dev/null 2>&1") == 0;
    if (!oiio) std::printf("oiiotool is not installed (Debian's openimageio-tools): its reading of oFFs is not checked\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "tiles");
        fs::create_directory(dir / "tiles");
        ASSERT_EQ(run(Args{"render", "-o", file("full.png"), "--quiet"} + c.render).status, 0);
        const vexil::host::Record whole = vexil::host::readRecord(file("full.png"));
        vexil::test::PngSamples full;
        ASSERT_TRUE(c.small ? vexil::test::readPngSamples(file("full.png"), full)
                            : vexil::test::readChunks(file("full.png"), full));
        Args stitch = {"stitch", "--quiet"};
        for (int k = 0; k < 4; ++k) {
            const std::string tile = (dir / "tiles" / ("t00" + std::to_string(k) + ".png")).string();
            const auto r = run(Args{"render", "-o", (dir / "tiles" / "t{i}.png").string(), "--quiet"} + c.render +
                               grid + Args{std::to_string(k)});
            ASSERT_EQ(r.status, 0) << r.err;
            stitch.push_back(tile);
            // The place in oFFs, read by the tool's reader and byte by byte, is the record's window.
            const vexil::host::Record record = vexil::host::readRecord(tile);
            ASSERT_TRUE(record.window);
            const auto place = readImageHeader(tile, PngTexts::BeforePixels).window;
            ASSERT_TRUE(place);
            EXPECT_EQ(place->x, record.window->x);
            EXPECT_EQ(place->y, record.window->y);
            vexil::test::PngSamples part;
            ASSERT_TRUE(c.small ? vexil::test::readPngSamples(tile, part) : vexil::test::readChunks(tile, part));
            EXPECT_TRUE(part.hasOffset);
            EXPECT_EQ(part.offsetX, record.window->x);
            EXPECT_EQ(part.offsetY, record.window->y);
            EXPECT_EQ(part.offsetUnit, 0);
            if (c.small) {
                bool same = part.width == static_cast<unsigned>(record.window->width) &&
                            part.height == static_cast<unsigned>(record.window->height);
                for (unsigned y = 0; same && y < part.height; ++y)
                    for (unsigned x = 0; same && x < part.width; ++x)
                        for (unsigned ch = 0; ch < 3; ++ch)
                            same = same && part.at(x, y, ch) == full.at(record.window->x + x, record.window->y + y, ch);
                EXPECT_TRUE(same) << "tile " << k << " is the whole render's window";
            }
            if (oiio && k == 3) {
                const std::string info = file("oiio.txt");
                ASSERT_EQ(std::system(("oiiotool --info -v " + vexil::test::quote(tile) + " >" + info).c_str()), 0);
                const std::string origin = "origin: x=" + std::to_string(record.window->x) +
                                           ", y=" + std::to_string(record.window->y);
                EXPECT_NE(vexil::test::slurp(info).find(origin), std::string::npos) << vexil::test::slurp(info);
            }
        }
        const auto r = run(stitch + Args{"-o", file("stitched.png")});
        ASSERT_EQ(r.status, 0) << r.err;
        vexil::test::PngSamples stitched;
        ASSERT_TRUE(c.small ? vexil::test::readPngSamples(file("stitched.png"), stitched)
                            : vexil::test::readChunks(file("stitched.png"), stitched));
        EXPECT_EQ(stitched.depth, full.depth);
        EXPECT_EQ(stitched.hasSrgb, full.hasSrgb);
        EXPECT_EQ(stitched.hasGamma, full.hasGamma);
        EXPECT_EQ(stitched.gamma, full.gamma);
        EXPECT_FALSE(stitched.hasOffset) << "the whole image has no place";
        EXPECT_TRUE(stitched.samples == full.samples) << "the same codes";
        EXPECT_TRUE(stitched.imageData == full.imageData) << "the same image data";
        if (c.small) {
            EXPECT_TRUE(sameImage(readImage(file("stitched.png")), readImage(file("full.png"))));
        }
        const vexil::host::Record joined = vexil::host::readRecord(file("stitched.png"));
        EXPECT_EQ(joined.pixelsDigest, whole.pixelsDigest);
        EXPECT_EQ(joined.digest, whole.digest);
        EXPECT_EQ(joined.pixels, whole.pixels);
        EXPECT_FALSE(joined.window);
        EXPECT_EQ(joined.pixelsMismatch, "");
        if (!c.small) continue;
        // The tiles' own --depth and --linear, given, make the same file.
        Args storage;
        for (std::size_t a = 0; a < c.render.size(); ++a)
            if (c.render[a] == "--linear")
                storage.push_back("--linear");
            else if (c.render[a] == "--depth")
                storage = storage + Args{"--depth", c.render[a + 1]};
        const auto again = run(stitch + storage + Args{"-o", file("again.png")});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(vexil::test::slurp(file("again.png")), vexil::test::slurp(file("stitched.png")));
    }
}

// PNG tiles that cannot stitch: of another storage than the first, bound
// for an OpenEXR image, asked for another encoding, placed otherwise than
// their records say, or damaged. One line each, and nothing written.
TEST_F(Cli, PngTilesThatCannotStitchGetOneLineAndNoOutput) {
    const Args render = {"render", "--size", "40x30", "--set", "turbulence=0.4", "--grid", "2x2", "--quiet"};
    for (int k = 0; k < 4; ++k) {
        const std::string i = std::to_string(k);
        ASSERT_EQ(run(render + Args{"--tile", i, "-o", file("p{i}.png")}).status, 0);
        ASSERT_EQ(run(render + Args{"--tile", i, "-o", file("e{i}.exr")}).status, 0);
        ASSERT_EQ(run(render + Args{"--tile", i, "--depth", "16", "-o", file("deep{i}.png")}).status, 0);
        ASSERT_EQ(run(render + Args{"--tile", i, "--linear", "-o", file("linear{i}.png")}).status, 0);
    }
    ASSERT_EQ(run({"render", "--size", "40x30", "--set", "turbulence=0.4", "-o", file("whole.png"), "--quiet"}).status, 0);
    for (const char* k : {"0", "1"})
        ASSERT_EQ(run({"render", "--size", "20000x2", "--grid", "2x1", "--tile", k, "-o", file("wide{i}.png"), "--quiet"})
                      .status,
                  0);
    const std::string p0 = file("p000.png"), p1 = file("p001.png"), p2 = file("p002.png"), p3 = file("p003.png");
    // Tile 3 (at 20,15) with its oFFs rewritten, removed, or its pixels changed.
    const std::vector<Chunk> chunks = pngChunks(vexil::test::slurp(p3));
    const auto rewritten = [&](const std::string& name, const std::optional<std::string>& offset) {
        std::vector<Chunk> out;
        for (const Chunk& chunk : chunks)
            if (chunk.type != "oFFs")
                out.push_back(chunk);
            else if (offset)
                out.push_back({"oFFs", *offset});
        writePngChunks(file(name), out);
        return file(name);
    };
    const std::string atOrigin = rewritten("at-origin.png", offsetChunk(0, 0, 0));
    const std::string inMicrometres = rewritten("micrometres.png", offsetChunk(20, 15, 1));
    const std::string unplaced = rewritten("unplaced.png", std::nullopt);
    replacePixel(p3, file("replaced.png"));
    std::string broken = vexil::test::slurp(p3);
    const std::size_t idat = broken.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    broken[idat + 6] = static_cast<char>(broken[idat + 6] ^ 0x10);  // a byte of the image data, its CRC left
    std::ofstream(file("broken.png"), std::ios::binary) << broken;

    const fs::path outputs = dir / "out";
    const struct {
        Args args;
        const char* output;
        int status;
        std::string says;
    } cases[] = {
        {{p0, p1, p2, file("e003.exr")}, "out.png", 2,
         "tile " + file("e003.exr") + " is an OpenEXR file of float, " + p0 + " a PNG of 8-bit sRGB; render every tile "
         "to .png or every tile to .exr"},
        {{p0, p1, p2, file("deep003.png")}, "out.png", 2,
         "tile " + file("deep003.png") + " stores its pixels as 16-bit sRGB, " + p0 + " as 8-bit sRGB; render every "
         "tile with the same --depth and --linear"},
        {{p0, p1, p2, file("linear003.png")}, "out.png", 2, "stores its pixels as 8-bit linear, " + p0 + " as 8-bit sRGB"},
        {{p0, p1, p2, p3}, "out.exr", 2,
         "the tiles are PNGs of 8-bit sRGB codes, not the render's values; stitch them to .png, or render the tiles as "
         ".exr for an OpenEXR image"},
        {{p0, p1, p2, p3, "--depth", "16"}, "out.png", 2,
         "the tiles store 8-bit sRGB codes, which their stitch keeps as they are; leave out --depth and --linear, or "
         "give the tiles' own"},
        {{p0, p1, p2, p3, "--linear"}, "out.png", 2, "leave out --depth and --linear"},
        {{p0, p1, p2, atOrigin}, "out.png", 1,
         "cannot stitch " + atOrigin + ": its record places it at 20,15,20,15, its pixels lie at 0,0,20,15"},
        {{p0, p1, p2, inMicrometres}, "out.png", 1, "its oFFs chunk gives its offset in micrometres"},
        {{p0, p1, p2, unplaced}, "out.png", 2,
         "cannot stitch " + unplaced + ": it carries no oFFs chunk, so its pixels do not say where they lie"},
        // A whole render of the same settings is a tile of all of the image, at the origin.
        {{p0, p1, p2, p3, file("whole.png")}, "out.png", 2, "overlap at pixels 0,0,20,15"},
        {{p0, p1, p2, file("replaced.png")}, "out.png", 1,
         "cannot stitch " + file("replaced.png") + ": its pixels are not those its record names"},
        {{p0, p1, p2, file("broken.png")}, "out.png", 1, "cannot read " + file("broken.png") + ": "},
        {{file("wide000.png"), file("wide001.png")}, "out.png", 2,
         "a PNG holds at most 16384 pixels a side; this image is 20000x2: render the tiles as .exr"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        fs::remove_all(outputs);
        fs::create_directory(outputs);
        const auto r = run(Args{"stitch"} + c.args + Args{"-o", (outputs / c.output).string()});
        EXPECT_EQ(r.status, c.status) << line << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << line << "says: " << r.err;
        EXPECT_TRUE(vexil::test::hasLines(r.err, 1)) << line << r.err;
        EXPECT_EQ(entries(outputs), std::vector<std::string>{}) << line;
    }
    // The untouched tiles stitch, and a PNG tile whose place disagrees is one
    // whose record vexil info finds its pixels misplaced against.
    EXPECT_EQ(run({"stitch", p0, p1, p2, p3, "-o", file("out.png"), "--quiet"}).status, 0);
    const auto info = run({"info", atOrigin});
    EXPECT_NE((info.out + info.err).find("the record says 20,15,20,15 of 40x30, the file holds 20x15 pixels at 0,0"),
              std::string::npos)
        << info.out << info.err;
}

// A PNG tile that is done is skipped, as an OpenEXR one is; one without its
// place (an older vexil's) is rendered again, and then has it.
TEST_F(Cli, SkipExistingTakesAPngTileByItsPlace) {
    const std::string done = file("t-001.png");
    const Args task = {"render", "--size", "32", "--tile", "1/4", "--skip-existing", "-o", file("t-{i}.png")};
    ASSERT_EQ(run(task).status, 0);
    EXPECT_NE(run(task).out.find("skipped"), std::string::npos);
    std::vector<Chunk> unplaced;
    for (const Chunk& chunk : pngChunks(vexil::test::slurp(done)))
        if (chunk.type != "oFFs") unplaced.push_back(chunk);
    writePngChunks(done, unplaced);
    const auto r = run(task);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(done + ": its header stores its pixels otherwise than its record says; rendering it again"),
              std::string::npos)
        << r.out;
    const auto place = readImageHeader(done, PngTexts::BeforePixels).window;
    ASSERT_TRUE(place);
    EXPECT_EQ(place->y, 8);
}

// SIGTERM or SIGINT in the middle of a tile's render or of a stitch: ended by
// that signal, nothing left beside the output.
TEST_F(Cli, InterruptedTilesAndStitchesLeaveNothingBehind) {
    const fs::path tiles = dir / "tiles", outputs = dir / "out";
    fs::create_directory(tiles);
    for (const char* index : {"0", "1"})
        ASSERT_EQ(run({"render", "--size", "4096", "--tile", std::string(index) + "/2", "-o", (tiles / "t{i}.exr").string(),
                       "--quiet"})
                      .status,
                  0);
    const struct {
        const char* what;
        Args args;
        int signal;
    } cases[] = {
        {"tile", {"render", "--size", "65536x2048", "--region", "0,0,2048,2048", "--aa", "16", "--threads", "2",
                  "--set", "turbulence=0.5", "--quiet"}, SIGTERM},
        {"stitch", {"stitch", (tiles / "t000.exr").string(), (tiles / "t001.exr").string(), "--threads", "1", "--quiet"}, SIGTERM},
        {"stitch", {"stitch", (tiles / "t000.exr").string(), (tiles / "t001.exr").string(), "--threads", "1", "--quiet"}, SIGINT},
    };
    for (const auto& c : cases) {
        for (bool named : {false, true}) {
            const std::string line = std::string(c.what) + ", " + strsignal(c.signal) + (named ? ", named" : "");
            Launch launch;
            launch.args = c.args + Args{"-o", (outputs / "out.exr").string()};
            if (named) launch.withoutUnnamedFiles();
            // On a loaded machine the command may end between the look that
            // finds it at work and the signal: then it is run again.
            bool caught = false;
            for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
                fs::remove_all(outputs);
                fs::create_directory(outputs);
                ToolProcess tool(launch);
                const auto atWork = [&] {
                    if (!named) return tool.holdsFileIn(outputs);
                    const std::vector<std::string> names = entries(outputs);
                    return !names.empty() && names != std::vector<std::string>{"out.exr"};
                };
                if (!vexil::test::eventually(atWork, 20s)) {
                    tool.wait(20s);
                    continue;
                }
                tool.signal(c.signal);
                const int status = tool.wait(20s);
                if (status == 0 && entries(outputs) == std::vector<std::string>{"out.exr"}) continue;
                EXPECT_EQ(status, 128 + c.signal) << line;
                EXPECT_EQ(entries(outputs), std::vector<std::string>{}) << line;
                caught = true;
            }
            EXPECT_TRUE(caught) << line << ": never signalled at work in three runs";
        }
    }
}

}  // namespace
