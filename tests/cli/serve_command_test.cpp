// vexil serve from its command line: the ports and address it takes, and
// the signals that stop it, however soon they come.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/cli/Tool.h"

namespace {

using namespace std::chrono_literals;
using vexil::test::Cli;
using vexil::test::eventually;
using vexil::test::Launch;
using vexil::test::Result;
using vexil::test::slurp;
using vexil::test::ToolProcess;

// vexil serve listens on ports 0 (any free one) to 65535. A port that
// another program holds is the environment's refusal (status 1), not the
// command line's.
TEST_F(Cli, ServeTakesThePorts0To65535) {
    const struct {
        const char* port;
        bool taken;
    } cases[] = {{"0", true}, {"65535", true}, {"-1", false}, {"65536", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--port ") + c.port);
        Launch how;
        how.args = {"serve", "--port", c.port};
        how.out = file("serve.out");
        how.err = file("serve.err");
        std::filesystem::remove(how.out);
        std::filesystem::remove(how.err);
        ToolProcess server(how);
        int status = -1;
        ASSERT_TRUE(eventually(
            [&] {
                status = server.wait(0ms);
                return status != -1 || slurp(how.out).find("(Ctrl-C stops)\n") != std::string::npos;
            },
            20s));
        const std::string said = slurp(how.out), err = slurp(how.err);
        if (!c.taken) {
            EXPECT_EQ(status, 2);
            EXPECT_EQ(err, "vexil: invalid --port " + std::string(c.port) + "; expected 0 to 65535 (0: any free port)\n");
            continue;
        }
        if (status == 1) {  // another program listens there
            EXPECT_EQ(std::string(c.port), "65535");
            EXPECT_EQ(err, "vexil: cannot listen on 127.0.0.1 port 65535\n");
            continue;
        }
        ASSERT_EQ(status, -1) << err;
        if (std::string(c.port) == "0")
            EXPECT_TRUE(said.starts_with("vexil serve: open http://127.0.0.1:")) << said;
        else
            EXPECT_EQ(said, "vexil serve: open http://127.0.0.1:65535/ (Ctrl-C stops)\n");
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait(20s), 0);
    }
    Launch empty;
    empty.args = {"serve", "--host", ""};
    const Result host = launch(empty, std::chrono::seconds(20));  // a server that did start is stopped
    EXPECT_EQ(host.status, 2);
    EXPECT_EQ(host.err, "vexil: invalid --host \"\"; expected an address to listen on\n");
}

// SIGTERM and SIGINT stop the server cleanly even when they come the moment
// the address is printed, before the server accepts its first connection
// (drawn out here to 300 ms).
TEST_F(Cli, ServeStopsOnASignalAsSoonAsItHasPrintedItsAddress) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        Launch how;
        how.args = {"serve", "--port", "0"};
        how.out = file("serve.out");
        how.err = file("serve.err");
        std::filesystem::remove(how.out);
        how.preloads.push_back(VEXIL_SLOW_FIRST_THREAD_PATH);
        how.environment.push_back("VEXIL_SLOW_FIRST_THREAD_MS=300");
        ToolProcess server(how);
        ASSERT_TRUE(eventually([&] { return slurp(how.out).find("(Ctrl-C stops)\n") != std::string::npos; }, 20s));
        server.signal(signal);
        EXPECT_EQ(server.wait(10s), 0) << slurp(how.err);
    }
}

}  // namespace
