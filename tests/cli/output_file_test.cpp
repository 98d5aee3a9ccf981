// The output image of render and sweep: nothing of it appears before it is
// whole, whatever ends the tool, and the target is untouched on a failure.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/Tool.h"
#include "tool/image/ImageFile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vexil::host::readImage;
using vexil::test::Cli;
using vexil::test::eventually;
using vexil::test::Launch;
using vexil::test::Result;
using vexil::test::slurp;
using vexil::test::ToolProcess;

enum class Kind { Unnamed, Named };  // the file system takes O_TMPFILE, or refuses it
const char* name(Kind kind) { return kind == Kind::Unnamed ? "unnamed" : "named"; }

Launch onFileSystem(Kind kind, std::vector<std::string> args) {
    Launch launch;
    launch.args = std::move(args);
    if (kind == Kind::Named) launch.withoutUnnamedFiles();
    return launch;
}

std::vector<std::string> entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(directory)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool hasTemporaryName(const fs::path& directory) {
    for (const std::string& name : entries(directory))
        if (name.find(".vexil-") != std::string::npos) return true;
    return false;
}

// Minutes of work at the least (a billion turbulent samples on two threads):
// the test ends it long before.
const std::vector<std::string> kLongRender = {"render", "--size", "2048", "--aa", "16", "--threads", "2",
                                              "--set", "turbulence=0.5", "--quiet"};

// A signal in the middle of a render: no file beside the output, the target
// as it was, and the process ended by that very signal.
TEST_F(Cli, AnInterruptedRenderLeavesNothingBehind) {
    const struct {
        int signal;
        Kind kind;
        bool existingTarget;
    } cases[] = {
        {SIGTERM, Kind::Unnamed, false}, {SIGINT, Kind::Unnamed, true},  {SIGKILL, Kind::Unnamed, false},
        {SIGHUP, Kind::Unnamed, true},   {SIGTERM, Kind::Named, true},   {SIGINT, Kind::Named, false},
        {SIGHUP, Kind::Named, false},
    };
    const fs::path outputs = dir / "out";
    for (const auto& c : cases) {
        const std::string line = std::string(strsignal(c.signal)) + ", " + name(c.kind) + (c.existingTarget ? ", over an image" : "");
        fs::remove_all(outputs);
        fs::create_directory(outputs);
        const std::string target = (outputs / "out.exr").string();
        std::string before;
        if (c.existingTarget) {
            ASSERT_EQ(run({"render", "--size", "4", "-o", target, "--quiet"}).status, 0);
            before = slurp(target);
        }
        const std::vector<std::string> expected = c.existingTarget ? std::vector<std::string>{"out.exr"} : std::vector<std::string>{};

        std::vector<std::string> args = kLongRender;
        args.insert(args.end(), {"-o", target});
        ToolProcess tool(onFileSystem(c.kind, args));
        if (c.kind == Kind::Unnamed) {
            ASSERT_TRUE(eventually([&] { return tool.holdsFileIn(outputs); }, 20s)) << line;
            EXPECT_EQ(entries(outputs), expected) << line << ": the file being written has no name";
        } else {
            ASSERT_TRUE(eventually([&] { return hasTemporaryName(outputs); }, 20s)) << line;
        }
        std::this_thread::sleep_for(100ms);  // into the render
        tool.signal(c.signal);
        EXPECT_EQ(tool.wait(20s), 128 + c.signal) << line;
        EXPECT_EQ(entries(outputs), expected) << line;
        if (c.existingTarget) {
            EXPECT_EQ(slurp(target), before) << line;
        }
    }
}

// Names up to the directory's limit (255 bytes) work, new or replacing, and
// the temporary names stay within it.
TEST_F(Cli, OutputNamesUpToTheLimitWork) {
    const struct {
        std::size_t length;  // the whole name, extension included
        const char* extension;
        Kind kind;
        bool existingTarget;
    } cases[] = {
        {250, ".png", Kind::Unnamed, false}, {250, ".exr", Kind::Unnamed, true}, {255, ".png", Kind::Unnamed, true},
        {250, ".exr", Kind::Named, false},   {250, ".png", Kind::Named, true},   {255, ".exr", Kind::Named, true},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.length - 4, 'n') + c.extension;
        const std::string line = std::to_string(c.length) + c.extension + ", " + ::name(c.kind) +
                                 (c.existingTarget ? ", over an image" : "");
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        const std::string target = (dir / "out" / name).string();
        if (c.existingTarget) {
            ASSERT_EQ(run({"render", "--size", "4", "-o", target, "--quiet"}).status, 0) << line;
        }

        const Result r = launch(onFileSystem(c.kind, {"render", "--size", "6x5", "-o", target, "--quiet"}));
        ASSERT_EQ(r.status, 0) << line << ": " << r.err;
        EXPECT_EQ(readImage(target).width, 6) << line;
        EXPECT_EQ(entries(dir / "out"), std::vector<std::string>{name}) << line;
    }
}

// A write that the system refuses (here a file size limit): one line that
// names the output, not a temporary file, exit status 1, and the old image kept.
TEST_F(Cli, AFailedWriteNamesTheOutputAndKeepsTheOldImage) {
    const struct {
        const char* command;
        const char* extension;
        Kind kind;
    } cases[] = {
        {"render", ".png", Kind::Unnamed}, {"render", ".exr", Kind::Unnamed}, {"render", ".png", Kind::Named},
        {"render", ".exr", Kind::Named},   {"sweep", ".exr", Kind::Unnamed},  {"sweep", ".png", Kind::Named},
    };
    for (const auto& c : cases) {
        const std::string line = std::string(c.command) + " " + c.extension + ", " + name(c.kind);
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        const std::string target = (dir / "out" / (std::string(240, 'w') + c.extension)).string();
        ASSERT_EQ(run({"render", "--size", "4", "-o", target, "--quiet"}).status, 0) << line;
        const std::string before = slurp(target);

        std::vector<std::string> args = {c.command, "--size", "256", "-o", target, "--quiet", "--set"};
        args.push_back(std::string(c.command) == "render" ? "turbulence=0.5" : "turbulence=0.5,0.6");
        Launch how = onFileSystem(c.kind, args);
        how.fileSize = 1000;
        const Result r = launch(how);
        EXPECT_EQ(r.status, 1) << line << ": " << r.err;
        EXPECT_NE(r.err.find("vexil: cannot write " + target + ": "), std::string::npos) << line << ": " << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << line << ": " << r.err;
        EXPECT_EQ(r.err.find(".vexil-"), std::string::npos) << line << ": " << r.err;
        EXPECT_TRUE(vexil::test::hasLines(r.err, 1)) << line << ": " << r.err;
        EXPECT_EQ(slurp(target), before) << line;
        EXPECT_EQ(entries(dir / "out").size(), 1u) << line;
    }
}

// Out of memory for an image of a size the tool accepts: what could not be
// allocated and how big it was. The same limit leaves room for a small render.
TEST_F(Cli, OutOfMemorySaysWhatItCouldNotAllocate) {
    if (vexil::test::kSanitizerReservesAddressSpace) GTEST_SKIP() << "the sanitizer needs more address space than any limit leaves";
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;  // the whole message, or its start where it ends in "of "
    } cases[] = {
        {{"render", "--size", "16384", "-o", file("big.png")}, 1,
         "vexil: out of memory: cannot allocate the image buffer of 16384 x 16384 pixels (3221225472 bytes)\n"},
        {{"render", "--size", "16384x8192", "-o", file("big.exr")}, 1,
         "vexil: out of memory: cannot allocate the image buffer of 16384 x 8192 pixels (1610612736 bytes)\n"},
        {{"sweep", "--size", "8000", "--set", "line-width=0.1,0.2", "-o", file("sheet.png"), "--quiet"}, 1,
         // The sheet's margins follow the legend font's metrics.
         "vexil: out of memory: cannot allocate the image buffer of "},
        {{"render", "--size", "256", "-o", file("small.png"), "--quiet"}, 0, ""},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        Launch how;
        how.args = c.args;
        how.addressSpace = rlim_t{1024} << 20;
        const Result r = launch(how, std::chrono::seconds(60));
        EXPECT_EQ(r.status, c.status) << line << ": " << r.err;
        const std::string says = c.says;
        if (says.ends_with("of "))
            EXPECT_TRUE(r.err.starts_with(says) && r.err.ends_with(" bytes)\n")) << line << ": " << r.err;
        else
            EXPECT_EQ(r.err, says) << line;
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{"small.png"});
}

}  // namespace
