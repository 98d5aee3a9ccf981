// vexil serve against what a page of another site, a slow or departing client
// and a signal can do to it, over raw HTTP on loopback: the Host and origin
// rules, the framing headers, bodies at their limits however they are sent,
// slow clients, a client that leaves mid-render, SIGTERM during a render, and
// the latency of a kept connection. Each case bounds its waits; the servers
// are stopped by pid, also when a case fails.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/RawHttp.h"
#include "tests/cli/ServeProcess.h"
#include "tests/support/Instrumented.h"

namespace {

using namespace std::chrono_literals;
using vexil::test::bodyOf;
using vexil::test::headerOf;
using vexil::test::RawConnection;
using vexil::test::ServeProcess;
using vexil::test::statusOf;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class ServeHttp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new ServeProcess(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // One request as written, on a connection of its own; the answer.
    static std::string ask(const std::string& request, const char* from = "127.0.0.1") {
        RawConnection connection(server->port(), from);
        connection.send(request);
        return connection.readAnswer();
    }
    static std::string host() { return server->host(); }
    static void expectServing() {
        const std::string answer = ask("GET /api/module HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
        EXPECT_EQ(statusOf(answer), 200) << "the server answers on";
    }

    static ServeProcess* server;
};
ServeProcess* ServeHttp::server = nullptr;

// Only this machine's pages: the Host names this server on every request (so
// no rebound name reaches it), and a request a browser marks as another
// origin's is refused on all but the page and its icon. Every answer says no
// one may frame it.
TEST_F(ServeHttp, OnlyThisServersPagesAsk) {
    const std::string port = std::to_string(server->port());
    struct Row {
        std::string target;
        std::vector<std::string> headers;  // "Host: ..." among them, or no Host at all
        int status;
    };
    const std::string own = "Host: 127.0.0.1:" + port;
    const std::vector<Row> rows = {
        {"/api/module", {own}, 200},
        {"/api/module", {"Host: localhost:" + port}, 200},
        {"/api/module", {"Host: LOCALHOST:" + port}, 200},
        {"/api/module", {"Host: evil.example"}, 421},
        {"/api/module", {"Host: evil.example:" + port}, 421},
        {"/api/module", {"Host: 127.0.0.1"}, 421},
        {"/api/module", {"Host: 127.0.0.1:1" + port}, 421},
        {"/api/module", {}, 421},
        {"/", {"Host: evil.example:" + port}, 421},
        {"/api/command?size=8", {own, "Origin: http://127.0.0.1:" + port}, 200},
        {"/api/command?size=8", {own, "Origin: http://evil.example"}, 403},
        {"/api/command?size=8", {own, "Origin: http://localhost:" + port}, 403},
        {"/api/command?size=8", {own, "Origin: http://127.0.0.1:1"}, 403},
        {"/api/command?size=8", {own, "Origin: null"}, 403},
        {"/api/command?size=8", {own, "Sec-Fetch-Site: same-origin"}, 200},
        {"/api/command?size=8", {own, "Sec-Fetch-Site: same-site"}, 403},
        {"/api/command?size=8", {own, "Sec-Fetch-Site: cross-site"}, 403},
        {"/api/command?size=8", {own, "Sec-Fetch-Site: none"}, 403},
        {"/api/render.png?size=8", {own, "Sec-Fetch-Site: cross-site", "Sec-Fetch-Dest: image"}, 403},
        {"/api/module", {own, "Sec-Fetch-Site: cross-site"}, 403},
        {"/api/like", {own, "Origin: http://evil.example"}, 403},
        // A link or a bookmark opens the page from anywhere.
        {"/", {own, "Sec-Fetch-Site: cross-site"}, 200},
        {"/", {own, "Sec-Fetch-Site: none"}, 200},
        {"/favicon.ico", {own, "Sec-Fetch-Site: cross-site"}, 200},
    };
    for (const Row& row : rows) {
        std::string request = "GET " + row.target + " HTTP/1.1\r\n";
        for (const std::string& header : row.headers) request += header + "\r\n";
        SCOPED_TRACE(request);
        const std::string answer = ask(request + "\r\n");
        EXPECT_EQ(statusOf(answer), row.status) << bodyOf(answer);
        EXPECT_EQ(headerOf(answer, "x-frame-options"), "DENY");
        EXPECT_NE(headerOf(answer, "content-security-policy").find("frame-ancestors 'none'"), std::string::npos);
        if (row.status != 200) {
            EXPECT_EQ(bodyOf(answer).rfind("vexil: ", 0), 0u);
        }
    }
    EXPECT_EQ(bodyOf(ask("GET /api/module HTTP/1.1\r\nHost: evil.example\r\n\r\n")),
              "vexil: the request is for the host \"evil.example\"; this server answers to 127.0.0.1:" + port +
                  " or localhost:" + port + " alone");
    EXPECT_EQ(bodyOf(ask("GET /api/module HTTP/1.1\r\n" + own + "\r\nOrigin: http://evil.example\r\n\r\n")),
              "vexil: the request comes from another page than this server's (Origin \"http://evil.example\"); only "
              "the page at http://127.0.0.1:" + port + "/ may ask for this");
    // A form that another site posts here.
    const std::string form = "size=8";
    const std::string posted = ask("POST /api/render.png HTTP/1.1\r\n" + own +
                                   "\r\nOrigin: http://evil.example\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                   "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form);
    EXPECT_EQ(statusOf(posted), 403);
    // Bytes of a header that are not UTF-8 are not echoed raw.
    const std::string odd = ask("GET /api/module HTTP/1.1\r\nHost: \xff\xfe.example\r\n\r\n");
    EXPECT_EQ(statusOf(odd), 421);
    EXPECT_NE(bodyOf(odd).find("\"\\xFF\\xFE.example\""), std::string::npos) << bodyOf(odd);
    expectServing();
}

// Bodies, whether they come with a length or chunked: up to 8192 bytes are
// read like a query, beyond that 413 with the limit (a chunked body too,
// which the HTTP library alone read whole); a body where none belongs is
// refused.
TEST_F(ServeHttp, BodiesHoldTheirLimitHoweverTheyCome) {
    const std::string head = "POST /api/command HTTP/1.1\r\nHost: " + host() + "\r\n";
    const std::string formType = "Content-Type: application/x-www-form-urlencoded\r\n";
    // A form body of n bytes that asks for an 8-pixel view: empty fields pad it.
    const auto form = [](std::size_t n) { return "size=8" + std::string(n - 6, '&'); };
    const auto withLength = [&](const std::string& body) {
        return head + formType + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const auto chunked = [&](const std::string& body) {
        std::string request = head + formType + "Transfer-Encoding: chunked\r\n\r\n";
        for (std::size_t at = 0; at < body.size(); at += 1000) {
            const std::string part = body.substr(at, 1000);
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", part.size());
            request += size + part + "\r\n";
        }
        return request + "0\r\n\r\n";
    };
    const std::string tooLarge = "vexil: the request body is larger than 8192 bytes";
    struct Row {
        const char* what;
        std::string request;
        int status;
        std::string body;
    };
    const std::vector<Row> rows = {
        {"a form at the limit", withLength(form(8192)), 200, "vexil render --size 8 -o render.png\n"},
        {"a form past the limit", withLength(form(8193)), 413, tooLarge},
        {"a chunked form at the limit", chunked(form(8192)), 200, "vexil render --size 8 -o render.png\n"},
        {"a chunked form past the limit", chunked(form(8193)), 413, tooLarge},
        {"a chunked form far past the limit", chunked(form(65537)), 413, tooLarge},
        {"a length past the limit, the body never sent", head + formType + "Content-Length: 8193\r\n\r\n", 413, tooLarge},
        {"a length that is no number", head + "Content-Length: 12x\r\n\r\n", 413, tooLarge},
        {"a length past any limit", head + "Content-Length: 99999999999999999999999\r\n\r\n", 413, tooLarge},
        {"another type of body past the limit", head + "Content-Type: text/plain\r\nContent-Length: 8193\r\n\r\n" +
                                                    std::string(8193, 'a'),
         413, tooLarge},
        {"a multipart body", head + "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: 4\r\n\r\n--x-", 415,
         "vexil: the server reads form fields (application/x-www-form-urlencoded), not multipart bodies"},
        {"both a length and chunks", head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400,
         "vexil: the request gives both Content-Length and Transfer-Encoding"},
        {"a GET with a chunked body", "GET /api/command HTTP/1.1\r\nHost: " + host() +
                                          "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nsize=\r\n0\r\n\r\n",
         400, "vexil: a GET request carries no body"},
        {"a body that waits for leave to come",
         head + formType + "Content-Length: 100000\r\nExpect: 100-continue\r\n\r\n", 413, tooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string answer = ask(row.request);
        EXPECT_EQ(statusOf(answer), row.status) << answer.substr(0, 300);
        EXPECT_EQ(bodyOf(answer), row.body);
    }
    expectServing();

    // A chunked body of 64 MiB is cut off at the limit: the server's memory
    // stays where it was.
    const long before = server->residentBytes();
    RawConnection connection(server->port());
    std::string request = head + formType + "Transfer-Encoding: chunked\r\n\r\n";
    connection.send(request);
    const std::string chunk = "10000\r\n" + std::string(65536, 'a') + "\r\n";
    std::size_t sent = 0;
    for (int k = 0; k < 1024 && connection.send(chunk); ++k) sent += 65536;
    const std::string answer = connection.readAnswer(5s);
    EXPECT_LT(sent, std::size_t{64} << 20) << "the server stopped taking the body";
    if (!answer.empty()) {
        EXPECT_EQ(statusOf(answer), 413);
    }
    EXPECT_LT(server->residentBytes() - before, 16L << 20);
    expectServing();
}

// Slow clients cannot hold the workers: 200 connections that trickle their
// headers, from this machine's loopback address and three others, while
// requests of a page come and go; each slow one is cut off once its request
// has not arrived within five seconds.
TEST_F(ServeHttp, SlowClientsHoldNoWorkers) {
    const char* sources[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"};
    std::vector<RawConnection> slow;
    for (int k = 0; k < 200; ++k) {
        slow.emplace_back(server->port(), sources[k % 4]);
        slow.back().send("GET /api/module HTTP/1.1\r\nHost: " + host() + "\r\n");
    }
    const auto started = Clock::now();
    std::vector<double> waits;
    int answered = 0;
    for (int k = 0; k < 8; ++k) {
        for (RawConnection& c : slow) c.send("X-Slow: " + std::to_string(k) + "\r\n");
        const auto asked = Clock::now();
        RawConnection probe(server->port());
        probe.send("GET /api/probe?size=64&px=3.5&py=4.5 HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
        const std::string answer = probe.readAnswer(3s);
        waits.push_back(secondsSince(asked));
        answered += statusOf(answer) == 200;
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(answered, 8) << "the page's requests were answered during the attack";
    EXPECT_LT(*std::max_element(waits.begin(), waits.end()), 1.0) << "and at once";
    // Every slow connection is cut off by the deadline, or earlier to make room.
    int cut = 0;
    for (RawConnection& c : slow) {
        cut += c.closedByServer(std::chrono::duration_cast<std::chrono::milliseconds>(started + 9s - Clock::now()));
    }
    EXPECT_EQ(cut, 200);
    EXPECT_LT(secondsSince(started), 6.5) << "five seconds after the slow requests began, and a little";
    expectServing();
}

// A render stops when its client leaves: the server's CPU time hardly grows
// after the client has gone, though the render alone would cost seconds of it.
TEST_F(ServeHttp, ARenderStopsWhenItsClientLeaves) {
    // Within the budget, and dear: 1024 octaves, about forty seconds of one
    // core, in rows of eight samples, which end soon even in an instrumented
    // build (the server stops a render between rows).
    const std::string heavy = "GET /api/render.png?size=8x4096&set=Turbulence%3D1&set=Octaves%3D1024 HTTP/1.1\r\nHost: " +
                              host() + "\r\n\r\n";
    {
        RawConnection client(server->port());
        client.send(heavy);
        std::this_thread::sleep_for(300ms);
    }  // the client closes its connection
    std::this_thread::sleep_for(vexil::test::kInstrumented ? 1500ms : 100ms);  // the rows under way finish
    const double gone = server->cpuSeconds();
    std::this_thread::sleep_for(1500ms);
    EXPECT_LT(server->cpuSeconds() - gone, 1.0) << "CPU seconds after the client left";
    expectServing();
}

// SIGTERM during a render: the server stops within a second and answers it
// nothing.
TEST(ServeStop, SigtermDuringARenderEndsTheServerAtOnce) {
    ServeProcess stopped;
    RawConnection client(stopped.port());
    client.send("GET /api/render.png?size=8x4096&set=Turbulence%3D1&set=Octaves%3D1024 HTTP/1.1\r\nHost: " +
                stopped.host() + "\r\n\r\n");
    std::this_thread::sleep_for(300ms);
    const auto signalled = Clock::now();
    const int status = stopped.stop();
    const double seconds = secondsSince(signalled);
    EXPECT_EQ(status, 0) << "a clean exit";
    // The render asked for takes minutes; the server ends within about a
    // second of the signal, given room here for a loaded or instrumented build.
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(client.readAnswer(2s), "") << "no answer after the signal";
}

// On a kept connection a cheap request is answered at once, not after the
// 40 ms that a delayed acknowledgement costs an answer sent in two parts.
TEST_F(ServeHttp, AKeptConnectionAnswersAtOnce) {
    RawConnection connection(server->port());
    std::vector<double> times;
    for (int k = 0; k < 12; ++k) {
        const auto asked = Clock::now();
        // The module's description: an answer in two parts, headers and body,
        // that costs the server next to nothing even in an instrumented build.
        connection.send("GET /api/module HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
        const std::string answer = connection.readAnswer(2s);
        times.push_back(secondsSince(asked));
        ASSERT_EQ(statusOf(answer), 200);
    }
    std::sort(times.begin() + 1, times.end());  // the first also opens the connection
    // Well under the 40 ms of a delayed acknowledgement, with room for a loaded
    // or instrumented build.
    EXPECT_LT(times[times.size() / 2], 0.02) << "median of a kept connection's answers";
}

}  // namespace
