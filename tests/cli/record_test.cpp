// One record for every image the tool writes: farm tiles, frames and stitched
// images render again from it like any other, files of vexil 1.0 are still
// read, and a record edited after the pixels were made is caught.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/SameBits.h"
#include "tests/cli/PngSamples.h"
#include "tests/cli/Tool.h"
#include "tool/image/ImageFile.h"
#include "tool/image/ImageHeader.h"

namespace {

namespace fs = std::filesystem;
using vexil::host::Image;
using vexil::host::readImage;
using vexil::test::Cli;
using vexil::test::Result;
using vexil::test::slurp;
using Args = std::vector<std::string>;

using vexil::test::operator+;

::testing::AssertionResult samePixels(const std::string& a, const std::string& b) {
    const Image x = readImage(a), y = readImage(b);
    if (x.width != y.width || x.height != y.height)
        return ::testing::AssertionFailure() << x.width << "x" << x.height << " against " << y.width << "x" << y.height;
    for (std::size_t k = 0; k < x.rgb.size(); ++k)
        if (!vexil::host::sameBits(x.rgb[k], y.rgb[k])) return ::testing::AssertionFailure() << "sample " << k;
    using vexil::host::PngTexts;
    if (vexil::host::readImageHeader(a, PngTexts::BeforePixels).window !=
        vexil::host::readImageHeader(b, PngTexts::BeforePixels).window)
        return ::testing::AssertionFailure() << "placed elsewhere";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult samePngSamples(const std::string& a, const std::string& b) {
    vexil::test::PngSamples x, y;
    if (!vexil::test::readPngSamples(a, x) || !vexil::test::readPngSamples(b, y))
        return ::testing::AssertionFailure() << "unreadable";
    if (x.depth != y.depth || x.width != y.width || x.height != y.height || x.samples != y.samples)
        return ::testing::AssertionFailure() << "other samples";
    return ::testing::AssertionSuccess();
}

// Replaces one text in a file with another of the same length: an OpenEXR
// header stores its strings as they are, so the file stays valid.
void edit(const std::string& path, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    std::string bytes = slurp(path);
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    bytes.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary) << bytes;
}

// What a farm writes, each rendered again with --like alone: the same file.
TEST_F(Cli, RenderLikeRendersTilesFramesAndStitchedImagesAgain) {
    const Args base = {"render", "--size", "40x30", "--set", "line-width=0.3", "--set", "random-color=on", "--quiet"};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(run(base + Args{"--grid", "2x2", "--tile", std::to_string(i), "-o", file("t-{i}.exr")}).status, 0);
    ASSERT_EQ(run(base + Args{"--region", "3,5,17,11", "-o", file("region.png"), "--depth", "16"}).status, 0);
    ASSERT_EQ(run(base + Args{"--frames", "0-2", "--slice-step", "0.25", "-o", file("frame-#.exr")}).status, 0);
    ASSERT_EQ(run(base + Args{"--frame", "1", "--tile", "1/3", "-o", file("frame-tile-#-{i}.exr")}).status, 0);
    ASSERT_EQ(run({"stitch", file("t-000.exr"), file("t-001.exr"), file("t-002.exr"), file("t-003.exr"), "-o",
                   file("stitched.exr"), "--quiet"})
                  .status,
              0);
    ASSERT_EQ(run({"stitch", file("t-000.exr"), file("t-001.exr"), file("t-002.exr"), file("t-003.exr"), "-o",
                   file("stitched.png"), "--quiet"})
                  .status,
              0);

    const struct {
        const char* made;
        Args more;  // the PNG encoding, which stays the command line's
    } cases[] = {
        {"t-001.exr", {}}, {"t-003.exr", {}}, {"region.png", {"--depth", "16"}}, {"frame-2.exr", {}},
        {"frame-tile-1-001.exr", {}}, {"stitched.exr", {}}, {"stitched.png", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        const std::string again = file(std::string("again") + fs::path(c.made).extension().string());
        const Result r = run(Args{"render", "--like", file(c.made), "-o", again, "--quiet"} + c.more);
        ASSERT_EQ(r.status, 0) << r.err;
        if (fs::path(c.made).extension() == ".exr")
            EXPECT_TRUE(slurp(again) == slurp(file(c.made))) << "byte for byte";
        else
            EXPECT_TRUE(samePngSamples(again, file(c.made))) << "pixel for pixel";
        const Result info = run({"info", file(c.made)});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.out.find("not known"), std::string::npos) << info.out;
    }
    // A tile's record renders another window of the same render on request.
    ASSERT_EQ(run({"render", "--like", file("t-001.exr"), "--grid", "2x2", "--tile", "2", "-o", file("other-{i}.exr"),
                   "--quiet"})
                  .status,
              0);
    EXPECT_TRUE(slurp(file("other-002.exr")) == slurp(file("t-002.exr")));
    // A frame's record holds that frame's slice, not the sequence's first.
    const Result frames = run({"render", "--like", file("frame-2.exr"), "--frames", "0-1", "-o", file("f-#.exr")});
    EXPECT_EQ(frames.status, 2);
    EXPECT_NE(frames.err.find("give --slice"), std::string::npos) << frames.err;
    EXPECT_TRUE(vexil::test::hasLines(frames.err, 1)) << frames.err;
}

// Files that vexil 1.0 wrote (tests/cli/vexil-1.0: renders, a sweep sheet, a
// grid tile in either format, a frame and a stitched image) are read whole,
// and render again to the same pixels in the same place.
TEST_F(Cli, FilesOfVexil10AreStillRead) {
    const std::string records = VEXIL_RECORDS_10;
    const struct {
        const char* name;
        bool renders;
    } cases[] = {
        {"plain.png", true},           {"plain.exr", true},   {"sweep.png", false},   {"tile-001-of-004.exr", true},
        {"tile-002-of-004.png", true}, {"frame-2.exr", true}, {"stitched.exr", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string made = records + "/" + c.name;
        const Result info = run({"info", made});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.out.find("not known"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("\ntool        vexil 1.0\n"), std::string::npos) << info.out;
        const Result json = run({"info", made, "--json"});
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_EQ(json.out.find("\"unknown\""), std::string::npos) << json.out;
        if (!c.renders) continue;
        const std::string again = file(std::string("again") + fs::path(c.name).extension().string());
        const Result r = run({"render", "--like", made, "-o", again, "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("was made by vexil 1.0"), std::string::npos) << r.err;
        if (fs::path(c.name).extension() == ".exr")
            EXPECT_TRUE(samePixels(again, made));
        else
            EXPECT_TRUE(samePngSamples(again, made));
    }
    // Its tiles' second record must agree with the first.
    fs::copy_file(records + "/tile-001-of-004.exr", file("edited.exr"));
    edit(file("edited.exr"), "Line Width=0.3\n", "Line Width=0.9\n");
    const Result edited = run({"info", file("edited.exr")});
    EXPECT_EQ(edited.status, 1);
    EXPECT_NE(edited.err.find("disagree on parameter Line Width"), std::string::npos) << edited.err;
}

// --like paints with the module's cosine: another than the image's is told
// (vexil 1.0 took the C library's), or with --exact refused; a record names
// one of the two cosines or none.
TEST_F(Cli, RenderLikeHoldsTheImageToItsCosine) {
    const std::string old = std::string(VEXIL_RECORDS_10) + "/plain.exr";
    const Result warned = run({"render", "--like", old, "-o", file("w.exr"), "--quiet"});
    const Result exact = run({"render", "--like", old, "--exact", "-o", file("e.exr"), "--quiet"});
    ASSERT_EQ(warned.status, 0) << warned.err;
    const std::string told = old + " was painted with the libm cosine (its tool names none; vexil 1.0's took the C "
                                   "library's), " VEXIL_MODULE_PATH " paints with portable-cr";
#if defined(VEXIL_LIBM_COS)
    EXPECT_EQ(warned.err.find("cosine"), std::string::npos) << warned.err;
    EXPECT_EQ(exact.status, 0) << exact.err;
#else
    EXPECT_NE(warned.err.find("vexil: warning: " + told + ": its pixels may differ where the two cosines round "
                              "differently (a module built with -DVEXIL_LIBM_COS=ON paints libm's; --exact refuses)\n"),
              std::string::npos)
        << warned.err;
    EXPECT_EQ(exact.status, 1);
    EXPECT_NE(exact.err.find("\nvexil: " + told + " (a module built with -DVEXIL_LIBM_COS=ON paints libm's)\n"),
              std::string::npos)
        << exact.err;
    EXPECT_FALSE(fs::exists(file("e.exr")));
#endif
    const Result info = run({"info", old});
    EXPECT_NE(info.out.find("\ncosine      libm (the file names none; its tool's modules took the C library's)\n"),
              std::string::npos)
        << info.out;

    // This build's own files: the same cosine, nothing to tell.
    ASSERT_EQ(run({"render", "--size", "8x6", "-o", file("mine.exr"), "--quiet"}).status, 0);
    const Result mine = run({"render", "--like", file("mine.exr"), "--exact", "-o", file("again.exr"), "--quiet"});
    EXPECT_EQ(mine.status, 0) << mine.err;
    EXPECT_EQ(mine.err, "");
    EXPECT_EQ(run({"render", "--exact", "-o", file("x.exr")}).status, 2);

    // A cosine the record cannot name.
    const std::string cosine = VEXIL_TEST_COSINE;
    edit(file("mine.exr"), cosine, std::string(cosine.size(), 'x'));
    const Result unknown = run({"info", file("mine.exr")});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("its vexil:cosine is \"" + std::string(cosine.size(), 'x') +
                               "\", not portable-cr or libm"),
              std::string::npos)
        << unknown.err;
}

// A record edited after the pixels were made no longer says how they were
// made: stitch and --like refuse it, and info says so.
TEST_F(Cli, AnEditedRecordIsCaught) {
    const Args base = {"render", "--size", "24x16", "--set", "line-width=0.1", "--grid", "2x1", "--quiet"};
    ASSERT_EQ(run(base + Args{"--tile", "0", "-o", file("a-{i}.exr")}).status, 0);
    ASSERT_EQ(run(base + Args{"--tile", "1", "-o", file("b-{i}.exr")}).status, 0);
    edit(file("a-000.exr"), "Line Width=0.1\n", "Line Width=0.9\n");
    edit(file("b-001.exr"), "Line Width=0.1\n", "Line Width=0.9\n");

    const Result stitch = run({"stitch", file("a-000.exr"), file("b-001.exr"), "-o", file("s.exr")});
    EXPECT_EQ(stitch.status, 1);
    EXPECT_NE(stitch.err.find("was edited after the pixels were made"), std::string::npos) << stitch.err;
    EXPECT_FALSE(fs::exists(file("s.exr")));
    const Result like = run({"render", "--like", file("a-000.exr"), "-o", file("l.exr")});
    EXPECT_EQ(like.status, 1);
    EXPECT_NE(like.err.find("was edited after the pixels were made"), std::string::npos) << like.err;
    EXPECT_FALSE(fs::exists(file("l.exr")));
    const Result info = run({"info", file("a-000.exr")});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("(not that of these settings: the record was edited)"), std::string::npos) << info.out;

    // A tile whose record places it elsewhere than its pixels.
    ASSERT_EQ(run(base + Args{"--tile", "0", "-o", file("c-{i}.exr")}).status, 0);
    ASSERT_EQ(run(base + Args{"--tile", "1", "-o", file("d-{i}.exr")}).status, 0);
    edit(file("d-001.exr"), "12,0,12,16 of 24x16", "11,0,12,16 of 24x16");
    const Result placed = run({"stitch", file("c-000.exr"), file("d-001.exr"), "-o", file("s.exr")});
    EXPECT_EQ(placed.status, 1);
    EXPECT_NE(placed.err.find("its record places it at 11,0,12,16, its pixels lie at 12,0,12,16"), std::string::npos)
        << placed.err;
    EXPECT_FALSE(fs::exists(file("s.exr")));
}

}  // namespace
