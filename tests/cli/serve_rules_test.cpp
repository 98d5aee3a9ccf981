// The preview server's rules on their own, without a server: the names it
// answers to, the escaping of bytes it echoes, and the registry of its
// connections (caps, pushing out, deadlines, a client that left) over real
// loopback sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tool/serve/ClientConnections.h"
#include "tool/serve/RequestOrigin.h"
#include "tool/serve/Utf8Text.h"

namespace {

using vexil::host::ClientConnections;

TEST(RequestOrigin, TheNamesOfTheServer) {
    struct Row {
        vexil::host::ServerNames names;
        std::vector<std::string> hosts;
    };
    const std::vector<Row> rows = {
        {{"127.0.0.1", "127.0.0.1", 8190}, {"127.0.0.1:8190", "localhost:8190"}},
        {{"::1", "::1", 8190}, {"[::1]:8190", "localhost:8190"}},
        // Every address: the one the connection came to.
        {{"0.0.0.0", "192.168.1.5", 8190}, {"192.168.1.5:8190", "localhost:8190"}},
        {{"::", "::ffff:192.168.1.5", 8190}, {"[::ffff:192.168.1.5]:8190", "192.168.1.5:8190", "localhost:8190"}},
        {{"Studio.Local", "10.0.0.2", 80}, {"studio.local:80", "studio.local", "10.0.0.2:80", "10.0.0.2", "localhost:80", "localhost"}},
    };
    for (const Row& row : rows) EXPECT_EQ(vexil::host::hostHeaders(row.names), row.hosts) << row.names.listenHost;

    const vexil::host::ServerNames loopback{"127.0.0.1", "127.0.0.1", 8190};
    for (const char* good : {"127.0.0.1:8190", "localhost:8190", "LocalHost:8190"})
        EXPECT_FALSE(vexil::host::checkHost(std::string(good), loopback)) << good;
    for (const char* bad : {"evil.example", "evil.example:8190", "127.0.0.1", "127.0.0.1:81900", "localhost.:8190",
                            "0.0.0.0:8190", ""}) {
        const auto refusal = vexil::host::checkHost(std::string(bad), loopback);
        ASSERT_TRUE(refusal) << bad;
        EXPECT_EQ(refusal->status, 421);
    }
    EXPECT_EQ(vexil::host::checkHost(std::nullopt, loopback)->message,
              "vexil: the request names no host; this server answers to 127.0.0.1:8190 or localhost:8190 alone");
}

TEST(RequestOrigin, OtherOriginsAreRefused) {
    using vexil::host::checkSameOrigin;
    const std::string host = "127.0.0.1:8190";
    const auto none = std::optional<std::string>();
    EXPECT_FALSE(checkSameOrigin(none, none, host)) << "a request without a browser's marks";
    EXPECT_FALSE(checkSameOrigin(std::string("http://127.0.0.1:8190"), std::string("same-origin"), host));
    EXPECT_FALSE(checkSameOrigin(std::string("HTTP://127.0.0.1:8190"), none, host));
    for (const auto& [origin, site] : std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
             {std::string("http://evil.example"), none},
             {std::string("https://127.0.0.1:8190"), none},
             {std::string("null"), none},
             {none, std::string("cross-site")},
             {none, std::string("same-site")},
             {none, std::string("none")},
             {std::string("http://127.0.0.1:8190"), std::string("cross-site")},
         }) {
        const auto refusal = checkSameOrigin(origin, site, host);
        ASSERT_TRUE(refusal) << origin.value_or("-") << " " << site.value_or("-");
        EXPECT_EQ(refusal->status, 403);
    }
}

TEST(Utf8Text, OnlyWellFormedSequencesStand) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"plain", "plain"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa8"},
        {"\xff", "\\xFF"},
        {"a\xc3", "a\\xC3"},                          // cut short
        {"\xc0\xaf", "\\xC0\\xAF"},                   // overlong
        {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},          // overlong
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},          // a surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\x80x", "\\x80x"},                           // a continuation alone
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(vexil::host::utf8Text(in), out);
}

// A connected pair of loopback sockets, the server's end and the client's,
// from a given client address.
struct SocketPair {
    int server = -1, client = -1;
    explicit SocketPair(const char* from = "127.0.0.1") {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, from, &source.sin_addr);
        ::bind(client, reinterpret_cast<sockaddr*>(&source), sizeof source);
        ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~SocketPair() {
        for (const int s : {server, client})
            if (s >= 0) ::close(s);
    }
    // Whether the server's end was shut down: the client reads its end.
    bool cutOff() const {
        char byte;
        return ::recv(client, &byte, 1, MSG_DONTWAIT) == 0;
    }
};

// One client's connections beyond its cap push out its oldest that waits for
// a request, never one being answered; all clients together, the oldest of
// all; when every one is being answered, a new one is refused.
TEST(ClientConnections, CapsPushOutTheOldestIdleConnection) {
    ClientConnections registry({2, 3, std::chrono::seconds(5)});
    SocketPair a1, a2, a3, b1("127.0.0.2"), b2("127.0.0.2");
    const auto first = registry.open(a1.server);
    const auto second = registry.open(a2.server);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->client(), "127.0.0.1");
    EXPECT_EQ(first->localAddress(), "127.0.0.1");
    ClientConnections::answering(*first);
    const auto third = registry.open(a3.server);
    ASSERT_TRUE(third);
    EXPECT_FALSE(a1.cutOff()) << "being answered";
    EXPECT_TRUE(a2.cutOff()) << "the client's oldest that waits";
    EXPECT_TRUE(second->gone());
    // Three of all: another client's second connection pushes out the oldest idle one of all.
    const auto other = registry.open(b1.server);
    ASSERT_TRUE(other);
    EXPECT_FALSE(a3.cutOff());
    ClientConnections::answering(*other);
    const auto another = registry.open(b2.server);
    ASSERT_TRUE(another);
    EXPECT_TRUE(a3.cutOff());
    EXPECT_FALSE(a1.cutOff());
    EXPECT_FALSE(b1.cutOff());
    ClientConnections::answering(*another);
    SocketPair a4;
    EXPECT_FALSE(registry.open(a4.server)) << "every connection is being answered";
    ClientConnections::answered(*first);
    EXPECT_TRUE(registry.open(a4.server)) << "one waits again, and makes room";
    EXPECT_TRUE(a1.cutOff());
    for (const auto& connection : {first, second, third, other, another}) registry.close(connection);
}

// The deadline runs from the opening and from each answer, and not while one
// is made; a client that closes its end is gone; so is every connection once
// the server stops, and new ones are refused.
TEST(ClientConnections, DeadlinesAndDepartures) {
    ClientConnections registry({8, 8, std::chrono::seconds(5)});
    SocketPair pair, other;
    const auto before = ClientConnections::Clock::now();
    const auto connection = registry.open(pair.server);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->deadline());
    EXPECT_GE(*connection->deadline(), before + std::chrono::seconds(5));
    EXPECT_LE(*connection->deadline(), ClientConnections::Clock::now() + std::chrono::seconds(5));
    ClientConnections::answering(*connection);
    EXPECT_FALSE(connection->deadline());
    const auto answered = ClientConnections::Clock::now();
    ClientConnections::answered(*connection);
    EXPECT_GE(*connection->deadline(), answered + std::chrono::seconds(5));

    EXPECT_FALSE(connection->gone());
    ASSERT_EQ(::send(pair.client, "x", 1, 0), 1);
    EXPECT_FALSE(connection->gone()) << "unread bytes are no departure";
    ::shutdown(pair.client, SHUT_WR);
    EXPECT_TRUE(connection->gone());

    const auto staying = registry.open(other.server);
    ASSERT_TRUE(staying);
    EXPECT_FALSE(staying->gone());
    registry.cutAll();
    EXPECT_TRUE(staying->gone());
    EXPECT_TRUE(other.cutOff());
    SocketPair late;
    EXPECT_FALSE(registry.open(late.server));
    registry.close(connection);
    registry.close(staying);
}

}  // namespace
