// OpenEXR storage: every compression, tiles and mip-map levels, from render
// and stitch. Lossless files read back to the render's bits through the
// tool's reader, lossy ones near them and recorded as such; every level of
// a mip-mapped file is the box mean of the level above, worked out here on
// its own; and where OpenImageIO's oiiotool or OpenEXR's exrheader is
// installed, they read the files as the tool wrote them.
#include <gtest/gtest.h>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfTileDescription.h>

#include <Imath/half.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/cli/Tool.h"
#include "tool/image/ImageFile.h"
#include "tool/image/MipLevels.h"
#include "tool/render/Record.h"

namespace {

using vexil::host::Image;
using vexil::host::readExrLevels;
using vexil::host::readImage;
using vexil::host::readRecord;
using vexil::test::Cli;
using vexil::test::Result;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

using vexil::test::operator+;

// An odd size, many values: every box shape of the levels turns up.
const Args kRender = {"render", "--quiet", "--size", "37x23", "--set", "turbulence=0.6", "--set",
                      "line color=0.2,3.5,0.001"};

// The files of dir whose names begin with prefix, sorted: the tiles that
// {i} named.
std::vector<std::string> named(const fs::path& dir, const std::string& prefix) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(prefix)) paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

Imf::Header headerOf(const std::string& path) { return Imf::InputFile(path.c_str()).header(); }

bool sameBits(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.rgb.data(), b.rgb.data(), a.rgb.size() * sizeof(float)) == 0;
}

// The half nearest d, ties to the even one, found among the neighbours of a
// first guess by their distances in double.
float nearestHalf(double d) {
    // At and past the midpoint above the largest half, IEEE rounding overflows.
    if (std::fabs(d) >= 65520.0) return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(d));
    const Imath::half guess(static_cast<float>(d));
    float best = guess;
    for (const int step : {-1, 1}) {
        Imath::half other;
        other.setBits(static_cast<unsigned short>(guess.bits() + step));
        if (!std::isfinite(static_cast<float>(other))) continue;
        const double a = std::fabs(static_cast<double>(best) - d), b = std::fabs(static_cast<double>(other) - d);
        if (b < a || (b == a && (other.bits() & 1) == 0)) best = other;
    }
    return best;
}

// The level below above: each pixel the mean of the source pixels whose
// left (top) index halves to it, the last output pixel of an odd side taking
// the last source pixel too; a side of 1 stays 1.
Image boxMean(const Image& above, bool half) {
    const auto below = [](int n) { return std::max(1, n / 2); };
    Image out(below(above.width), below(above.height));
    const auto span = [](int i, int n, int outSide, int& first, int& last) {
        first = n == 1 ? 0 : 2 * i;
        last = n == 1 ? 0 : (i + 1 == outSide ? n - 1 : 2 * i + 1);
    };
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int x0, x1, y0, y1;
                span(x, above.width, out.width, x0, x1);
                span(y, above.height, out.height, y0, y1);
                double total = 0;
                for (int sy = y0; sy <= y1; ++sy) {
                    double row = 0;
                    for (int sx = x0; sx <= x1; ++sx)
                        row += above.rgb[(static_cast<std::size_t>(sy) * above.width + sx) * 3 + c];
                    total += row;
                }
                const double mean = total / ((x1 - x0 + 1) * (y1 - y0 + 1));
                out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3 + c] =
                    half ? nearestHalf(mean) : static_cast<float>(mean);
            }
    return out;
}

// The levels' means round once to a half: never to a float first, which
// would turn a value just past a midpoint into a tie.
TEST(MipLevels, MeansRoundOnceToTheNearestHalf) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double mean, half;
    } cases[] = {
        {1 + std::ldexp(1.0, -11) + std::ldexp(1.0, -40), 1 + std::ldexp(1.0, -10)},
        {-(1 + std::ldexp(1.0, -11) + std::ldexp(1.0, -40)), -(1 + std::ldexp(1.0, -10))},
        {1 + std::ldexp(1.0, -11), 1},                                   // a tie, to the even one
        {1 + 3 * std::ldexp(1.0, -11), 1 + std::ldexp(1.0, -9)},         // a tie, up to the even one
        {1 + std::ldexp(1.0, -11) - std::ldexp(1.0, -40), 1},
        {std::ldexp(1.0, -25) + std::ldexp(1.0, -60), std::ldexp(1.0, -24)},  // the least subnormal
        {std::ldexp(1.0, -25), 0},
        {65519.0, 65504.0},
        {65520.0, inf},
        {0.1, static_cast<double>(static_cast<float>(Imath::half(0.1f)))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<double>(vexil::host::roundToHalf(c.mean)), c.half) << c.mean;
        EXPECT_EQ(static_cast<double>(nearestHalf(c.mean)), c.half) << c.mean << " (the test's own rounding)";
    }
}

// Checks levels against a plain render (level 0, bit for bit) and each level
// below against the box mean of the one above.
void expectMipLevels(const std::vector<Image>& levels, const Image& plain, bool half, const std::string& what) {
    ASSERT_FALSE(levels.empty()) << what;
    EXPECT_TRUE(sameBits(levels[0], plain)) << what << ": level 0 is the plain render";
    int expected = 1;
    for (int side = std::max(plain.width, plain.height); side > 1; side /= 2) ++expected;
    ASSERT_EQ(static_cast<int>(levels.size()), expected) << what;
    for (std::size_t l = 1; l < levels.size(); ++l)
        EXPECT_TRUE(sameBits(levels[l], boxMean(levels[l - 1], half))) << what << ": level " << l;
    EXPECT_EQ(levels.back().width * levels.back().height, 1) << what;
}

struct Lossless {
    const char* word;
    Imf::Compression compression;
};
struct Lossy {
    const char* word;
    Imf::Compression compression;
    double tolerance;  // |stored - rendered| <= tolerance x max(1, |rendered|)
};

TEST_F(Cli, EveryLosslessCompressionReadsBackToTheRendersBits) {
    const Lossless cases[] = {{"none", Imf::NO_COMPRESSION}, {"rle", Imf::RLE_COMPRESSION},
                              {"zips", Imf::ZIPS_COMPRESSION}, {"zip", Imf::ZIP_COMPRESSION},
                              {"piz", Imf::PIZ_COMPRESSION}};
    for (const char* type : {"float", "half"}) {
        const std::string plain = file(std::string("plain-") + type + ".exr");
        ASSERT_EQ(run(kRender + Args{"-d", type, "-o", plain}).status, 0);
        const Image expected = readImage(plain);
        for (const Lossless& c : cases) {
            const std::string what = std::string(type) + " " + c.word;
            const std::string path = file(std::string(c.word) + "-" + type + ".exr");
            const Result r = run(kRender + Args{"-d", type, "--compression", c.word, "-o", path});
            ASSERT_EQ(r.status, 0) << what << r.err;
            EXPECT_EQ(headerOf(path).compression(), c.compression) << what;
            EXPECT_TRUE(sameBits(readImage(path), expected)) << what;
            const std::string pixels = readRecord(path).pixels;
            EXPECT_EQ(pixels, c.compression == Imf::ZIP_COMPRESSION ? type : std::string(type) + ", " + c.word) << what;
        }
        EXPECT_EQ(vexil::test::slurp(file(std::string("zip-") + type + ".exr")), vexil::test::slurp(plain))
            << "--compression zip is the file of old";
    }
}

TEST_F(Cli, LossyCompressionsReadBackNearTheRenderAndSaySo) {
    // PXR24 keeps 15 of a float's 23 fraction bits and all of a half's; B44 and
    // B44A leave floats as they are; DWAA and DWAB quantise at OpenEXR's
    // default level 45.
    const Lossy cases[] = {{"pxr24", Imf::PXR24_COMPRESSION, 1.0 / (1 << 15)},
                           {"b44", Imf::B44_COMPRESSION, 1.0 / (1 << 8)},
                           {"b44a", Imf::B44A_COMPRESSION, 1.0 / (1 << 8)},
                           {"dwaa", Imf::DWAA_COMPRESSION, 0.05},
                           {"dwab", Imf::DWAB_COMPRESSION, 0.05}};
    for (const char* type : {"float", "half"}) {
        const std::string plain = file(std::string("plain-") + type + ".exr");
        ASSERT_EQ(run(kRender + Args{"-d", type, "-o", plain}).status, 0);
        const Image expected = readImage(plain);
        for (const Lossy& c : cases) {
            const std::string what = std::string(type) + " " + c.word;
            const std::string path = file(std::string(c.word) + "-" + type + ".exr");
            const Result r = run(kRender + Args{"-d", type, "--compression", c.word, "-o", path});
            ASSERT_EQ(r.status, 0) << what << r.err;
            EXPECT_EQ(headerOf(path).compression(), c.compression) << what;
            const Image stored = readImage(path);
            ASSERT_EQ(stored.rgb.size(), expected.rgb.size()) << what;
            double worst = 0;
            for (std::size_t i = 0; i < stored.rgb.size(); ++i)
                worst = std::max(worst, std::fabs(static_cast<double>(stored.rgb[i]) - expected.rgb[i]) /
                                            std::max(1.0, std::fabs(static_cast<double>(expected.rgb[i]))));
            EXPECT_LE(worst, c.tolerance) << what;
            const vexil::host::Record record = readRecord(path);
            EXPECT_EQ(record.pixels, std::string(type) + ", " + c.word) << what;
            EXPECT_TRUE(vexil::host::lossyPixels(record.pixels)) << what;
        }
    }
}

// A lossy file records its render and the digest of what it stores: --like
// renders the render's own pixels, --skip-existing keeps the file when asked
// for the same storage and renders again for another, and a stitch refuses
// it as a tile.
TEST_F(Cli, LossyFilesAgainstLikeSkipExistingAndStitch) {
    const std::string lossy = file("lossy.exr"), plain = file("plain.exr");
    ASSERT_EQ(run(kRender + Args{"--compression", "dwaa", "-o", lossy}).status, 0);
    ASSERT_EQ(run(kRender + Args{"-o", plain}).status, 0);
    ASSERT_FALSE(sameBits(readImage(lossy), readImage(plain))) << "the fixture loses something to DWAA";

    const Result like = run({"render", "--like", lossy, "-o", file("again.exr")});
    ASSERT_EQ(like.status, 0) << like.err;
    EXPECT_EQ(vexil::test::slurp(file("again.exr")), vexil::test::slurp(plain)) << "the render's pixels, as asked";

    const Result kept = run(kRender + Args{"--compression", "dwaa", "-o", lossy, "--skip-existing"});
    const std::string before = vexil::test::slurp(lossy);
    ASSERT_EQ(kept.status, 0) << kept.err;
    const Args skip = {"render", "--size", "37x23", "--set", "turbulence=0.6", "--set", "line color=0.2,3.5,0.001",
                       "--skip-existing"};
    const Result same = run(skip + Args{"--compression", "dwaa", "-o", lossy});
    EXPECT_NE(same.out.find("holds this render already; skipped"), std::string::npos) << same.out;
    EXPECT_EQ(vexil::test::slurp(lossy), before);
    const Result other = run(skip + Args{"--compression", "piz", "-o", lossy});
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_NE(other.out.find("stores its pixels as float, dwaa, not float, piz as asked"), std::string::npos)
        << other.out;
    EXPECT_TRUE(sameBits(readImage(lossy), readImage(plain)));

    ASSERT_EQ(run(kRender + Args{"--compression", "b44", "-d", "half", "--grid", "1x2", "--tile", "0", "-o",
                                 file("top-{i}.exr")})
                  .status,
              0);
    ASSERT_EQ(run(kRender + Args{"-d", "half", "--grid", "1x2", "--tile", "1", "-o", file("bottom-{i}.exr")}).status, 0);
    const Result stitch = run(Args{"stitch", "-o", file("whole.exr")} + named(dir, "top-") + named(dir, "bottom-"));
    EXPECT_EQ(stitch.status, 2);
    EXPECT_NE(stitch.err.find("a lossy compression"), std::string::npos) << stitch.err;
    EXPECT_FALSE(fs::exists(file("whole.exr")));
}

struct TextureCase {
    const char* size;
    const char* type;
    Args options;
    int tileWidth, tileHeight;
    bool mipmap;
};

const TextureCase kTextures[] = {
    {"37x23", "float", {"--mipmap"}, 64, 64, true},
    {"37x23", "half", {"--mipmap", "--tiled", "16x8", "--compression", "piz"}, 16, 8, true},
    {"67x3", "half", {"--tiled", "8x8", "--mipmap", "--compression", "none"}, 8, 8, true},
    {"1x9", "float", {"--mipmap", "--tiled", "1x2"}, 1, 2, true},
    {"64x64", "float", {"--tiled"}, 64, 64, false},
    {"30x17", "half", {"--tiled", "7x5", "--compression", "dwab"}, 7, 5, false},
};

// Every tiled file: its tiles and levels as asked, level 0 the render's bits
// (but for a lossy one) and each level below the box mean of the one above.
TEST_F(Cli, TiledAndMipMappedRendersReadBackLevelByLevel) {
    for (const TextureCase& c : kTextures) {
        const std::string what = std::string(c.size) + " " + c.type + " " + c.options.front() + " " + c.options.back();
        const Args loud = {"render", "--size", c.size, "--set", "turbulence=0.6", "-d", c.type};
        const Args render = loud + Args{"--quiet"};
        const std::string plain = file("plain.exr"), tiled = file("tiled.exr");
        ASSERT_EQ(run(render + Args{"-o", plain}).status, 0) << what;
        const Result r = run(render + c.options + Args{"-o", tiled});
        ASSERT_EQ(r.status, 0) << what << r.err;
        const Imf::Header header = headerOf(tiled);
        ASSERT_TRUE(header.hasTileDescription()) << what;
        const Imf::TileDescription tiles = header.tileDescription();
        EXPECT_EQ(static_cast<int>(tiles.xSize), c.tileWidth) << what;
        EXPECT_EQ(static_cast<int>(tiles.ySize), c.tileHeight) << what;
        EXPECT_EQ(tiles.mode, c.mipmap ? Imf::MIPMAP_LEVELS : Imf::ONE_LEVEL) << what;
        EXPECT_EQ(tiles.roundingMode, Imf::ROUND_DOWN) << what;
        const vexil::host::Record record = readRecord(tiled);
        EXPECT_NE(record.pixels.find(", tiles " + std::to_string(c.tileWidth) + "x" + std::to_string(c.tileHeight)),
                  std::string::npos)
            << what << ": " << record.pixels;
        EXPECT_EQ(record.pixels.ends_with(", mipmap"), c.mipmap) << what;
        const auto filter = vexil::host::findAttribute(vexil::host::readImageHeader(tiled, vexil::host::PngTexts::All).texts,
                                                       vexil::host::kMipmapFilterKey);
        EXPECT_EQ(filter.has_value(), c.mipmap) << what;
        const std::vector<Image> levels = readExrLevels(tiled);
        if (vexil::host::lossyPixels(record.pixels)) {
            ASSERT_EQ(levels.size(), 1u) << what;
            EXPECT_EQ(levels[0].rgb.size(), readImage(plain).rgb.size()) << what;
            continue;
        }
        if (c.mipmap)
            expectMipLevels(levels, readImage(plain), std::string(c.type) == "half", what);
        else
            EXPECT_TRUE(levels.size() == 1 && sameBits(levels[0], readImage(plain))) << what;
        // The tool's own readers take a tiled file as any other: its digest holds.
        const Result like = run({"render", "--quiet", "--like", tiled, "-o", file("like.exr"), "-d", c.type});
        EXPECT_EQ(like.status, 0) << what << like.err;
        EXPECT_TRUE(sameBits(readImage(file("like.exr")), readImage(plain))) << what;
        const Result skipped = run(loud + c.options + Args{"-o", tiled, "--skip-existing"});
        EXPECT_NE(skipped.out.find("skipped"), std::string::npos) << what << skipped.out;
    }
}

// The farm's recipe ends in a texture: the stitch of a render's tiles is the
// whole render written so, level for level, in either type.
TEST_F(Cli, StitchWritesTheWholeRendersTexture) {
    const Args render = {"render", "--quiet", "--size", "61x45", "--set", "turbulence=0.6"};
    Args tiles;
    // Tiles of any lossless storage, textures among them (their data windows
    // away from the origin, their tiles counted from there).
    const Args storage[] = {{}, {"--compression", "piz"}, {"--mipmap", "--tiled", "8x8"}};
    for (int i = 0; i < 6; ++i) {
        const Result r = run(render + storage[i % 3] +
                             Args{"--grid", "3x2", "--tile", std::to_string(i), "-o", file("tile-{i}.exr")});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    tiles = named(dir, "tile-");
    ASSERT_EQ(tiles.size(), 6u);
    const Args stitch = Args{"stitch", "--quiet"} + tiles;
    struct Case {
        Args options;
    };
    const Case cases[] = {
        {{"-d", "half"}},
        {{"--compression", "rle"}},
        {{"--mipmap"}},
        {{"--mipmap", "--tiled", "16x4", "-d", "half", "--compression", "zips"}},
        {{"--tiled", "32x32", "-d", "float"}},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& option : c.options) what += option + " ";
        const Result stitched = run(stitch + c.options + Args{"-o", file("stitched.exr")});
        ASSERT_EQ(stitched.status, 0) << what << stitched.err;
        ASSERT_EQ(run(render + c.options + Args{"-o", file("whole.exr")}).status, 0) << what;
        const std::vector<Image> a = readExrLevels(file("stitched.exr")), b = readExrLevels(file("whole.exr"));
        ASSERT_EQ(a.size(), b.size()) << what;
        for (std::size_t l = 0; l < a.size(); ++l) EXPECT_TRUE(sameBits(a[l], b[l])) << what << "level " << l;
        const vexil::host::Record x = readRecord(file("stitched.exr")), y = readRecord(file("whole.exr"));
        EXPECT_EQ(x.pixels, y.pixels) << what;
        EXPECT_EQ(x.pixelsDigest, y.pixelsDigest) << what;
        EXPECT_EQ(x.digest, y.digest) << what;
    }
}

TEST_F(Cli, StorageOptionsThatDoNotFitAreUsageErrors) {
    const Args render = {"render", "--size", "8", "--quiet"};
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {render + Args{"-o", "x.png", "--compression", "zip"}, "--compression applies to OpenEXR output"},
        {render + Args{"-o", "x.png", "--compression", "dwaa"}, "--compression applies to OpenEXR output"},
        {render + Args{"-o", "x.png", "--tiled"}, "--tiled applies to OpenEXR output"},
        {render + Args{"-o", "x.png", "--mipmap"}, "--mipmap applies to OpenEXR output"},
        {render + Args{"-o", "x.exr", "--compression", "lzw"}, "invalid --compression lzw"},
        {render + Args{"-o", "x.exr", "--tiled", "0x8"}, "invalid --tiled 0x8"},
        {render + Args{"-o", "x.exr", "--tiled", "64"}, "invalid --tiled 64"},
        {render + Args{"-o", "x.exr", "--tiled", "4097x8"}, "invalid --tiled 4097x8"},
        {{"sweep", "--size", "8", "--set", "line-width=0.1,0.3", "-o", "x.png", "--compression", "piz"},
         "--compression applies to OpenEXR output"},
        {{"stitch", "a.exr", "-o", "x.png", "-d", "half"}, "--type half applies to OpenEXR output"},
        {{"stitch", "a.exr", "-o", "x.png", "--mipmap"}, "--mipmap applies to OpenEXR output"},
    };
    for (const auto& c : cases) {
        Args args = c.args;
        for (std::string& arg : args)
            if (arg.starts_with("x.") || arg == "a.exr") arg = file(arg);
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args.back() << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(leftovers().size() <= 2) << "nothing is written";
}

// Another reader's view of the files, where one is installed.
std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool installed(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

TEST_F(Cli, OtherReadersSeeTheTextureTheToolWrote) {
    const bool oiio = installed("oiiotool"), exrheader = installed("exrheader");
    if (!oiio && !exrheader)
        GTEST_SKIP() << "neither oiiotool (Debian's openimageio-tools) nor exrheader (openexr-tools) is installed";
    const std::string texture = file("texture.exr");
    ASSERT_EQ(run(kRender + Args{"-d", "half", "--mipmap", "--tiled", "16x16", "-o", texture}).status, 0);
    const std::vector<Image> levels = readExrLevels(texture);
    if (exrheader) {
        const std::string out = file("exrheader.txt");
        ASSERT_EQ(std::system(("exrheader " + vexil::test::quote(texture) + " >" + out).c_str()), 0);
        // Its wording of the tile description differs among versions
        // ("mip-map", "level sizes rounded down"): the words that stay.
        const std::string text = lowered(vexil::test::slurp(out));
        EXPECT_NE(text.find("tile"), std::string::npos) << text;
        EXPECT_NE(text.find("mip"), std::string::npos) << text;
        EXPECT_NE(text.find("down"), std::string::npos) << text;
    } else {
        std::printf("exrheader is not installed (Debian's openexr-tools): its reading is not checked\n");
    }
    if (!oiio) {
        std::printf("oiiotool is not installed (Debian's openimageio-tools): its reading is not checked\n");
        return;
    }
    const std::string info = file("info.txt");
    ASSERT_EQ(std::system(("oiiotool --info -v " + vexil::test::quote(texture) + " >" + info).c_str()), 0);
    const std::string text = lowered(vexil::test::slurp(info));
    EXPECT_NE(text.find("tile size: 16 x 16"), std::string::npos) << text;
    EXPECT_NE(text.find("mip-map levels"), std::string::npos) << text;
    for (std::size_t l = 0; l < levels.size(); ++l) {
        const std::string level = file("level-" + std::to_string(l) + ".exr");
        const std::string command = "oiiotool " + vexil::test::quote(texture) + " --selectmip " + std::to_string(l) +
                                    " -o " + vexil::test::quote(level);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_TRUE(sameBits(readImage(level), levels[l])) << "level " << l;
    }
}

}  // namespace
