/*
 * Waits on the socket with poll before each recv or send, so that a silent client costs the worker
 * a bounded time. Reads go through one buffer, which is refilled only once it is used up. Reads
 * and the wait for a next request also end at the connection's deadline, while writes have only
 * their patience.
 */
#include "tool/serve/ConnectionStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vexil::host {

bool ConnectionStream::is_readable() const {
    // Once set, late_ stays set and skips further waiting, which also makes is_writable() fail.
    late_ = late_ || !wait(POLLIN, patience_, true);
    return !late_;
}

bool ConnectionStream::is_writable() const { return !late_ && wait(POLLOUT, patience_, false); }

// Bytes left over from the last recv may already begin the next request, and poll would not report
// them.
bool ConnectionStream::requestComing() const { return filled_ > offset_ || wait(POLLIN, keepAlive_, true); }

ssize_t ConnectionStream::read(char* out, std::size_t size) {
    if (offset_ == filled_) {
        if (!is_readable()) return -1;
        ssize_t n;
        do n = ::recv(socket_, buffer_, sizeof buffer_, 0);
        while (n < 0 && errno == EINTR);
        // 0 means the client closed its end; the offsets stay equal, so nothing stale is handed
        // out.
        if (n <= 0) return n;
        offset_ = 0;
        filled_ = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(size, filled_ - offset_);
    std::memcpy(out, buffer_ + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* data, std::size_t size) {
    if (!is_writable()) return -1;
    ssize_t n;
    do n = ::send(socket_, data, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
}

bool ConnectionStream::wait(short events, ClientConnections::Clock::duration patience, bool withDeadline) const {
    auto until = ClientConnections::Clock::now() + patience;
    if (const auto deadline = connection_.deadline(); deadline && withDeadline) until = std::min(until, *deadline);
    for (;;) {
        // Rounded up, so that a last 0.4 ms is waited as 1 ms rather than given up as 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - ClientConnections::Clock::now());
        if (left.count() <= 0) return false;
        pollfd state{socket_, events, 0};
        const int ready = ::poll(&state, 1, static_cast<int>(left.count()));
        // A hangup or error counts as ready: the recv or send that follows reports it.
        if (ready > 0) return (state.revents & (events | POLLHUP | POLLERR)) != 0;
        if (ready == 0 || errno != EINTR) return false;
    }
}

void ConnectionStream::address(bool peer, std::string& ip, int& port) const {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    sockaddr* raw = reinterpret_cast<sockaddr*>(&storage);
    ip.clear();
    port = -1;
    if ((peer ? getpeername(socket_, raw, &length) : getsockname(socket_, raw, &length)) != 0) return;
    char text[INET6_ADDRSTRLEN] = "";
    if (storage.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(raw);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (storage.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(raw);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

}  // namespace vexil::host
