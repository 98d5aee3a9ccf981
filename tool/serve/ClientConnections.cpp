/*
 * Keeps the open connections within a limit per client and one in total, and lets other threads
 * end them. open registers a connection, answering and answered bracket each request, and close
 * removes it. When a limit is reached, the connection that has waited longest for a request is cut
 * to make room; one being answered is not chosen. mutex_ guards the list, while the state of a
 * connection is atomic, so gone and deadline read it without the lock.
 */
#include "tool/serve/ClientConnections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace vexil::host {

namespace {

// The peer's or the socket's own address, without the port: connections of
// one client share it.
std::string addressOf(int socket, bool peer) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    sockaddr* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? getpeername(socket, raw, &length) : getsockname(socket, raw, &length)) != 0) return "";
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
    return text;
}

}  // namespace

bool ClientConnections::Connection::gone() const {
    if (cut_.load() || stopping_.load()) return true;
    // POLLRDHUP has to be asked for; the other three are reported regardless. The zero timeout
    // makes this a check that does not wait.
    pollfd state{descriptor_, POLLRDHUP, 0};
    // The client's end closed (POLLRDHUP), reset or failed; unread data alone is no sign.
    return poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void ClientConnections::Connection::cut() {
    // Shuts the socket down but leaves the descriptor open, so its number cannot be reused while
    // the connection is still listed. The exchange lets only the first call do it.
    if (!cut_.exchange(true)) ::shutdown(descriptor_, SHUT_RDWR);
}

std::optional<ClientConnections::Clock::time_point> ClientConnections::Connection::deadline() const {
    // No limit applies while a request is being answered; otherwise the time allowed runs from the
    // last moment the connection became ready.
    if (answering_.load()) return std::nullopt;
    return Clock::time_point(Clock::duration(readySince_.load())) + requestTime_;
}

ClientConnections::~ClientConnections() {
    // Closes only what is still listed: close() takes a connection off the list, so none is closed
    // twice.
    for (const std::shared_ptr<Connection>& connection : open_) ::close(connection->descriptor_);
}

std::shared_ptr<ClientConnections::Connection> ClientConnections::open(int socket) {
    if (stopping_.load()) return nullptr;
    // A duplicate of its own keeps the socket reachable for cut() even if the caller closes the
    // original.
    const int descriptor = fcntl(socket, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) return nullptr;
    std::shared_ptr<Connection> connection(
        new Connection(descriptor, addressOf(socket, true), addressOf(socket, false), stopping_, limits_.requestTime));
    const std::lock_guard<std::mutex> lock(mutex_);
    // The connections not cut yet, of this client and of all, and the oldest
    // of each that waits for a request rather than being answered.
    std::size_t mine = 0, all = 0;
    Connection* myOldest = nullptr;
    Connection* oldest = nullptr;
    const auto older = [](Connection* a, Connection* b) { return !b || a->readySince_.load() < b->readySince_.load(); };
    for (const std::shared_ptr<Connection>& other : open_) {
        // A cut connection stays listed until its close(), but no longer takes up a place.
        if (other->cut_.load()) continue;
        const bool same = other->client_ == connection->client_;
        ++all;
        mine += same;
        if (other->answering_.load()) continue;
        if (older(other.get(), oldest)) oldest = other.get();
        if (same && older(other.get(), myOldest)) myOldest = other.get();
    }
    // The client's own limit comes first, so a client at its limit displaces one of its own
    // connections and not another's. The new connection itself stands for "there is room". Null
    // means that every candidate is being answered, and the new connection is refused.
    Connection* pushedOut = mine >= limits_.perClient ? myOldest : all >= limits_.total ? oldest : connection.get();
    if (!pushedOut) {
        ::close(descriptor);
        return nullptr;
    }
    if (pushedOut != connection.get()) pushedOut->cut();
    open_.push_back(connection);
    return connection;
}

void ClientConnections::close(const std::shared_ptr<Connection>& connection) {
    {
        // Taken off the list before the descriptor is closed: the loops that cut connections hold
        // this lock, so they cannot reach a number that the system has already given to another
        // socket.
        const std::lock_guard<std::mutex> lock(mutex_);
        open_.erase(std::remove(open_.begin(), open_.end(), connection), open_.end());
    }
    ::close(connection->descriptor_);
}

void ClientConnections::answering(Connection& connection) { connection.answering_.store(true); }

void ClientConnections::answered(Connection& connection) {
    // The time is renewed before the flag is cleared; in the other order deadline() could see a
    // waiting connection with the old time and find it overdue.
    connection.readySince_.store(Clock::now().time_since_epoch().count());
    connection.answering_.store(false);
}

void ClientConnections::cutAll() {
    // Set before the list is walked, so that later calls of open return null and gone() turns
    // true.
    stopping_.store(true);
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const std::shared_ptr<Connection>& connection : open_) connection->cut();
}

}  // namespace vexil::host
