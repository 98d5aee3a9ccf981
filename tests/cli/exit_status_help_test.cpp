// Every command's --help ends with its exit statuses, and the README's table
// of them gives the same rows (compare's own table is checked beside its
// command, in compare_test.cpp).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/Tool.h"

namespace {

using vexil::test::Cli;
using vexil::test::Result;
using vexil::test::slurp;

// The "  N  meaning" rows after the help's "Exit status" line, by status.
std::map<std::string, std::string> exitStatuses(const std::string& help) {
    std::map<std::string, std::string> rows;
    const std::size_t start = help.find("\nExit status");
    if (start == std::string::npos) return rows;
    std::istringstream lines(help.substr(help.find('\n', start + 1) + 1));
    for (std::string row; std::getline(lines, row) && row.starts_with("  ");) {
        const std::size_t gap = row.find("  ", 2);
        rows[row.substr(2, gap - 2)] = row.substr(row.find_first_not_of(' ', gap));
    }
    return rows;
}

TEST_F(Cli, EveryCommandsHelpGivesTheExitStatusesTheReadmeLists) {
    const std::string readme = slurp(VEXIL_README_PATH);
    const std::vector<std::string> commands = {"info", "render", "probe", "sweep", "stitch", "selftest", "serve", ""};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const Result help = command.empty() ? run({"--help"}) : run({command, "--help"});
        ASSERT_EQ(help.status, 0) << help.err;
        std::map<std::string, std::string> rows = exitStatuses(help.out);
        EXPECT_TRUE(rows.count("0") && rows.count("2")) << help.out;
        // Every command can fail with 1 (vexil alone has nothing to fail).
        EXPECT_EQ(rows.count("1"), command.empty() ? 0u : 1u) << help.out;
        EXPECT_EQ(rows.size(), rows.count("0") + rows.count("1") + rows.count("2")) << "only 0, 1 and 2:\n" << help.out;
        const std::string name = command.empty() ? "`vexil` alone" : "`vexil " + command + "`";
        const std::string row = "| " + name + " | " + rows["0"] + " | " + rows["1"] + " | " + rows["2"] + " |";
        EXPECT_NE(readme.find(row + "\n"), std::string::npos) << "README lacks the row\n" << row;
    }
}

}  // namespace
