// What the tool does when its surroundings misbehave: a standard output that
// takes nothing, a module that reports nonsense, parameter values that the
// module stores but that paint nothing or never finish.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/Tool.h"

namespace {

using vexil::test::Cli;
using vexil::test::hasLines;
using vexil::test::Launch;
using vexil::test::Result;

std::string joined(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
    return line;
}

// Output that cannot be written is a failure: exit status 1 and one line on
// standard error, for every command that prints; compare, whose statuses are
// verdicts, says it with a status of its own, whatever the verdict was.
TEST_F(Cli, AStandardOutputThatTakesNothingIsAFailure) {
    ASSERT_EQ(run({"render", "--size", "8", "-o", file("a.png"), "--quiet"}).status, 0);
    ASSERT_EQ(run({"render", "--size", "8", "--set", "invert=on", "-o", file("inverted.png"), "--quiet"}).status, 0);
    ASSERT_EQ(run({"render", "--size", "9", "-o", file("wide.png"), "--quiet"}).status, 0);
    const struct {
        std::vector<std::string> args;
        int status;
    } commands[] = {
        {{"probe", "0", "0", "0"}, 1},
        {{"info"}, 1},
        {{"info", "--json"}, 1},
        {{"info", file("a.png")}, 1},
        {{"render", "--size", "8", "-o", file("b.png")}, 1},
        {{"render", "--size", "8", "-o", file("c.exr"), "--stats", "--quiet"}, 1},
        {{"sweep", "--size", "8", "--set", "line-width=0.1,0.2", "-o", file("sheet.png"), "--quiet"}, 1},
        {{"--help"}, 1},
        {{"compare", file("a.png"), file("a.png")}, 6},
        {{"compare", file("a.png"), file("a.png"), "--json"}, 6},
        {{"compare", file("a.png"), file("inverted.png")}, 6},
        {{"compare", file("a.png"), file("inverted.png"), "--warn", "0", "--fail", "2"}, 6},
        {{"compare", file("a.png"), file("wide.png")}, 6},
        {{"compare", file("a.png"), file("inverted.png"), "-o", file("d.png")}, 6},
    };
    for (const auto& c : commands) {
        Launch how;
        how.args = c.args;
        how.out = "/dev/full";
        const Result r = launch(how);
        EXPECT_EQ(r.status, c.status) << joined(c.args);
        EXPECT_EQ(r.err, "vexil: cannot write standard output: No space left on device\n") << joined(c.args);
    }
    // The difference image is written all the same: only the report is lost.
    EXPECT_TRUE(std::filesystem::exists(file("d.png")));
    // An image compare cannot read says so on standard error and prints no
    // report, so nothing is lost; with --json the report is lost.
    Launch unreadable;
    unreadable.args = {"compare", file("a.png"), file("missing.png")};
    unreadable.out = "/dev/full";
    EXPECT_EQ(launch(unreadable).status, 5);
    unreadable.args.push_back("--json");
    EXPECT_EQ(launch(unreadable).status, 6);
}

// A module that answers a required text with null, or claims more than a
// host could hold: refused with a line that names it, exit status 1, and
// quickly (a host that believed 2^32 - 1 parameters would take gigabytes).
TEST_F(Cli, AModuleThatReportsNonsenseIsRefusedByName) {
    const std::string nameless = VEXIL_NAMELESS_MODULE_PATH;
    const auto boastful = [](const char* claim) {
        return std::string(VEXIL_BOASTFUL_MODULE_DIR) + "/test_boastful_" + claim + "_module.so";
    };
    const std::string parameters = boastful("parameters"), groups = boastful("groups"), items = boastful("items"),
                      choices = boastful("choices");
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"info", "--module", nameless}, "module " + nameless + " answers GetModuleName with no text (a null pointer)"},
        {{"probe", "0", "0", "0", "--module", nameless}, "module " + nameless + " answers GetModuleName with no text"},
        {{"info", "--module", parameters}, "module " + parameters + " reports 4294967295 parameters; expected at most 4096"},
        {{"info", "--json", "--module", parameters}, "module " + parameters + " reports 4294967295 parameters"},
        {{"render", "-o", file("out.png"), "--module", parameters, "--set", "mode=A"}, "module " + parameters + " reports 4294967295 parameters"},
        {{"probe", "0", "0", "0", "--module", parameters, "--set", "mode=A"}, "module " + parameters + " reports 4294967295 parameters"},
        {{"sweep", "-o", file("out.png"), "--module", parameters, "--set", "mode=A"}, "module " + parameters + " reports 4294967295 parameters"},
        {{"info", "--module", groups}, "module " + groups + " reports 4294967295 groups; expected at most 4096"},
        {{"info", "--module", items}, "module " + items + " reports 4294967295 items in one group; expected at most 4096"},
        {{"info", "--module", choices}, "module " + choices + " reports 100000 choices for one parameter; expected at most 4096"},
        {{"render", "-o", file("out.png"), "--module", choices, "--set", "mode=A"}, "module " + choices + " reports 100000 choices"},
    };
    for (const auto& c : cases) {
        Launch how;
        how.args = c.args;
        // A host that tried to hold what the module claims fails here at once rather than swap.
        if (!vexil::test::kSanitizerReservesAddressSpace) how.addressSpace = rlim_t{4096} << 20;
        const Result r = launch(how, std::chrono::seconds(30));
        EXPECT_EQ(r.status, 1) << joined(c.args) << ": " << r.err;
        EXPECT_EQ(r.err.rfind("vexil: " + c.says, 0), 0u) << joined(c.args) << ": " << r.err;
        EXPECT_TRUE(hasLines(r.err, 1)) << joined(c.args) << ": " << r.err;
        EXPECT_EQ(r.out, "") << joined(c.args);
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Octaves: stored as given by the module, but from the command line a
// warning above 64 and a refusal above 1024, in every command that sets them.
TEST_F(Cli, OctavesHaveAWarningAndALimit) {
    const std::string warning = "vexil: warning: Octaves ";
    const std::string refusal = "expected at most 1024: beyond that the frequency overflows and the picture is empty";
    const struct {
        std::vector<std::string> args;
        int status;
        int warnings;
        std::string refused;  // the value named in the refusal, if any
    } cases[] = {
        {{"probe", "0.3", "0", "0", "--set", "turbulence=0.5", "--set", "octaves=64"}, 0, 0, ""},
        {{"probe", "0.3", "0", "0", "--set", "turbulence=0.5", "--set", "octaves=65"}, 0, 1, ""},
        {{"probe", "0.3", "0", "0", "--set", "octaves=1024"}, 0, 1, ""},
        {{"probe", "0.3", "0", "0", "--set", "octaves=1025"}, 2, 0, "1025"},
        {{"probe", "0.3", "0", "0", "--set", "Octaves=2147483647"}, 2, 0, "2147483647"},
        {{"render", "--size", "8", "--set", "turbulence=0.5", "--set", "octaves=1024", "-o", file("r.png"), "--quiet"}, 0, 1, ""},
        {{"render", "--size", "8", "--set", "octaves=1030", "-o", file("r.png"), "--quiet"}, 2, 0, "1030"},
        {{"render", "--size", "8", "--set", "octaves=2147483647", "-o", file("r.png"), "--quiet"}, 2, 0, "2147483647"},
        {{"sweep", "--size", "8", "--set", "octaves=8,100", "--set", "seed=1,2,3", "-o", file("s.png"), "--quiet"}, 0, 1, ""},
        {{"sweep", "--size", "8", "--set", "octaves=8,2000", "-o", file("s.png"), "--quiet"}, 2, 0, "2000"},
    };
    for (const auto& c : cases) {
        Launch how;
        how.args = c.args;
        const Result r = launch(how, std::chrono::seconds(60));
        EXPECT_EQ(r.status, c.status) << joined(c.args) << ": " << r.err;
        std::size_t warnings = 0;
        for (std::size_t at = r.err.find(warning); at != std::string::npos; at = r.err.find(warning, at + 1)) ++warnings;
        EXPECT_EQ(warnings, static_cast<std::size_t>(c.warnings)) << joined(c.args) << ": " << r.err;
        if (!c.refused.empty()) {
            EXPECT_EQ(r.err, "vexil: invalid value \"" + c.refused + "\" for \"Octaves\"; " + refusal + "\n") << joined(c.args);
        } else {
            EXPECT_TRUE(hasLines(r.err, c.warnings)) << joined(c.args) << ": " << r.err;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(file("r.png")) && std::filesystem::exists(file("s.png")));
}

}  // namespace
