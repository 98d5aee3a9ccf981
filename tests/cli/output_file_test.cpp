// The output image of render and sweep: nothing of it appears before it is
// whole, whatever ends the tool, and the target is untouched on a failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/Tool.h"
#include "tool/image/ImageFile.h"
#include "tool/image/TemporaryFile.h"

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

// Whether text is whole UTF-8: every sequence complete, none overlong.
bool wholeUtf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                  : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || at + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return false;
        at += length;
    }
    return true;
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t k = 0; k < times; ++k) out += text;
    return out;
}

// A name beside the target is the target's name cut at a character, never
// inside one, so that with the suffix it fills the limit as far as whole
// characters allow.
TEST(BesideName, CutsLongNamesAtACharacterWithinTheLimit) {
    const std::string e2 = "\xc3\xa9", e3 = "\xe2\x82\xac", e4 = "\xf0\x9f\x99\x82";  // é, €, 🙂
    const std::string named = ".vexil-XXXXXX", linked = ".vexil-0123abcd";             // 13 and 15 bytes
    const struct {
        std::string target, suffix;
        long limit;
        std::string expected;
    } cases[] = {
        {"short.png", named, 255, "short.png" + named},
        {std::string(242, 'a'), named, 255, std::string(242, 'a') + named},
        {std::string(243, 'a'), named, 255, std::string(242, 'a') + named},
        {repeated(e2, 130), named, 255, repeated(e2, 121) + named},  // 242 of 242 bytes: a character ends there
        {"x" + repeated(e2, 130), named, 255, "x" + repeated(e2, 120) + named},  // 241 of 242
        {repeated(e2, 130), linked, 255, repeated(e2, 120) + linked},  // 240 of 240
        {repeated(e3, 90), named, 255, repeated(e3, 80) + named},    // 240 of 242
        {repeated(e3, 90), linked, 255, repeated(e3, 80) + linked},  // 240 of 240
        {"x" + repeated(e3, 90), linked, 255, "x" + repeated(e3, 79) + linked},  // 238 of 240
        {repeated(e4, 70), named, 255, repeated(e4, 60) + named},    // 240 of 242
        {"ab" + repeated(e4, 70), linked, 255, "ab" + repeated(e4, 59) + linked},  // 238 of 240
        {repeated(e2, 10) + ".png", named, 20, e2 + e2 + e2 + named},  // 6 of 7
        {repeated(e3, 4), named, 14, named},                           // room for no whole character
        {"abc", named, 5, named},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.target.size()) + " bytes + " + c.suffix + " within " + std::to_string(c.limit));
        const std::string name = vexil::host::besideName(c.target, c.suffix, c.limit);
        EXPECT_EQ(name, c.expected);
        EXPECT_TRUE(wholeUtf8(name));
    }
}

// Through the tool: a target name of 253 or 254 bytes of two-, three- and
// four-byte characters gets a temporary name beside it (where the file system has no
// unnamed files) that is whole UTF-8 within 255 bytes, and the image arrives
// under the target's own name.
TEST_F(Cli, ATemporaryNameCutsMultiByteCharactersWhole) {
    const std::string e2 = "\xc3\xa9", e3 = "\xe2\x82\xac", e4 = "\xf0\x9f\x99\x82";
    for (const std::string& name : {"x" + repeated(e2, 124) + ".exr", "x" + repeated(e3, 83) + ".exr",
                                    "x" + repeated(e4, 62) + ".exr"}) {
        SCOPED_TRACE(name);
        ASSERT_LE(name.size(), 255u);
        const fs::path outputs = dir / "out";
        fs::remove_all(outputs);
        fs::create_directory(outputs);
        std::vector<std::string> args = kLongRender;
        args.insert(args.end(), {"-o", (outputs / name).string()});
        ToolProcess tool(onFileSystem(Kind::Named, args));
        ASSERT_TRUE(eventually([&] { return hasTemporaryName(outputs); }, 20s));
        const std::vector<std::string> names = entries(outputs);
        ASSERT_EQ(names.size(), 1u);
        const std::string& temporary = names[0];
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_TRUE(wholeUtf8(temporary)) << temporary;
        const std::size_t kept = temporary.find(".vexil-");
        EXPECT_EQ(temporary.substr(0, kept), name.substr(0, kept));
        EXPECT_GT(kept, 230u) << "as much of the name as fits";
        tool.signal(SIGTERM);
        EXPECT_EQ(tool.wait(20s), 128 + SIGTERM);
        EXPECT_EQ(entries(outputs), std::vector<std::string>{});

        const Result r = launch(onFileSystem(Kind::Named, {"render", "--size", "4", "-o", (outputs / name).string(), "--quiet"}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(entries(outputs), std::vector<std::string>{name});
    }
}

// The image's permissions are those of any new file under the caller's
// umask: what a plain open() with 0666 gives, new or replacing an image,
// with or without unnamed files.
TEST_F(Cli, TheImageGetsTheModeOfANewFileUnderTheUmask) {
    const struct {
        int umask;
        Kind kind;
        bool existingTarget;
    } cases[] = {
        {027, Kind::Unnamed, false}, {027, Kind::Named, false}, {077, Kind::Unnamed, true}, {077, Kind::Named, true},
        {022, Kind::Named, true},    {0, Kind::Unnamed, true},  {0, Kind::Named, false},    {0137, Kind::Named, false},
    };
    for (const auto& c : cases) {
        char mask[8];
        std::snprintf(mask, sizeof mask, "%04o", c.umask);
        const std::string line = std::string("umask ") + mask + ", " + name(c.kind) + (c.existingTarget ? ", over an image" : "");
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        const std::string target = (dir / "out" / "image.png").string();
        if (c.existingTarget) {
            ASSERT_EQ(run({"render", "--size", "4", "-o", target, "--quiet"}).status, 0) << line;
            ::chmod(target.c_str(), 0604);  // a mode the new image does not take over
        }
        // A plain open(0666) by the shell, under the same umask.
        const std::string plain = (dir / "out" / "plain").string();
        ASSERT_EQ(std::system(("umask " + std::string(mask) + " && : > " + vexil::test::quote(plain)).c_str()), 0);
        struct stat expected {};
        ASSERT_EQ(::stat(plain.c_str(), &expected), 0);
        EXPECT_EQ(expected.st_mode & 07777, 0666u & ~static_cast<unsigned>(c.umask)) << line;

        Launch how = onFileSystem(c.kind, {"render", "--size", "4", "-o", target, "--quiet"});
        how.umask = c.umask;
        const Result r = launch(how);
        ASSERT_EQ(r.status, 0) << line << ": " << r.err;
        struct stat written {};
        ASSERT_EQ(::stat(target.c_str(), &written), 0);
        char modes[32];
        std::snprintf(modes, sizeof modes, "%04o, not %04o", written.st_mode & 07777u, expected.st_mode & 07777u);
        EXPECT_EQ(written.st_mode & 07777, expected.st_mode & 07777) << line << ": " << modes;
    }
}

// A signal that lands just after a named file beside the output came into
// being, before its removal could be arranged: on another thread or on the
// one that made it, for the fallback temporary file and for the link that
// replaces an existing image. The signal still ends the tool, and nothing is
// left beside the output.
TEST_F(Cli, ASignalWhileAFileIsNamedLeavesNothingBehind) {
    const struct {
        int signal;
        const char* where;  // "thread": another thread takes it; "self": the thread that names the file
        Kind kind;          // Named: the fallback temporary file; Unnamed: the link over an existing image
    } cases[] = {
        {SIGTERM, "thread", Kind::Named}, {SIGINT, "self", Kind::Named},    {SIGHUP, "thread", Kind::Named},
        {SIGTERM, "self", Kind::Named},   {SIGTERM, "thread", Kind::Unnamed}, {SIGHUP, "self", Kind::Unnamed},
        {SIGINT, "thread", Kind::Unnamed},
    };
    const fs::path outputs = dir / "out";
    for (const auto& c : cases) {
        const std::string line = std::string(strsignal(c.signal)) + " on " + c.where + ", " + name(c.kind);
        fs::remove_all(outputs);
        fs::create_directory(outputs);
        const std::string target = (outputs / "out.png").string();
        const bool existingTarget = c.kind == Kind::Unnamed;
        std::string before;
        if (existingTarget) {
            ASSERT_EQ(run({"render", "--size", "4", "-o", target, "--quiet"}).status, 0) << line;
            before = slurp(target);
        }
        Launch how = onFileSystem(c.kind, {"render", "--size", "8", "-o", target, "--quiet"});
        how.preloads.push_back(VEXIL_SIGNAL_WHILE_NAMING_PATH);
        how.environment.push_back("VEXIL_SIGNAL_WHILE_NAMING=" + std::to_string(c.signal) + " " + c.where);
        const Result r = launch(how, 20s);
        EXPECT_EQ(r.status, 128 + c.signal) << line << ": " << r.err;
        EXPECT_EQ(entries(outputs), existingTarget ? std::vector<std::string>{"out.png"} : std::vector<std::string>{})
            << line;
        if (existingTarget) {
            EXPECT_EQ(slurp(target), before) << line;
        }
    }
}

// A signal that was ignored when the tool started (nohup; SIGINT in a
// shell's background job) stays ignored: the render goes on to its end and
// writes the whole image.
TEST_F(Cli, AnIgnoredSignalStaysIgnored) {
    // Most of a second of work.
    const std::vector<std::string> render = {"render", "--size", "320", "--aa", "4", "--threads", "2",
                                             "--set", "turbulence=0.5", "--quiet"};
    const struct {
        int signal;
        Kind kind;
    } cases[] = {{SIGHUP, Kind::Named}, {SIGHUP, Kind::Unnamed}, {SIGINT, Kind::Named}};
    const fs::path outputs = dir / "out";
    for (const auto& c : cases) {
        const std::string line = std::string(strsignal(c.signal)) + " ignored, " + name(c.kind);
        fs::remove_all(outputs);
        fs::create_directory(outputs);
        const std::string target = (outputs / "out.exr").string();
        std::vector<std::string> args = render;
        args.insert(args.end(), {"-o", target});
        Launch how = onFileSystem(c.kind, args);
        how.ignoredSignals = {c.signal};
        ToolProcess tool(how);
        if (c.kind == Kind::Unnamed) {
            ASSERT_TRUE(eventually([&] { return tool.holdsFileIn(outputs); }, 20s)) << line;
        } else {
            ASSERT_TRUE(eventually([&] { return hasTemporaryName(outputs); }, 20s)) << line;
        }
        for (int k = 0; k < 3; ++k) {
            tool.signal(c.signal);
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(tool.wait(60s), 0) << line;
        EXPECT_EQ(entries(outputs), std::vector<std::string>{"out.exr"}) << line;
        const vexil::host::Image image = readImage(target);
        EXPECT_EQ(image.width, 320) << line;
        EXPECT_EQ(image.height, 320) << line;
    }
}

}  // namespace
