// vexil render --settings and vexil sweep --settings: what vexil info --json
// and vexil info IMAGE --json print, and the tool's own settings form, render
// the files that the same settings given as options render; --set options
// apply in the command line's order with the file, view options over the
// file's view; and every fault of a file, hostile ones too, is one line that
// names it, with --set's message and status for a name or value that --set
// would refuse.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/Tool.h"

namespace {

namespace fs = std::filesystem;
using vexil::test::Cli;
using vexil::test::Result;
using vexil::test::slurp;
using Args = std::vector<std::string>;

using vexil::test::operator+;

class SettingsFile : public Cli {
protected:
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }
    // The file that args write to OUT, as bytes; empty when the command fails.
    std::string output(const Args& args, const std::string& name) const {
        const std::string out = file(name);
        const Result r = run(args + Args{"-o", out, "--quiet"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0 ? slurp(out) : "";
    }
    std::string printed(const Args& args) const {
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
};

void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

const Args kView = {"--size", "20x14"};

// vexil info --json as printed, and with its values changed in its own JSON
// (a float, a bool, a colour and a choice), renders as those values given by --set.
TEST_F(SettingsFile, ModuleInfoRendersAsItsValuesGivenBySet) {
    std::string info = printed({"info", "--json"});
    const std::string plain = write("info.json", info);
    EXPECT_EQ(output(Args{"render", "--settings", plain} + kView, "a.png"), output(Args{"render"} + kView, "b.png"));

    replaceOnce(info, "\"name\": \"Line Width\", \"type\": \"float\", \"value\": 0.1,",
                "\"name\": \"Line Width\", \"type\": \"float\", \"value\": 0.35,");
    replaceOnce(info, "\"name\": \"Invert\", \"type\": \"bool\", \"value\": false,",
                "\"name\": \"Invert\", \"type\": \"bool\", \"value\": true,");
    replaceOnce(info, "\"name\": \"Line Color\", \"type\": \"color\", \"value\": [0, 0, 0],",
                "\"name\": \"Line Color\", \"type\": \"color\", \"value\": [0.6, 0.1, 0.1],");
    replaceOnce(info, "\"type\": \"string\", \"value\": \"X\"", "\"type\": \"string\", \"value\": \"Y\"");
    const std::string changed = write("changed.json", info);
    EXPECT_EQ(output(Args{"render", "--settings", changed} + kView, "c.png"),
              output(Args{"render", "--set", "Line Width=0.35", "--set", "Invert=true", "--set", "Line Color=0.6,0.1,0.1",
                          "--set", "Axis=Y"} + kView,
                     "d.png"));
}

// vexil info IMAGE --json renders that image again, byte for byte: its
// parameters and its view, for a PNG and an EXR, a plane and a sphere; and
// a sweep sheet's record that sheet again.
TEST_F(SettingsFile, AnImagesRecordRendersThatImageAgain) {
    const struct {
        const char* command;
        const char* output;
        Args options;
    } cases[] = {
        {"render", "plane.png", {"--size", "24x10", "--set", "turbulence=0.5", "--set", "line color=#ff0000",
                                 "--set", "axis=Y", "--bounds", "-1,-3,2,0.5", "--slice", "0.25"}},
        {"render", "sphere.exr", {"--size", "16", "--scene", "sphere", "--scale", "3", "--aa", "2", "--set",
                                  "random-color=on", "--set", "octaves=3"}},
        // The legend spells each value as the given list does, the record as the
        // values read: given as the record spells them, the sheet is the same file.
        {"sweep", "sheet.png", {"--size", "12", "--set", "line width=0.05,0.2", "--set", "line color=1,0,0,0,0,1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string first = output(Args{c.command} + c.options, c.output);
        const std::string record = write("record.json", printed({"info", file(c.output), "--json"}));
        EXPECT_EQ(output({c.command, "--settings", record}, std::string("again-") + c.output), first);
    }
}

// The tool's own form, every kind of value, against the same as options.
TEST_F(SettingsFile, TheOwnFormRendersAsTheSameOptions) {
    const std::string settings = write("own.json", R"({"vexil": "settings", "version": 1,
        "parameters": {"Line Width": 0.2, "line-color": "#1d3f8a", "Fill Color": [0.9, 0.8, 0.7], "random_scale": true,
                       "Octaves": 4, "Omega": "inf", "Axis": "Z"},
        "view": {"size": "18x12", "bounds": [-1, -1, 1, 2], "slice": 0.5, "aa": 2}})");
    EXPECT_EQ(output({"render", "--settings", settings}, "a.exr"),
              output({"render", "--set", "Line Width=0.2", "--set", "line-color=#1d3f8a", "--set", "Fill Color=0.9,0.8,0.7",
                      "--set", "random_scale=true", "--set", "Octaves=4", "--set", "Omega=inf", "--set", "Axis=Z",
                      "--size", "18x12", "--bounds", "-1,-1,1,2", "--slice", "0.5", "--aa", "2"},
                     "b.exr"));

    const std::string sweep = write("sweep.json", R"({"vexil": "settings", "version": 1,
        "sweep": {"Line Width": [0.05, 0.3], "Fill Color": [[1, 0, 0], "#00ff00"], "Seed": "1,2"}, "view": {"size": 10}})");
    EXPECT_EQ(output({"sweep", "--settings", sweep}, "a.png"),
              output({"sweep", "--set", "Line Width=0.05,0.3", "--set", "Fill Color=1,0,0,#00ff00", "--set", "Seed=1,2",
                      "--size", "10"},
                     "b.png"));
}

// --set in the command line's order with the file (the later of two values of
// one parameter wins); view options over the file's view wherever they stand.
TEST_F(SettingsFile, LaterSettingsWinAndTheCommandLinesViewOverTheFiles) {
    const std::string settings = write("own.json", R"({"vexil": "settings", "version": 1,
        "parameters": {"Line Width": 0.3, "Turbulence": 0.2}, "view": {"size": 16, "aa": 2}})");
    const std::string sheet = write("sheet.json", R"({"vexil": "settings", "version": 1,
        "sweep": {"Line Width": [0.1, 0.3]}, "view": {"size": 8}})");
    const struct {
        const char* what;
        Args given, same;
    } cases[] = {
        {"--set after", {"render", "--settings", settings, "--set", "line width=0.5"},
         {"render", "--set", "Turbulence=0.2", "--set", "line width=0.5", "--size", "16", "--aa", "2"}},
        {"--set before", {"render", "--set", "line width=0.5", "--set", "seed=7", "--settings", settings},
         {"render", "--set", "seed=7", "--set", "Line Width=0.3", "--set", "Turbulence=0.2", "--size", "16", "--aa", "2"}},
        {"view before", {"render", "--size", "12", "--settings", settings},
         {"render", "--set", "Line Width=0.3", "--set", "Turbulence=0.2", "--size", "12", "--aa", "2"}},
        {"view after", {"render", "--settings", settings, "--aa", "1"},
         {"render", "--set", "Line Width=0.3", "--set", "Turbulence=0.2", "--size", "16"}},
        {"sweep --set after", {"sweep", "--settings", sheet, "--set", "seed=1,2"},
         {"sweep", "--set", "Line Width=0.1,0.3", "--set", "seed=1,2", "--size", "8"}},
        {"sweep --set before", {"sweep", "--set", "seed=1,2", "--settings", sheet, "--size", "9"},
         {"sweep", "--set", "seed=1,2", "--set", "Line Width=0.1,0.3", "--size", "9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(output(c.given, "given.png"), output(c.same, "same.png"));
    }
}

// Each fault: one line naming the file, the status, and no output file; for
// a name or value, --set's own message and status after the file's name.
TEST_F(SettingsFile, EveryFaultIsOneLineNamingTheFile) {
    const std::string own = R"({"vexil": "settings", "version": 1, )";
    const struct {
        const char* what;
        std::string text;    // the file's contents
        const char* command;
        int status;
        std::string message;  // after "vexil: FILE: "; empty: --set's for sameAsSet
        Args sameAsSet;
    } cases[] = {
        {"unknown name", own + R"("parameters": {"Line Widht": 0.2}})", "render", 2, "", {"--set", "Line Widht=0.2"}},
        {"forgiving name, bad value", own + R"("parameters": {"line-width": "wide"}})", "render", 2, "",
         {"--set", "line-width=wide"}},
        {"int out of range", own + R"("parameters": {"Octaves": 2000}})", "render", 2, "", {"--set", "Octaves=2000"}},
        {"int beyond int", own + R"("parameters": {"Seed": 99999999999999999999}})", "render", 2, "",
         {"--set", "Seed=99999999999999999999"}},
        {"float beyond float", own + R"("parameters": {"Omega": 1e39}})", "render", 2, "", {"--set", "Omega=1e39"}},
        {"number beyond double", own + R"("parameters": {"Omega": 1e400}})", "render", 1,
         "not a settings file: the number 1e400 is beyond what a double holds", {}},
        {"colour of two", own + R"("parameters": {"Line Color": [1, 0]}})", "render", 2, "", {"--set", "Line Color=1,0"}},
        {"no choice", own + R"("parameters": {"Axis": "W"}})", "render", 2, "", {"--set", "Axis=W"}},
        {"bad bool", own + R"("parameters": {"Invert": 2}})", "render", 2, "", {"--set", "Invert=2"}},
        {"sweep value", own + R"("sweep": {"Seed": [1, "x"]}})", "sweep", 2, "", {"--set", "Seed=1,x"}},
        {"object value", own + R"("parameters": {"Seed": {"a": 1}}})", "render", 2,
         "the value of \"Seed\" is an object; expected a bool, a number, a text or a list of them", {}},
        {"bad view", own + R"("view": {"size": "0x3"}})", "render", 2,
         "invalid size \"0x3\"; expected W or WxH, each from 1 to 16384", {}},
        {"not JSON", "Line Width=0.2", "render", 1, "not a settings file: line 1, column 1: invalid literal", {}},
        {"empty", "", "render", 1, "not a settings file: line 1, column 1: unexpected end of input; expected '[', '{', or a literal", {}},
        {"trailing text", own + "\"parameters\": {}} x", "render", 1,
         "not a settings file: line 1, column 55: invalid literal; expected end of input", {}},
        {"not an object", "[1, 2]", "render", 1, "not a settings file: expected one JSON object", {}},
        {"another document", R"({"name": "x"})", "render", 1,
         "not a settings file: expected what vexil info --json or vexil info IMAGE --json prints, or {\"vexil\": "
         "\"settings\", \"version\": 1, ...}", {}},
        {"duplicate key", own + R"("parameters": {"Seed": 1, "Seed": 2}})", "render", 1,
         "not a settings file: the key \"Seed\" is given twice in one object", {}},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "render", 1,
         "not a settings file: nested deeper than 32 levels of objects and arrays", {}},
        {"non-UTF-8", own + "\"parameters\": {\"Axis\": \"\xff\"}}", "render", 1,
         "not a settings file: line 1, column 61: invalid string: ill-formed UTF-8 byte", {}},
        {"version 2", R"({"vexil": "settings", "version": 2})", "render", 1,
         "version 2, which this tool does not read; expected \"version\": 1", {}},
        {"no version", R"({"vexil": "settings"})", "render", 1, "no \"version\"; expected \"version\": 1", {}},
        {"unknown key", own + R"("paramters": {}})", "render", 1,
         "unknown key \"paramters\"; expected vexil, version, parameters, sweep or view", {}},
        {"threads in the view", own + R"("view": {"threads": 2}})", "render", 1,
         "unknown view option \"threads\"; expected size, bounds, slice, scale, scene or aa", {}},
        {"lists to render", own + R"("sweep": {"Seed": [1, 2]}})", "render", 2,
         "holds a sweep sheet's lists, which vexil sweep takes; vexil render takes single values", {}},
        {"values to sweep", own + R"("parameters": {"Seed": 1}})", "sweep", 2,
         "holds single values, which vexil render takes; vexil sweep takes lists (a sweep sheet's record, or "
         "\"sweep\" in a settings file)", {}},
        {"nothing to sweep", own + R"("view": {"size": 8}})", "sweep", 2,
         "holds no sweep lists; sweep needs at least one --set NAME=V1,V2,... or a list in the file", {}},
        {"info without names", R"({"groups": [{"parameters": [{"value": 1}]}]})", "render", 1,
         "groups[0].parameters[0] has no \"name\" text", {}},
        {"too large", std::string(1048577, ' '), "render", 1,
         "larger than 1048576 bytes (1 MiB), the most a settings file may hold", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("settings.json", c.text);
        const std::string out = file(std::string("out.png"));
        const Result r = run({c.command, "--settings", path, "-o", out});
        std::string expected = c.message;
        if (expected.empty()) {
            const Result set = run(Args{c.command} + c.sameAsSet + Args{"-o", out});
            ASSERT_TRUE(set.err.starts_with("vexil: ")) << set.err;
            EXPECT_EQ(r.status, set.status);
            expected = set.err.substr(7, set.err.size() - 8);
        }
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "vexil: " + path + ": " + expected + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(out));
    }
}

// Files that are not files: a folder, a FIFO (refused at once, never waiting
// for a writer), a missing name.
TEST_F(SettingsFile, OnlyARegularFileIsRead) {
    ASSERT_EQ(mkfifo(file("fifo.json").c_str(), 0600), 0);
    fs::create_directory(file("folder.json"));
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {file("folder.json"), "it is a folder, not a regular file"},
        {file("fifo.json"), "it is a FIFO, not a regular file"},
        {file("missing.json"), "no such file"},
    };
    for (const auto& c : cases) {
        const Result r = run({"render", "--settings", c.path, "-o", file("out.png")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "vexil: " + c.path + ": " + c.message + "\n");
    }
}

// The README's example of the tool's own form is one the tool takes.
TEST_F(SettingsFile, TheReadmesExampleRenders) {
    const std::string readme = slurp(VEXIL_README_PATH);
    const std::size_t section = readme.find("### Settings files");
    ASSERT_NE(section, std::string::npos);
    const std::size_t begin = readme.find("```json\n", section);
    ASSERT_NE(begin, std::string::npos);
    const std::size_t end = readme.find("```", begin + 8);
    ASSERT_NE(end, std::string::npos);
    const std::string example = write("readme.json", readme.substr(begin + 8, end - begin - 8));
    const Result r = run({"render", "--settings", example, "--size", "8", "-o", file("readme.png")});
    EXPECT_EQ(r.status, 0) << r.err;
}

// --settings once, and not with --like, which gives the settings too.
TEST_F(SettingsFile, OneSourceOfSettings) {
    const std::string settings = write("own.json", R"({"vexil": "settings", "version": 1})");
    const Result twice = run({"render", "--settings", settings, "--settings", settings, "-o", file("a.png")});
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err, "vexil: --settings: At Most 1 required but received 2 (see vexil --help)\n");
    ASSERT_EQ(run({"render", "--size", "4", "-o", file("like.png"), "--quiet"}).status, 0);
    const Result like = run({"render", "--settings", settings, "--like", file("like.png"), "-o", file("b.png")});
    EXPECT_EQ(like.status, 2);
    EXPECT_EQ(like.err, "vexil: --like excludes --settings (see vexil --help)\n");
    // sweep still says what it needs without either.
    const Result none = run({"sweep", "-o", file("c.png")});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "vexil: --set is required (see vexil --help)\n");
}

}  // namespace
