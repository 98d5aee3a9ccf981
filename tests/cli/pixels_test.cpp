// The digest of the pixels in every record: what each writer stores is what
// the digest names; --skip-existing renders again an output whose pixels are
// not its record's; the stitch refuses such a tile and tiles stored another
// way; no output replaces an input; names that several renders would share,
// and options that contradict or do nothing, are refused.
#include <gtest/gtest.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/cli/PngSamples.h"
#include "tests/cli/Tool.h"
#include "tool/image/ImageFile.h"
#include "tool/image/ImageHeader.h"
#include "tool/image/PixelsDigest.h"
#include "tool/render/Record.h"

namespace {

namespace fs = std::filesystem;
using vexil::host::PixelsDigest;
using vexil::test::Cli;
using vexil::test::Result;
using vexil::test::slurp;
using Args = std::vector<std::string>;

using vexil::test::operator+;

std::string digestOf(const std::string& bytes) {
    PixelsDigest digest;
    digest.add(bytes.data(), bytes.size());
    return digest.text();
}

// XXH64 with seed 0: its authors' values for "" and "abc", and the reference
// library's (libxxhash 0.8.1) for bytes (7k + 3) mod 256 of lengths about
// its 32-byte stripes; the same however the bytes are split.
TEST(PixelsDigest, IsXxh64AsPublished) {
    EXPECT_EQ(digestOf(""), "ef46db3751d8e999");
    EXPECT_EQ(digestOf("abc"), "44bc2cf5ad770999");
    const struct {
        std::size_t length;
        const char* digest;
    } cases[] = {
        {1, "1f25c8d0bc1f4bb6"},  {3, "31d2363f52e564c9"},  {4, "9bb64b7d66ee9fda"},  {7, "9a7b149959ce60d8"},
        {8, "dab99d95c6f90092"},  {31, "a2aa5f33cc4a6119"}, {32, "23c3c17ef790fd97"}, {33, "50a7cfc7ba588784"},
        {63, "5e3e54b431c7493c"}, {64, "0eb64b3ef6eeb01f"}, {100, "a61f8d4c170fe531"}, {1000, "5f235fa033f1a3fb"},
    };
    for (const auto& c : cases) {
        std::string bytes;
        for (std::size_t k = 0; k < c.length; ++k) bytes += static_cast<char>((k * 7 + 3) & 255);
        EXPECT_EQ(digestOf(bytes), c.digest) << c.length;
        for (const std::size_t piece : {1u, 5u, 31u, 32u, 33u}) {
            PixelsDigest split;
            for (std::size_t at = 0; at < bytes.size(); at += piece)
                split.add(bytes.data() + at, std::min(piece, bytes.size() - at));
            EXPECT_EQ(split.text(), c.digest) << c.length << " in pieces of " << piece;
        }
    }
}

// The samples of a file as it stores them, read by libpng and OpenEXR here:
// a PNG's codes (16-bit ones big-endian), an OpenEXR file's floats or halves
// (little-endian), row by row, each pixel's R, G, B.
std::string storedSamples(const std::string& path) {
    std::string bytes;
    if (fs::path(path).extension() == ".png") {
        vexil::test::PngSamples png;
        EXPECT_TRUE(vexil::test::readPngSamples(path, png)) << path;
        for (const unsigned sample : png.samples) {
            if (png.depth == 16) bytes += static_cast<char>(sample >> 8);
            bytes += static_cast<char>(sample & 255);
        }
        return bytes;
    }
    Imf::InputFile file(path.c_str());
    const Imath::Box2i data = file.header().dataWindow();
    const Imf::PixelType type = file.header().channels().findChannel("R")->type;
    const std::size_t width = data.max.x - data.min.x + 1, height = data.max.y - data.min.y + 1;
    const std::size_t size = type == Imf::HALF ? 2 : 4;
    std::vector<char> pixels(width * height * 3 * size);
    Imf::FrameBuffer frame;
    const char* names[] = {"R", "G", "B"};
    for (int k = 0; k < 3; ++k)
        frame.insert(names[k], Imf::Slice::Make(type, pixels.data() + k * size, data, 3 * size));
    file.setFrameBuffer(frame);
    file.readPixels(data.min.y, data.max.y);
    // Little-endian on the machines the tests run on.
    return std::string(pixels.begin(), pixels.end());
}

// Every writer records the digest of what it stores: whole renders and
// windows of each encoding, sweep sheets, and stitches, whose digest is put
// in place after their last row.
TEST_F(Cli, EveryWriterRecordsTheDigestOfWhatItStores) {
    const Args view = {"--size", "37x23", "--set", "turbulence=0.4", "--quiet"};
    for (const char* tile : {"0", "1", "2"})
        ASSERT_EQ(run(Args{"render", "--tile", std::string(tile) + "/3", "-o", file("t-{i}.exr")} + view).status, 0);
    const Args tiles = {"stitch", file("t-000.exr"), file("t-001.exr"), file("t-002.exr"), "--quiet"};
    const struct {
        const char* name;
        Args command;
    } cases[] = {
        {"a.png", Args{"render", "-o", file("a.png")} + view},
        {"b.png", Args{"render", "-o", file("b.png"), "--depth", "16", "--linear"} + view},
        {"c.exr", Args{"render", "-o", file("c.exr")} + view},
        {"d.exr", Args{"render", "-o", file("d.exr"), "-d", "half", "--region", "3,4,20,9"} + view},
        {"e.png", Args{"render", "-o", file("e.png"), "--depth", "16", "--frame", "3"} + view},
        {"sheet.png", {"sweep", "--set", "invert=off,on", "--size", "9", "-o", file("sheet.png"), "--quiet"}},
        {"sheet.exr", {"sweep", "--set", "invert=off,on", "--size", "9", "-d", "half", "-o", file("sheet.exr"), "--quiet"}},
        {"stitched.exr", tiles + Args{"-o", file("stitched.exr")}},
        {"stitched.png", tiles + Args{"-o", file("stitched.png"), "--depth", "16"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.command);
        ASSERT_EQ(r.status, 0) << r.err;
        const vexil::host::Record record = vexil::host::readRecord(file(c.name));
        EXPECT_EQ(record.pixelsDigest, digestOf(storedSamples(file(c.name))));
    }
    // A stitch's digest is the one a whole render of the image stores.
    ASSERT_EQ(run(Args{"render", "-o", file("whole.exr")} + view).status, 0);
    EXPECT_EQ(vexil::host::readRecord(file("stitched.exr")).pixelsDigest,
              vexil::host::readRecord(file("whole.exr")).pixelsDigest);
}

// An image file with the texts and place of one file and the pixels of another.
void withPixelsOf(const std::string& target, const std::string& pixels) {
    const vexil::host::ImageHeader header = vexil::host::readImageHeader(target, vexil::host::PngTexts::BeforePixels);
    const vexil::host::Image image = vexil::host::readImage(pixels);
    vexil::host::PendingFile(target).commit(image, {header.png.bitDepth, false}, {}, header.texts, header.window);
}

// The file again, its pixels and texts as they were, its data window moved to x, y.
void placedAt(const std::string& path, int x, int y) {
    const vexil::host::ImageHeader header = vexil::host::readImageHeader(path, vexil::host::PngTexts::BeforePixels);
    vexil::host::ImageWindow window = header.window.value();
    window.x = x;
    window.y = y;
    vexil::host::PendingFile(path).commit(vexil::host::readImage(path), {}, {}, header.texts, window);
}

void cutShort(const std::string& path, std::uintmax_t bytes) { fs::resize_file(path, fs::file_size(path) - bytes); }

void flipByte(const std::string& path, std::size_t at) {
    std::string bytes = slurp(path);
    bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x10);
    std::ofstream(path, std::ios::binary) << bytes;
}

// A finished output damaged afterwards is not taken for done: the retried
// task says why in one line, renders it again to the very file it was, and
// the next retry skips it.
TEST_F(Cli, SkipExistingRendersADamagedOutputAgain) {
    fs::create_directory(dir / "clean");
    const std::string records10 = VEXIL_RECORDS_10;
    const Args grid = {"--size", "120x90", "--grid", "2x2"};
    // The tiles whose pixels stand in for tile 3's.
    for (const char* ext : {".exr", ".png"})
        ASSERT_EQ(run(Args{"render", "--tile", "2", "-o", file(std::string("other.tile-{i}-of-{n}") + ext), "--quiet"} + grid)
                      .status,
                  0);
    const struct {
        const char* what;
        Args render;
        std::string pattern, name;
        std::function<void(const std::string&)> damage;
        std::string says;
    } cases[] = {
        {"an EXR tile cut short", grid + Args{"--tile", "3"}, "t.tile-{i}-of-{n}.exr", "t.tile-003-of-004.exr",
         [](const std::string& p) { cutShort(p, 300); }, "its pixels do not decode"},
        {"an EXR tile with a byte flipped in its pixels", grid + Args{"--tile", "3"}, "t.tile-{i}-of-{n}.exr",
         "t.tile-003-of-004.exr", [](const std::string& p) { flipByte(p, fs::file_size(p) - 40); }, "its pixels "},
        {"an EXR tile holding another tile's pixels", grid + Args{"--tile", "3"}, "t.tile-{i}-of-{n}.exr",
         "t.tile-003-of-004.exr", [&](const std::string& p) { withPixelsOf(p, file("other.tile-002-of-004.exr")); },
         "its pixels are not those its record names"},
        {"an EXR tile whose header places its pixels elsewhere", grid + Args{"--tile", "3"}, "t.tile-{i}-of-{n}.exr",
         "t.tile-003-of-004.exr", [](const std::string& p) { placedAt(p, 0, 45); },
         "its header stores its pixels otherwise than its record says"},
        {"a half frame cut short", {"--size", "40x30", "--frame", "2", "-d", "half"}, "f.#.exr", "f.2.exr",
         [](const std::string& p) { cutShort(p, 100); }, "its pixels do not decode"},
        {"a half frame cut into its header", {"--size", "40x30", "--frame", "2", "-d", "half"}, "f.#.exr", "f.2.exr",
         [](const std::string& p) { cutShort(p, fs::file_size(p) / 2); }, "its header does not read"},
        {"a PNG strip cut short", {"--size", "40x30", "--tile", "1/3"}, "s-{i}.png", "s-001.png",
         [](const std::string& p) { cutShort(p, 20); }, "its pixels do not decode"},
        {"a 16-bit PNG with a byte flipped in its pixels", {"--size", "40x30", "--region", "3,4,20,10", "--depth", "16"},
         "r.png", "r.png", [](const std::string& p) { flipByte(p, slurp(p).find("IDAT") + 20); }, "its pixels do not decode"},
        {"a PNG tile holding another tile's pixels", grid + Args{"--tile", "3"}, "t.tile-{i}-of-{n}.png",
         "t.tile-003-of-004.png", [&](const std::string& p) { withPixelsOf(p, file("other.tile-002-of-004.png")); },
         "its pixels are not those its record names"},
        {"a tile of vexil 1.0, without a digest of its pixels", {"--like", records10 + "/tile-001-of-004.exr"},
         "old.exr", "old.exr",
         [&](const std::string& p) {
             fs::copy_file(records10 + "/tile-001-of-004.exr", p, fs::copy_options::overwrite_existing);
         },
#if defined(VEXIL_LIBM_COS)
         "its record names no digest of its pixels"},
#else
         // vexil 1.0 painted with the C library's cos, this build with its own.
         "it holds another render (cosine=libm against cosine=portable-cr)"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Args render = Args{"render", "--skip-existing"} + c.render;
        ASSERT_EQ(run(render + Args{"-o", (dir / "clean" / c.pattern).string(), "--quiet"}).status, 0);
        ASSERT_EQ(run(render + Args{"-o", file(c.pattern), "--quiet"}).status, 0);
        const std::string clean = slurp(dir / "clean" / c.name);
        ASSERT_TRUE(slurp(file(c.name)) == clean);
        c.damage(file(c.name));
        ASSERT_FALSE(slurp(file(c.name)) == clean) << "damaged";

        const Result r = run(render + Args{"-o", file(c.pattern)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind(file(c.name) + ": " + c.says, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("; rendering it again\nwrote " + file(c.name)), std::string::npos) << r.out;
        EXPECT_TRUE(vexil::test::hasLines(r.out, 2)) << r.out;
        EXPECT_TRUE(slurp(file(c.name)) == clean) << "rendered again to the file it was";
        const Result again = run(render + Args{"-o", file(c.pattern)});
        EXPECT_EQ(again.out, file(c.name) + " holds this render already; skipped\n");
    }
}

// What a stitch, a comparison or a render must not do: each says so in one
// line with the right status, writes nothing, and leaves every file as it was.
TEST_F(Cli, DamagedTilesSharedNamesAndIdleOptionsAreRefused) {
    const Args grid = {"render", "--size", "120x90", "--grid", "2x2", "--quiet"};
    for (const char* k : {"0", "1", "2", "3"})
        ASSERT_EQ(run(grid + Args{"--tile", k, "-o", file("t.tile-{i}-of-{n}.exr")}).status, 0);
    ASSERT_EQ(run(grid + Args{"--tile", "3", "-d", "half", "-o", file("h.tile-{i}-of-{n}.exr")}).status, 0);
    ASSERT_EQ(run({"render", "--size", "40x30", "--frame", "2", "-o", file("frame.exr"), "--quiet"}).status, 0);
    const auto tile = [&](int k) { return file("t.tile-00" + std::to_string(k) + "-of-004.exr"); };
    const Args three = {tile(0), tile(1), tile(2)};
    // Damaged copies of tile 3, each in its own folder under its own name.
    const auto damaged = [&](const std::string& folder, const std::function<void(const std::string&)>& damage) {
        fs::create_directory(dir / folder);
        const std::string path = (dir / folder / "t.tile-003-of-004.exr").string();
        fs::copy_file(tile(3), path);
        damage(path);
        return path;
    };
    const std::string cut = damaged("cut", [](const std::string& p) { cutShort(p, 300); });
    const std::string swapped = damaged("swapped", [&](const std::string& p) { withPixelsOf(p, tile(2)); });
    fs::create_symlink(tile(1), dir / "link.exr");
    fs::create_hard_link(tile(2), dir / "hard.exr");

    const std::string here = dir.string();
    const struct {
        const char* what;
        Args args;
        int status;
        std::string says;
    } cases[] = {
        {"a half tile among float tiles", Args{"stitch"} + three + Args{file("h.tile-003-of-004.exr"), "-o", file("out.exr")}, 2,
         "tile " + file("h.tile-003-of-004.exr") + " stores its pixels as half, " + tile(0) + " as float"},
        {"a tile cut short", Args{"stitch"} + three + Args{cut, "-o", file("out.exr")}, 1, "cannot read " + cut},
        {"a tile holding another tile's pixels", Args{"stitch"} + three + Args{swapped, "-o", file("out.exr")}, 1,
         "cannot stitch " + swapped + ": its pixels are not those its record names"},
        {"a stitch onto a tile", Args{"stitch"} + three + Args{tile(3), "-o", tile(0)}, 2,
         "stitch -o " + tile(0) + " is its input " + tile(0)},
        {"a stitch onto a tile by another path", Args{"stitch"} + three + Args{tile(3), "-o", here + "/./cut/../t.tile-000-of-004.exr"},
         2, "is its input " + tile(0)},
        {"a stitch onto a link to a tile", Args{"stitch"} + three + Args{tile(3), "-o", file("link.exr")}, 2,
         "is its input " + tile(1) + " (the same file by another name)"},
        {"a stitch onto a hard link of a tile", Args{"stitch"} + three + Args{tile(3), "-o", file("hard.exr")}, 2,
         "is its input " + tile(2) + " (the same file by another name)"},
        {"a difference onto its input", {"compare", tile(0), tile(0), "-o", tile(0)}, 2, "compare -o " + tile(0) + " is its input"},
        {"a difference onto a link to its input", {"compare", tile(0), tile(1), "-o", file("link.exr")}, 2,
         "is its input " + tile(1) + " (the same file by another name)"},
        {"strips into one name", {"render", "--tile", "0/2", "-o", file("one.exr")}, 2,
         "tile 0 of 2 would write " + file("one.exr") + ", as every other tile would; put {i} in the output name where "
         "the tile's index goes: -o " + file("one.tile-{i}-of-{n}.exr")},
        {"tiles named by their count", {"render", "--grid", "2x2", "--tile", "1", "-o", file("one{n}.exr")}, 2,
         "-o " + file("one{i}-of-{n}.exr")},
        {"tiles of frames into one name", {"render", "--grid", "2x2", "--tile", "1", "--frames", "0-1", "-o", file("one.exr")},
         2, "-o " + file("one.tile-{i}-of-{n}.####.exr")},
        {"frames into one name", {"render", "--frames", "0-3", "-o", file("one.exr")}, 2,
         "--frames renders 4 frames into " + file("one.exr") + "; put '#' in the output name where the frame number "
         "goes: -o " + file("one.####.exr")},
        {"numbered tiles of frames into one name per tile", {"render", "--tile", "1/2", "--frames", "0-1", "-o", file("one{i}.exr")},
         2, "-o " + file("one{i}.####.exr")},
        {"another tile of a tile's record", {"render", "--like", tile(1), "--grid", "2x2", "--tile", "2", "-o", file("one.exr")},
         2, "put {i} in the output name"},
        {"--frames with --frame", {"render", "--frames", "0-3", "--frame", "2", "-o", file("one.#.exr")}, 2,
         "--frames 0-3 and --frame 2 both choose the frames"},
        {"--slice-step without frames", {"render", "--slice-step", "0.1", "-o", file("one.exr")}, 2,
         "--slice-step 0.1 is the z from one frame to the next, and no frames are asked for"},
        {"--slice-step over a frame's record", {"render", "--like", file("frame.exr"), "--slice-step", "0.1", "-o", file("one.exr")},
         2, "--slice-step 0.1 is the z from one frame to the next"},
    };
    const auto snapshot = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file() || entry.is_symlink())
                files.emplace_back(entry.path().string(), entry.is_symlink() ? "link" : slurp(entry.path()));
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(vexil::test::hasLines(r.err, 1)) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(snapshot() == before) << "nothing written, nothing replaced";
    }

    // Those that cannot collide keep a name of their own.
    const struct {
        Args args;
        const char* name;
    } own[] = {
        {{"render", "--size", "40x30", "--region", "0,0,10,10", "-o", file("region.exr")}, "region.exr"},
        {{"render", "--size", "40x30", "--frame", "3", "--slice-step", "0.1", "-o", file("frame3.exr")}, "frame3.exr"},
        {{"render", "--size", "40x30", "--frames", "2-2", "-o", file("range.exr")}, "range.exr"},
        {{"render", "--size", "40x30", "--tile", "0/1", "-o", file("strip.exr")}, "strip.exr"},
        {{"render", "--size", "40x30", "--grid", "1x1", "--tile", "0", "-o", file("cell.exr")}, "cell.exr"},
        {{"render", "--like", tile(1), "-o", file("like-tile.exr")}, "like-tile.exr"},
        {{"render", "--like", file("frame.exr"), "-o", file("like-frame.exr")}, "like-frame.exr"},
    };
    for (const auto& c : own) {
        const Result r = run(c.args + Args{"--quiet"});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_TRUE(fs::exists(file(c.name))) << c.name;
    }
}

}  // namespace
