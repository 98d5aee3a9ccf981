// HTTP by hand for tests of a loopback server: one TCP connection that sends
// exactly the bytes a test writes (headers a library would add or refuse,
// bodies chunked or trickled, from another loopback source address) and reads
// what comes back, each wait bounded.
#ifndef VEXIL_TESTS_CLI_RAW_HTTP_H
#define VEXIL_TESTS_CLI_RAW_HTTP_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>
#include <string>

namespace vexil::test {

class RawConnection {
public:
    // To 127.0.0.1:port, from the loopback address from (its port any free one).
    explicit RawConnection(int port, const char* from = "127.0.0.1") {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket_ < 0) throw std::runtime_error("socket");
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, from, &source.sin_addr);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
            ::connect(socket_, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            ::close(socket_);
            throw std::runtime_error("cannot connect to port " + std::to_string(port) + " from " + from);
        }
    }
    ~RawConnection() { close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    RawConnection(RawConnection&& other) noexcept : socket_(other.socket_) { other.socket_ = -1; }

    // False once the server no longer takes bytes (closed or reset).
    bool send(const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::send(socket_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }
    void endSending() { ::shutdown(socket_, SHUT_WR); }
    void close() {
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
    }

    // One answer: its headers and as much body as Content-Length says, or
    // what came before the connection closed or the time ran out.
    std::string readAnswer(std::chrono::milliseconds patience = std::chrono::milliseconds(10000)) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (!whole(received_)) {
            if (!receive(until)) break;
        }
        const std::size_t length = std::min(answerLength(received_), received_.size());
        const std::string answer = received_.substr(0, length);
        received_.erase(0, length);
        return answer;
    }
    // Whether the server closes the connection (or resets it) within patience.
    bool closedByServer(std::chrono::milliseconds patience) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (receive(until)) {
        }
        return closed_;
    }

private:
    // Waits for bytes until then; false when none came (closed, reset or late).
    bool receive(std::chrono::steady_clock::time_point until) {
        if (closed_) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd state{socket_, POLLIN, 0};
        if (::poll(&state, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) return false;
        char buffer[65536];
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        received_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // The head's end and the body's length once the head is in; npos before.
    static std::size_t answerLength(const std::string& text) {
        const std::size_t end = text.find("\r\n\r\n");
        if (end == std::string::npos) return std::string::npos;
        const std::string length = headerIn(text.substr(0, end), "content-length");
        return end + 4 + (length.empty() ? 0 : std::stoul(length));
    }
    static bool whole(const std::string& text) {
        const std::size_t length = answerLength(text);
        return length != std::string::npos && text.size() >= length;
    }

public:
    // The value of a header (its name in lower case) in an answer's head; empty when it has none.
    static std::string headerIn(const std::string& head, const std::string& name) {
        std::string lower;
        for (const char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t at = lower.find("\r\n" + name + ":");
        if (at == std::string::npos) return "";
        std::size_t begin = at + 3 + name.size();
        while (begin < head.size() && head[begin] == ' ') ++begin;
        return head.substr(begin, head.find("\r\n", begin) - begin);
    }

private:
    int socket_ = -1;
    std::string received_;
    bool closed_ = false;
};

// The status of an answer ("HTTP/1.1 421 ..."), 0 when none came.
inline int statusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
}
inline std::string bodyOf(const std::string& answer) {
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}
inline std::string headerOf(const std::string& answer, const std::string& lowerName) {
    return RawConnection::headerIn(answer.substr(0, answer.find("\r\n\r\n")), lowerName);
}

}  // namespace vexil::test

#endif  // VEXIL_TESTS_CLI_RAW_HTTP_H
