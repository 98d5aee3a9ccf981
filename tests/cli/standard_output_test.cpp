// vexil render -o -: the image on standard output, the very bytes a file of
// it holds, and nothing else there; a write that fails part-way (a reader
// gone, a full disk) is one line and status 1, a terminal is refused, and
// what cannot be one stream is a usage error. Each tool is a process of the
// test's own, its standard output a pipe, a FIFO, a terminal or a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/Tool.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vexil::test::Cli;
using vexil::test::hasLines;
using vexil::test::Launch;
using vexil::test::slurp;
using vexil::test::ToolProcess;
using vexil::test::withoutSanitizerLines;

// A descriptor closed when the test lets go of it.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

struct Pipe {
    Descriptor read, write;
    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read.reset(ends[0]);
        write.reset(ends[1]);
    }
};

// All that fd gives until its writers are gone, read for at most limit; at
// most keep bytes are read when keep is given, and the descriptor is left as is.
std::string readFor(int fd, std::chrono::milliseconds limit, std::size_t keep = std::string::npos) {
    std::string bytes;
    const auto until = std::chrono::steady_clock::now() + limit;
    char chunk[65536];
    while (bytes.size() < keep && std::chrono::steady_clock::now() < until) {
        struct pollfd ready = {fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, keep - bytes.size()));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

struct Outcome {
    int status;
    std::string out;  // what reached standard output
    std::string err;
};

class StandardOutput : public Cli {
protected:
    // The tool with standard output a pipe that the test reads to its end.
    Outcome throughPipe(std::vector<std::string> args) const {
        Pipe pipe;
        Launch how;
        how.args = std::move(args);
        how.outDescriptor = pipe.write.get();
        how.err = file("stderr.txt");
        ToolProcess tool(how);
        pipe.write.reset();
        std::string out = readFor(pipe.read.get(), 60s);
        return {tool.wait(60s), std::move(out), withoutSanitizerLines(slurp(how.err))};
    }
    // The tool with standard output the file (or device) path.
    Outcome toFile(std::vector<std::string> args, const std::string& path) const {
        Launch how;
        how.args = std::move(args);
        how.out = path;
        how.err = file("stderr.txt");
        ToolProcess tool(how);
        const int status = tool.wait(60s);
        return {status, path.starts_with("/dev/") ? "" : slurp(path), withoutSanitizerLines(slurp(how.err))};
    }
    // The bytes of the same render written to a file by name (a pattern,
    // which makes the name written).
    std::string asFile(std::vector<std::string> args, const std::string& name, std::string written = "") const {
        args.insert(args.end(), {"-o", file(name)});
        Launch how;
        how.args = std::move(args);
        EXPECT_EQ(launch(how).status, 0) << name;
        return slurp(file(written.empty() ? name : written));
    }
};

std::vector<std::string> with(std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

const std::vector<std::string> kSmall = {"render", "--size", "48x40", "--set", "turbulence=0.4"};
const std::vector<std::string> kSheet = {"sweep", "--size", "24", "--set", "turbulence=0.1,0.6", "--set", "octaves=1,2"};
const std::vector<std::string> kStitch = {"stitch", "tile.exr"};
// Some 60 kB as EXR even compressed: many times a pipe cut to one page.
const std::vector<std::string> kNoisy = {"render", "--size", "512", "--set", "turbulence=1", "--set", "random_color=true",
                                         "--set", "random_fill=1,1,1"};

// Each encoding, of a render and of a sweep's sheet, through a pipe and
// through a file redirect: the bytes of the file the same command writes by
// name (OpenEXR's line offsets, which it seeks back to fill in, included),
// and what the command says on standard error.
TEST_F(StandardOutput, HoldsTheBytesOfTheFile) {
    const struct {
        const char* format;
        std::vector<std::string> options;
        const char* named = "";  // the file's name where it needs a pattern, and the name it makes
        const char* written = "";
        const std::vector<std::string>* command = &kSmall;
        const char* said = "wrote standard output (";
    } cases[] = {
        {"png", {}},
        {"png", {"--depth", "16", "--linear"}},
        {"png", {"--grid", "2x2", "--tile", "3"}, "tile-{i}.png", "tile-003.png"},
        {"exr", {}},
        {"exr", {"--type", "half"}},
        {"exr", {"--region", "5,7,20,11"}},
        {"exr", {"--grid", "3x2", "--tile", "4"}, "tile-{i}.exr", "tile-004.exr"},
        {"exr", {"--frame", "4"}},
        {"png", {"--depth", "16"}, "", "", &kSheet, "sheet standard output: 2 column(s) x 2 row(s)"},
        {"exr", {"--type", "half"}, "", "", &kSheet, "sheet standard output: 2 column(s) x 2 row(s)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = *c.command;
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string line = args.front() + " " + c.format;
        for (const std::string& o : c.options) line += " " + o;
        SCOPED_TRACE(line);
        const std::string expected =
            *c.named ? asFile(args, c.named, c.written) : asFile(args, std::string("named.") + c.format);
        ASSERT_FALSE(expected.empty());
        const std::vector<std::string> streamed = with(args, {"-o", "-", "--format", c.format, "--stats"});

        const Outcome piped = throughPipe(streamed);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_TRUE(piped.out == expected) << piped.out.size() << " bytes, not " << expected.size();
        EXPECT_NE(piped.err.find(c.said), std::string::npos) << piped.err;
        EXPECT_NE(piped.err.find("time "), std::string::npos) << piped.err;

        const Outcome redirected = toFile(streamed, file("redirected.img"));
        EXPECT_EQ(redirected.status, 0) << redirected.err;
        EXPECT_TRUE(redirected.out == expected);
    }
}

// A FIFO takes the image as a pipe does; --quiet leaves standard error empty.
TEST_F(StandardOutput, WritesIntoAFifo) {
    const std::string fifo = file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Descriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    Descriptor writer(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_GE(reader.get(), 0);
    ASSERT_GE(writer.get(), 0);
    Launch how;
    how.args = with(kSmall, {"-o", "-", "--format", "exr", "--quiet"});
    how.outDescriptor = writer.get();
    how.err = file("stderr.txt");
    ToolProcess tool(how);
    writer.reset();
    const std::string out = readFor(reader.get(), 60s);
    EXPECT_EQ(tool.wait(60s), 0);
    EXPECT_EQ(withoutSanitizerLines(slurp(how.err)), "");
    EXPECT_TRUE(out == asFile(kSmall, "named.exr"));
}

// A pipe of one page left non-blocking by whoever made it: the tool waits
// for room rather than give up at the first EAGAIN.
TEST_F(StandardOutput, WaitsOnANonBlockingPipe) {
    const std::vector<std::string>& args = kNoisy;
    Pipe pipe;
    ASSERT_GE(::fcntl(pipe.write.get(), F_SETPIPE_SZ, 4096), 0);
    ASSERT_EQ(::fcntl(pipe.write.get(), F_SETFL, O_NONBLOCK), 0);
    Launch how;
    how.args = with(args, {"-o", "-", "--format", "exr", "--quiet"});
    how.outDescriptor = pipe.write.get();
    how.err = file("stderr.txt");
    ToolProcess tool(how);
    pipe.write.reset();
    // Slowly, a page at a time, so that the tool finds the pipe full.
    std::string out;
    for (std::string page = "x"; !page.empty(); out += page) {
        std::this_thread::sleep_for(2ms);
        page = readFor(pipe.read.get(), 10s, 4096);
    }
    EXPECT_EQ(tool.wait(60s), 0) << slurp(how.err);
    const std::string expected = asFile(args, "named.exr");
    EXPECT_GT(expected.size(), 8 * 4096u);
    EXPECT_TRUE(out == expected) << out.size() << " bytes, not " << expected.size();
}

// A reader gone before the first byte or after some, SIGPIPE left to its
// default or ignored, and a full disk: one line naming the reason, status
// 1, never death by a signal nor success.
TEST_F(StandardOutput, AWriteThatFailsIsOneLineAndStatusOne) {
    const std::vector<std::string> large = with(kNoisy, {"-o", "-", "--format", "exr"});
    const struct {
        const char* name;
        std::size_t readFirst;  // bytes the reader takes before it goes; npos: the output is /dev/full
        bool ignorePipeSignal;
        const char* reason;
    } cases[] = {
        {"a reader gone at once", 0, false, "Broken pipe"},
        {"a reader gone at once, SIGPIPE ignored", 0, true, "Broken pipe"},
        {"a reader that stops after 1000 bytes", 1000, false, "Broken pipe"},
        {"a full disk", std::string::npos, false, "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launch how;
        how.args = large;
        how.err = file("stderr.txt");
        if (c.ignorePipeSignal) how.ignoredSignals.push_back(SIGPIPE);
        int status = -1;
        if (c.readFirst == std::string::npos) {
            how.out = "/dev/full";
            ToolProcess tool(how);
            status = tool.wait(120s);
        } else {
            Pipe pipe;
            ASSERT_GE(::fcntl(pipe.write.get(), F_SETPIPE_SZ, 4096), 0);
            how.outDescriptor = pipe.write.get();
            if (c.readFirst == 0) pipe.read.reset();
            ToolProcess tool(how);
            pipe.write.reset();
            if (c.readFirst > 0) {
                EXPECT_EQ(readFor(pipe.read.get(), 60s, c.readFirst).size(), c.readFirst);
                pipe.read.reset();
            }
            status = tool.wait(120s);
        }
        const std::string err = withoutSanitizerLines(slurp(how.err));
        EXPECT_EQ(status, 1) << err;
        EXPECT_TRUE(hasLines(err, 1)) << err;  // the closing line is said only once the image went out
        EXPECT_NE(err.find("vexil: cannot write standard output: " + std::string(c.reason)), std::string::npos) << err;
        EXPECT_EQ(err.find("wrote "), std::string::npos) << err;
    }
}

// A terminal on standard output is refused before any work: status 2, the
// reason on standard error, nothing on the terminal.
TEST_F(StandardOutput, RefusesATerminal) {
    Descriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(master.get(), 0);
    ASSERT_EQ(::grantpt(master.get()), 0);
    ASSERT_EQ(::unlockpt(master.get()), 0);
    const char* name = ::ptsname(master.get());
    ASSERT_NE(name, nullptr);
    Descriptor terminal(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(terminal.get(), 0);
    for (const char* format : {"png", "exr"}) {
        Launch how;
        how.args = with(kSmall, {"-o", "-", "--format", format});
        how.outDescriptor = terminal.get();
        how.err = file("stderr.txt");
        ToolProcess tool(how);
        EXPECT_EQ(tool.wait(60s), 2) << format;
        const std::string err = withoutSanitizerLines(slurp(how.err));
        EXPECT_NE(err.find("vexil: standard output is a terminal"), std::string::npos) << err;
        EXPECT_TRUE(hasLines(err, 1)) << err;
    }
    ::fcntl(master.get(), F_SETFL, O_NONBLOCK);
    char byte;
    EXPECT_LT(::read(master.get(), &byte, 1), 1) << "the terminal was written to";
}

// What cannot be one stream, or names it otherwise, is a usage error with
// standard output left empty; a single frame or tile is one image and is
// taken. A failure after the output is open leaves it empty too.
TEST_F(StandardOutput, RefusesWhatIsNotOneImage) {
    const struct {
        std::vector<std::string> options;
        int status;
        const char* message;  // empty: succeeds
        const std::vector<std::string>* command = &kSmall;
    } cases[] = {
        {{"-o", "-"}, 2, "-o - writes the image to standard output, which has no extension"},
        {{"-o", "/dev/stdout", "--format", "png"}, 2, "-o /dev/stdout: write the image to standard output with -o -"},
        {{"-o", "/dev/fd/1"}, 2, "-o /dev/fd/1: write the image to standard output with -o -"},
        {{"-o", "-", "--format", "tiff"}, 2, "invalid --format tiff; expected png or exr"},
        {{"-o", "x.png", "--format", "exr"}, 2, "--format exr does not agree with -o "},
        {{"-o", "-", "--format", "png", "--frames", "1-3"}, 2, "renders 3 frames, and -o - writes one image"},
        {{"-o", "-", "--format", "png", "--skip-existing"}, 2, "--skip-existing looks for a finished file"},
        {{"-o", "-", "--format", "exr", "--depth", "16"}, 2, "standard output is OpenEXR"},
        {{"-o", "-", "--format", "png", "--type", "half"}, 2, "standard output is a PNG"},
        {{"-o", "-", "--format", "png", "--module", "/nonexistent/module.so"}, 1, "/nonexistent/module.so"},
        {{"-o", "-", "--format", "png", "--frames", "2-2"}, 0, ""},
        {{"-o", "-", "--format", "exr", "--grid", "3x3", "--tile", "4"}, 0, ""},
        {{"-o", "-"}, 2, "-o - writes the image to standard output, which has no extension", &kSheet},
        {{"-o", "/dev/stdout"}, 2, "-o /dev/stdout: write the image to standard output with -o -", &kSheet},
        {{"-o", "-", "--format", "exr"}, 0, "", &kSheet},
        {{"-o", "-"}, 2, "stitch writes its image to a file", &kStitch},
    };
    for (const auto& c : cases) {
        std::string line = c.command->front();
        for (const std::string& o : c.options) line += " " + o;
        SCOPED_TRACE(line);
        std::vector<std::string> args = *c.command;
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome outcome = throughPipe(args);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        if (*c.message) {
            EXPECT_TRUE(outcome.out.empty()) << outcome.out.size() << " bytes on standard output";
            EXPECT_TRUE(hasLines(outcome.err, 1)) << outcome.err;
            EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        } else {
            EXPECT_FALSE(outcome.out.empty());
        }
    }
}

}  // namespace
