// VEXIL_MODULE names the module when --module is absent, in every command that
// loads one; --module wins, an empty VEXIL_MODULE is unset, and a path from it
// that does not load fails as a --module would, saying where the path came from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/Tool.h"

namespace {

using vexil::test::Cli;
using vexil::test::Launch;
using vexil::test::Result;
using Args = std::vector<std::string>;

const std::string kModule = VEXIL_MODULE_PATH;
// Paints black where the default module paints white (at 0.5, 0.5, 0).
const std::string kLabelled = VEXIL_LABELLED_MODULE_PATH;

class ModuleEnvironment : public Cli {
protected:
    Result withEnvironment(const std::string& value, const Args& args) const {
        Launch how;
        how.args = args;
        how.environment = {"VEXIL_MODULE=" + value};
        return launch(how, std::chrono::seconds(60));
    }
    // An image with a record, for info IMAGE and render --like.
    std::string recorded() const {
        const std::string image = file("made.png");
        Launch how;
        how.args = {"render", "--module", kModule, "--size", "4", "--quiet", "-o", image};
        EXPECT_EQ(launch(how).status, 0);
        return image;
    }
};

// Which module each source gives, as --version says it and as a colour shows it.
TEST_F(ModuleEnvironment, TheModuleComesFromTheOptionTheEnvironmentOrTheSearch) {
    struct Case {
        const char* what;
        std::string environment;
        Args option;         // --module PATH, or nothing
        std::string source;  // --version's last line
        std::string colour;  // of probe 0.5 0.5 0
    };
    const std::string missing = file("none.so");
    const std::vector<Case> cases = {
        {"environment only", kLabelled, {}, "module from VEXIL_MODULE: " + kLabelled, "0 0 0\n"},
        {"--module over the environment", kLabelled, {"--module", kModule}, "module from --module: " + kModule,
         "1 1 1\n"},
        {"--module over a bad environment", missing, {"--module", kModule}, "module from --module: " + kModule,
         "1 1 1\n"},
        {"empty environment", "", {}, "module from the default search: " + kModule, "1 1 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Args version = {"--version"};
        version.insert(version.end(), c.option.begin(), c.option.end());
        const Result v = withEnvironment(c.environment, version);
        EXPECT_EQ(v.status, 0) << v.err;
        EXPECT_NE(v.out.find("\n" + c.source + "\n"), std::string::npos) << v.out;

        Args probe = {"probe", "0.5", "0.5", "0"};
        probe.insert(probe.end(), c.option.begin(), c.option.end());
        const Result p = withEnvironment(c.environment, probe);
        EXPECT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(p.out, c.colour);
    }
}

// Every command that loads a module reads VEXIL_MODULE: a path there that does
// not load fails it as the same --module would (status 1, nothing written),
// naming VEXIL_MODULE; the same command with --module runs.
TEST_F(ModuleEnvironment, EveryCommandThatLoadsAModuleReadsIt) {
    const std::string image = recorded();
    const std::string out = file("out.png");
    const std::vector<Args> commands = {
        {"info"},
        {"render", "--size", "4", "--quiet", "-o", out},
        {"render", "--like", image, "--quiet", "-o", out},
        {"probe", "0", "0", "0"},
        {"sweep", "--set", "line-width=0.1,0.2", "--size", "4", "--quiet", "-o", out},
        {"selftest"},
        {"serve", "--port", "0"},
    };
    const std::string missing = file("none.so");
    for (const Args& command : commands) {
        SCOPED_TRACE(::testing::PrintToString(command));
        const Result bad = withEnvironment(missing, command);
        EXPECT_EQ(bad.status, 1);
        EXPECT_EQ(bad.err, "vexil: module " + missing + " does not exist (the path is VEXIL_MODULE's)\n");
        EXPECT_FALSE(std::filesystem::exists(out));
        Launch option;
        option.args = command;
        option.args.insert(option.args.end(), {"--module", missing});
        EXPECT_EQ(launch(option).err, "vexil: module " + missing + " does not exist\n");

        if (command.front() == "serve") continue;  // it would serve until stopped
        Args given = command;
        given.insert(given.end(), {"--module", kModule});
        const Result good = withEnvironment(missing, given);
        EXPECT_EQ(good.status, 0) << good.err;
        std::filesystem::remove(out);
    }
    // info IMAGE checks the parameters only against a module that loads, and
    // says why it did not.
    const Result info = withEnvironment(missing, {"info", image});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("unchecked   parameters: module " + missing +
                            " does not exist (the path is VEXIL_MODULE's)\n"),
              std::string::npos)
        << info.out;
}

}  // namespace
