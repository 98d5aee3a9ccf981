// The tool's limits at their edges: the largest (and smallest) value each
// check takes, and the first one past it that the check refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/Tool.h"
#include "tool/base/Errors.h"
#include "tool/render/Frames.h"
#include "tool/render/Region.h"
#include "tool/render/ViewText.h"
#include "tool/settings/Settings.h"

namespace {

namespace host = vexil::host;
using host::UsageError;
using vexil::test::Cli;
using vexil::test::Result;
using Args = std::vector<std::string>;

// Runs the callable and turns its outcome into data: nullopt when it returns, the message when it
// throws UsageError. An exception of another type is not caught here, so it ends the test as a
// failure instead of passing for a refusal.
template <typename Read>
std::optional<std::string> refusal(Read read) {
    try {
        read();
        return std::nullopt;
    } catch (const UsageError& error) {
        // The message is copied into a string because the text behind what() belongs to the
        // exception, which ends with this handler.
        return std::string(error.what());
    }
}

// Puts a space before every argument, the first included, so the result can follow a program name
// directly; no arguments give an empty string.
std::string joined(const Args& args) {
    std::string line;
    for (const std::string& a : args) line += " " + a;
    return line;
}

// Size, antialiasing and threads, as render, sweep and the preview read them.
TEST(ViewLimits, EachTakesItsLargestAndSmallestValueAndNoMore) {
    const int kFull = host::kMaxFullSide;
    // Each row changes one setting and keeps the others at values that pass, so a refusal can come
    // only from the setting under test. maxSide picks the bound: 16385 is refused under kMaxSide,
    // while 1048576 still passes under kMaxFullSide.
    const struct {
        std::string size;
        int aa, threads, maxSide;
        const char* refusal;  // the message; null: read
    } cases[] = {
        {"16384", 1, 0, host::kMaxSide, nullptr},
        {"16384x1", 1, 0, host::kMaxSide, nullptr},
        {"1x16384", 1, 0, host::kMaxSide, nullptr},
        {"1", 1, 0, host::kMaxSide, nullptr},
        {"16385", 1, 0, host::kMaxSide, "invalid size \"16385\"; expected W or WxH, each from 1 to 16384"},
        {"16385x1", 1, 0, host::kMaxSide, "invalid size \"16385x1\"; expected W or WxH, each from 1 to 16384"},
        {"1x16385", 1, 0, host::kMaxSide, "invalid size \"1x16385\"; expected W or WxH, each from 1 to 16384"},
        {"0", 1, 0, host::kMaxSide, "invalid size \"0\"; expected W or WxH, each from 1 to 16384"},
        {"1x0", 1, 0, host::kMaxSide, "invalid size \"1x0\"; expected W or WxH, each from 1 to 16384"},
        // A full image of which only a window is rendered.
        {"1048576", 1, 0, kFull, nullptr},
        {"1x1048576", 1, 0, kFull, nullptr},
        {"1048577x1", 1, 0, kFull, "invalid size \"1048577x1\"; expected W or WxH, each from 1 to 1048576"},
        {"1x1048577", 1, 0, kFull, "invalid size \"1x1048577\"; expected W or WxH, each from 1 to 1048576"},
        {"8", 16, 0, host::kMaxSide, nullptr},
        {"8", 17, 0, host::kMaxSide, "invalid --aa 17; expected 1 to 16 (N x N samples per pixel)"},
        {"8", 0, 0, host::kMaxSide, "invalid --aa 0; expected 1 to 16 (N x N samples per pixel)"},
        {"8", 1, 1024, host::kMaxSide, nullptr},
        {"8", 1, 1, host::kMaxSide, nullptr},
        {"8", 1, 1025, host::kMaxSide, "invalid --threads 1025; expected 1 to 1024, or 0 for all cores"},
        {"8", 1, -1, host::kMaxSide, "invalid --threads -1; expected 1 to 1024, or 0 for all cores"},
    };
    for (const auto& c : cases) {
        // The trace lasts for one pass of the loop and adds the row's values to a failure message,
        // which would otherwise give just the line shared by all rows.
        SCOPED_TRACE("--size " + c.size + " --aa " + std::to_string(c.aa) + " --threads " + std::to_string(c.threads) +
                     " (up to " + std::to_string(c.maxSide) + ")");
        host::ViewText text;
        text.size = c.size;
        text.aa = c.aa;
        text.threads = c.threads;
        text.maxSide = c.maxSide;
        host::RenderSettings view;
        // The lambda assigns through a reference so that the settings outlive the call. When
        // readView throws, the assignment never happens and view keeps its initial state, which is
        // why view is examined only in the accepting branch.
        const auto refused = refusal([&] { view = host::readView(text, 512); });
        if (c.refusal) {
            // ASSERT rather than EXPECT, since the next line dereferences the optional. A failure
            // here leaves the whole test, so later rows do not run.
            ASSERT_TRUE(refused.has_value());
            EXPECT_EQ(*refused, c.refusal);
        } else {
            ASSERT_FALSE(refused.has_value()) << *refused;
            EXPECT_EQ(view.aa, c.aa);
            // A thread count of 0 must come back as 0: the reader keeps the request for all cores
            // as it is and does not put a number of cores in its place.
            EXPECT_EQ(view.threads, c.threads);
        }
    }
}

// The edges of a window in its full image, of the grid and of the tile count.
TEST(WindowLimits, EachTakesItsLargestValueAndNoMore) {
    const int kFull = host::kMaxFullSide;
    const struct {
        // The three texts are region, grid and tile, in that order. A region reads
        // x,y,width,height, so 30,20,10,10 ends exactly at 40x30 and moving it by one pixel either
        // way crosses the edge. A tile written 1/2 carries its own grid of one column and two
        // rows: a height of 32769 splits into 16384 and 16385, and index 1 gets the larger part.
        // Indices start at 0, so a 40x30 grid of 1200 tiles ends at 1199.
        host::WindowText text;
        int fullWidth, fullHeight;
        const char* refusal;  // the message's start; null: chosen
    } cases[] = {
        {{"30,20,10,10", "", ""}, 40, 30, nullptr},
        {{"31,20,10,10", "", ""}, 40, 30, "--region 31,20,10,10 lies outside the 40x30 image"},
        {{"30,21,10,10", "", ""}, 40, 30, "--region 30,21,10,10 lies outside the 40x30 image"},
        {{"0,0,40,30", "", ""}, 40, 30, nullptr},
        {{"0,0,41,30", "", ""}, 40, 30, "--region 0,0,41,30 lies outside"},
        {{"0,0,1,1", "", ""}, 40, 30, nullptr},
        {{"0,0,0,1", "", ""}, 40, 30, "invalid --region"},
        {{"0,0,1,0", "", ""}, 40, 30, "invalid --region"},
        {{"0,0,16384,16384", "", ""}, kFull, kFull, nullptr},
        {{"0,0,16385,1", "", ""}, kFull, kFull, "--region 0,0,16385,1 is 16385x1 pixels; one render paints at most 16384 a side"},
        {{"0,0,1,16385", "", ""}, kFull, kFull, "--region 0,0,1,16385 is 1x16385 pixels; one render paints at most 16384"},
        {{"1048575,1048575,1,1", "", ""}, kFull, kFull, nullptr},
        {{"1048575,1048575,2,1", "", ""}, kFull, kFull, "--region 1048575,1048575,2,1 lies outside"},
        // 32768 in two columns is 16384 each; 32769 puts the extra pixel in the second.
        {{"", "2x1", "1"}, 32768, 1, nullptr},
        {{"", "2x1", "0"}, 32769, 1, nullptr},
        {{"", "2x1", "1"}, 32769, 1, "tile 1 is 16385x1 pixels; one render paints at most 16384 a side"},
        {{"", "", "1/2"}, 16384, 32769, "tile 1 is 16384x16385 pixels; one render paints at most 16384 a side"},
        {{"", "", "0/1"}, 16385, 1, "tile 0 is 16385x1 pixels; one render paints at most 16384 a side"},
        {{"", "40x30", "1199"}, 40, 30, nullptr},
        {{"", "41x30", "0"}, 40, 30, "a grid of 41x30 tiles does not fit the 40x30 image: every tile needs a pixel"},
        {{"", "40x31", "0"}, 40, 30, "a grid of 40x31 tiles does not fit the 40x30 image: every tile needs a pixel"},
        {{"", "", "29/30"}, 40, 30, nullptr},
        {{"", "", "0/31"}, 40, 30, "a grid of 1x31 tiles does not fit the 40x30 image"},
        {{"", "2x2", "3"}, 40, 30, nullptr},
        {{"", "2x2", "4"}, 40, 30, "--tile index 4 is out of range; the grid has 4 tiles, 0 to 3"},
        {{"", "", "3/4"}, 40, 30, nullptr},
        {{"", "", "4/4"}, 40, 30, "--tile index 4 is out of range; the grid has 4 tiles, 0 to 3"},
        // The tile count the tool holds: as many as the full side.
        {{"", "1024x1024", "1048575"}, kFull, kFull, nullptr},
        {{"", "1048576x1", "1048575"}, kFull, 1, nullptr},
        {{"", "1024x1025", "0"}, kFull, kFull, "--grid 1024x1025 has more tiles than the tool counts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("--region \"" + c.text.region + "\" --grid \"" + c.text.grid + "\" --tile \"" + c.text.tile +
                     "\" of " + std::to_string(c.fullWidth) + "x" + std::to_string(c.fullHeight));
        // The chosen window is dropped; the rows test whether a choice is accepted and how a
        // refusal begins.
        const auto refused = refusal([&] { host::chooseWindow(c.text, c.fullWidth, c.fullHeight); });
        if (c.refusal) {
            ASSERT_TRUE(refused.has_value());
            // Compares just the beginning, because several rows stop before the end of the
            // message. The whole message is printed on a mismatch.
            EXPECT_TRUE(refused->starts_with(c.refusal)) << *refused;
        } else {
            EXPECT_FALSE(refused.has_value()) << *refused;
        }
    }
}

TEST(FrameLimits, FrameNumbersReachSevenDigits) {
    // Each row fills one of the two texts and leaves the other empty, so the single frame and the
    // range are tested apart. In a range the limit holds for the last frame and also for the step
    // after the colon: 0-1:10000000 is refused although both of its frames are small.
    const struct {
        std::string frames, frame;
        bool read;
    } cases[] = {
        {"", "9999999", true},           {"", "10000000", false},         {"9999998-9999999", "", true},
        {"9999999-10000000", "", false}, {"0-9999999:9999999", "", true}, {"0-1:10000000", "", false},
        {"0-0", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("--frames \"" + c.frames + "\" --frame \"" + c.frame + "\"");
        // A refusal means the text was not read, hence the negation before comparing with the
        // expected flag.
        EXPECT_EQ(!refusal([&] { host::chooseFrames({c.frames, c.frame}); }).has_value(), c.read);
    }
    // Both ends of the range belong to it: starting at 0, one step of 9999999 lands exactly on the
    // last frame. The large step also keeps the list at two entries although the range spans ten
    // million numbers.
    EXPECT_EQ(host::chooseFrames({"0-9999999:9999999", ""}), (std::vector<int>{0, 9999999}));
    // One frame needs no '#' in the output's name; two do.
    EXPECT_FALSE(refusal([] { host::checkOutputPattern("out.exr", 1, std::nullopt); }).has_value());
    // Without a '#' there is no place for a frame number, so two frames would share one file name.
    EXPECT_TRUE(refusal([] { host::checkOutputPattern("out.exr", 2, std::nullopt); }).has_value());
    EXPECT_FALSE(refusal([] { host::checkOutputPattern("out.#.exr", 2, std::nullopt); }).has_value());
}

// Octaves: a warning above 64, a refusal above 1024, for an int parameter of
// exactly that name in any module; other parameters have no such limits.
TEST(OctaveLimits, AWarningAbove64AndARefusalAbove1024) {
    // The four descriptions are built by hand, so no module has to be loaded. Against the first,
    // each of the others differs in one respect: the case of the name, the name itself, or the
    // type.
    const host::ParameterInfo octaves{0, host::Text("Octaves"), OrzaPlugin::TypeInt, {}};
    const host::ParameterInfo lower{0, host::Text("octaves"), OrzaPlugin::TypeInt, {}};
    const host::ParameterInfo seed{0, host::Text("Seed"), OrzaPlugin::TypeInt, {}};
    const host::ParameterInfo floating{0, host::Text("Octaves"), OrzaPlugin::TypeFloat, {}};
    // Must stay alive as long as the table below, which keeps a pointer into this string.
    const std::string refused = "invalid value \"1025\" for \"Octaves\"; expected at most 1024: beyond that the frequency "
                                "overflows and the picture is empty";
    const struct {
        // A reference, so the rows point at the four descriptions above and do not copy them.
        const host::ParameterInfo& parameter;
        const char* text;
        bool warned;
        const char* refusal;
    } cases[] = {
        {octaves, "64", false, nullptr},   {octaves, "65", true, nullptr},  {octaves, "1024", true, nullptr},
        {octaves, "1", false, nullptr},    {octaves, "-5", false, nullptr}, {octaves, "1025", false, refused.c_str()},
        {lower, "1025", false, nullptr},   {lower, "65", false, nullptr},   {seed, "2000", false, nullptr},
        {floating, "2000", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.parameter.name + "=" + c.text);
        ::testing::internal::CaptureStderr();
        const auto why = refusal([&] { host::parseValue(c.parameter, c.text); });
        // Ends the capture begun before the call. It has to come before the assertions: an ASSERT
        // that left the test earlier would leave standard error captured, and googletest allows
        // one such capture at a time.
        const std::string warning = ::testing::internal::GetCapturedStderr();
        if (c.refusal) {
            ASSERT_TRUE(why.has_value());
            EXPECT_EQ(*why, c.refusal);
        } else {
            EXPECT_FALSE(why.has_value()) << *why;
        }
        // The warning is compared whole, and its absence is checked too. That covers the refused
        // 1025, which must be turned down without also printing the warning.
        if (c.warned)
            EXPECT_EQ(warning, "vexil: warning: Octaves " + std::string(c.text) +
                                   " is above 64: octaves past that sample finer than a float position resolves, "
                                   "costing time for no detail\n");
        else
            EXPECT_EQ(warning, "");
    }
}

// Builds a comma-separated list with both ends included: values(1, 4) gives "1,2,3,4". It is empty
// when from is greater than to.
std::string values(int from, int to) {
    std::string list;
    for (int v = from; v <= to; ++v) list += (list.empty() ? "" : ",") + std::to_string(v);
    return list;
}

// 256 combinations make a sheet, 257 do not, whether one parameter or the
// product of several makes them.
TEST_F(Cli, ASweepTakesAtMost256Combinations) {
    // The products sit on either side of the limit: 16 x 16 is 256 and passes, 16 x 17 is 272 and
    // does not. The last row makes 4 x 4 x 3 x 6 = 288; with five values of invert it would be 240
    // and fit, so all six spellings have to count.
    const struct {
        Args sets;
        bool made;
    } cases[] = {
        {{"--set", "seed=" + values(1, 256)}, true},
        {{"--set", "seed=" + values(1, 257)}, false},
        {{"--set", "seed=" + values(1, 16), "--set", "octaves=" + values(1, 16)}, true},
        {{"--set", "seed=" + values(1, 16), "--set", "octaves=" + values(1, 17)}, false},
        {{"--set", "seed=" + values(1, 4), "--set", "octaves=" + values(1, 4), "--set", "axis=X,Y,Z", "--set",
          "invert=off,on,0,1,no,yes"},
         false},
    };
    for (const auto& c : cases) {
        // Swatches of one pixel keep the sweep of 256 cheap, and keep the sheet's own size limit
        // from interfering.
        Args args = {"sweep", "--size", "1", "-o", file("sheet.png"), "--quiet"};
        args.insert(args.end(), c.sets.begin(), c.sets.end());
        // Cut to 120 characters because a list of 256 seeds would swamp the failure message.
        SCOPED_TRACE(joined(args).substr(0, 120));
        const Result r = run(args);
        if (c.made) {
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "vexil: the sweep makes more than 256 swatches; expected at most 256 combinations\n");
        }
        // The sheet must be there exactly when the sweep succeeded; a refused sweep leaves no file
        // behind.
        EXPECT_EQ(std::filesystem::exists(file("sheet.png")), c.made);
        // Removed so that the next row starts without a sheet; one left over would make a refused
        // sweep look as if it had written its own. Removing a file that does not exist is no
        // error.
        std::filesystem::remove(file("sheet.png"));
    }
}

// A sheet is at most 16384 pixels a side, legend and margins included: the
// swatch that just fits, and one pixel more.
TEST_F(Cli, ASweepSheetIsAtMost16384PixelsASide) {
    // Where the first row lies: below the headings, whose size follows the font.
    const Result probe = run({"sweep", "--size", "1x200", "--set", "invert=off", "-o", file("sheet.png"), "--quiet"});
    // The measurement below relies on this run's report, so the test stops if the run failed.
    ASSERT_EQ(probe.status, 0) << probe.err;
    int top = 0;
    // One value of invert makes one swatch and so one row, whose offset the report gives as "(y
    // N)". The search runs from the end of the text, and sscanf returns 1 when it has read the
    // number.
    ASSERT_EQ(std::sscanf(probe.out.c_str() + probe.out.rfind("(y "), "(y %d)", &top), 1) << probe.out;
    // If the row began at y = 40, for example, the tallest swatch would be 16384 - 40 - 8 = 16336
    // pixels.
    const int tallest = 16384 - top - 8;  // the swatches and the bottom margin
    const struct {
        std::string size;
        bool made;
    } cases[] = {
        {"16368x1", true},  // 8 pixels of margin either side
        {"16369x1", false},
        {"1x" + std::to_string(tallest), true},
        {"1x" + std::to_string(tallest + 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Again a single swatch, so its size alone decides whether the sheet fits: 16368 + 2 x 8
        // is exactly 16384 in width.
        const Result r = run({"sweep", "--size", c.size, "--set", "invert=off", "-o", file("sheet.exr"), "--quiet"});
        if (c.made) {
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "vexil: the contact sheet would exceed 16384 pixels a side; expected smaller swatches\n");
        }
    }
}

// The limits once more through the command line, where each command reads
// them: the largest value works, the next is refused with exit status 2.
TEST_F(Cli, TheCommandLineTakesEachLimitAndRefusesOneMore) {
    const std::string out = file("out.exr");
    const struct {
        // The output options are left out here and added in the loop. The full size and the
        // painted size are separate limits: 32769x1 works with a region 16384 wide, but its second
        // tile of two is 16385 wide and is refused.
        Args args;
        // 2 stands for a refused argument and 1 for an input that cannot be read. The stitch row
        // with 1024 threads therefore expects 1: the count passed and the missing image is what
        // fails.
        int status;
        // Taken as a prefix, so the row for the missing image can stop where the path of the
        // test's own directory begins.
        const char* says;  // on standard error
    } cases[] = {
        {{"render", "--size", "16384x1"}, 0, ""},
        {{"render", "--size", "1x16385"}, 2, "vexil: invalid size \"1x16385\"; expected W or WxH, each from 1 to 16384\n"},
        {{"render", "--size", "1048576x1", "--region", "1048575,0,1,1"}, 0, ""},
        {{"render", "--size", "1048577x1", "--region", "0,0,1,1"}, 2,
         "vexil: invalid size \"1048577x1\"; expected W or WxH, each from 1 to 1048576\n"},
        {{"render", "--size", "32769x1", "--region", "0,0,16384,1"}, 0, ""},
        {{"render", "--size", "32769x1", "--grid", "2x1", "--tile", "1"}, 2,
         "vexil: tile 1 is 16385x1 pixels; one render paints at most 16384 a side (use a finer grid)\n"},
        {{"render", "--size", "1", "--aa", "16"}, 0, ""},
        {{"render", "--size", "1", "--aa", "17"}, 2, "vexil: invalid --aa 17; expected 1 to 16 (N x N samples per pixel)\n"},
        {{"render", "--size", "1", "--threads", "1024"}, 0, ""},
        {{"render", "--size", "1", "--threads", "1025"}, 2,
         "vexil: invalid --threads 1025; expected 1 to 1024, or 0 for all cores\n"},
        {{"sweep", "--size", "1", "--set", "invert=off", "--aa", "16", "--threads", "1024"}, 0, ""},
        {{"sweep", "--size", "1", "--set", "invert=off", "--threads", "1025"}, 2,
         "vexil: invalid --threads 1025; expected 1 to 1024, or 0 for all cores\n"},
        // The thread count is checked before the tiles are read.
        {{"stitch", file("missing.exr"), "--threads", "1024"}, 1, "vexil: image /"},
        {{"stitch", file("missing.exr"), "--threads", "1025"}, 2,
         "vexil: invalid --threads 1025; expected 1 to 1024, or 0 for all cores\n"},
        {{"stitch", file("missing.exr"), "--threads", "-1"}, 2,
         "vexil: invalid --threads -1; expected 1 to 1024, or 0 for all cores\n"},
    };
    for (const auto& c : cases) {
        // A copy, because the table is const and the output options are appended for each run.
        Args args = c.args;
        args.insert(args.end(), {"-o", out, "--quiet"});
        SCOPED_TRACE(joined(args));
        const Result r = run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.err.starts_with(c.says)) << r.err;
        if (c.status == 0) {
            // Needed besides the prefix check, which an empty prefix always passes: a successful
            // run must print nothing on standard error.
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_TRUE(vexil::test::hasLines(r.err, 1)) << r.err;
        }
        // Every row writes to the same path, so the file may exist only after success and is
        // removed before the next row.
        EXPECT_EQ(std::filesystem::exists(out), c.status == 0);
        std::filesystem::remove(out);
    }
}

}  // namespace
