// The connections that the preview server holds open, and the rules that keep
// slow or departed clients from holding its workers: a request must arrive
// whole before its connection's deadline, a fixed time after the connection
// opened or its previous answer went out (a client that trickles its headers
// is cut off); one client address holds at most so many connections, and all
// clients together at most so many, fewer than the server's workers, so that
// a worker is always free to take a new connection (which then pushes out
// the oldest connection, of that client or of all, that is not being
// answered); and an answer in the making can ask whether anyone still waits
// for it (the client closed its end, the connection was cut, or the server
// stops).
#ifndef VEXIL_TOOL_SERVE_CLIENT_CONNECTIONS_H
#define VEXIL_TOOL_SERVE_CLIENT_CONNECTIONS_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vexil::host {

class ClientConnections {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::size_t perClient = 32;
        std::size_t total = 48;
        Clock::duration requestTime = std::chrono::seconds(5);
    };

    class Connection {
    public:
        // True once no one waits for an answer on it: the client closed its
        // end (or reset it), the connection was cut, or the server stops.
        bool gone() const;
        // Shuts the socket down: whatever waits on it returns, nothing more is
        // read or sent.
        void cut();
        // By when the request under way must have arrived and the answer
        // before it gone out; none while a request is being answered.
        std::optional<Clock::time_point> deadline() const;
        const std::string& client() const { return client_; }
        // The address the client connected to, as the socket says.
        const std::string& localAddress() const { return local_; }

    private:
        friend class ClientConnections;
        Connection(int descriptor, std::string client, std::string local, const std::atomic<bool>& stopping,
                   Clock::duration requestTime)
            : descriptor_(descriptor),
              client_(std::move(client)),
              local_(std::move(local)),
              stopping_(stopping),
              requestTime_(requestTime) {}

        int descriptor_;  // the registry's own descriptor of the socket: valid until close()
        std::string client_, local_;
        const std::atomic<bool>& stopping_;
        Clock::duration requestTime_;
        std::atomic<bool> answering_{false};
        std::atomic<bool> cut_{false};
        std::atomic<Clock::rep> readySince_{Clock::now().time_since_epoch().count()};
    };

    explicit ClientConnections(Limits limits) : limits_(limits) {}
    ~ClientConnections();
    ClientConnections(const ClientConnections&) = delete;
    ClientConnections& operator=(const ClientConnections&) = delete;

    // The connection on socket (which stays the caller's to close): the
    // registry takes a descriptor of its own, so that cutting it never hits
    // another socket that reuses the number. None when the server stops, or
    // when the client holds its limit of connections and every one is being
    // answered (the same for all connections at the total).
    std::shared_ptr<Connection> open(int socket);
    // After the caller is done with the socket: the registry's descriptor closes.
    void close(const std::shared_ptr<Connection>& connection);

    // A request has arrived whole and is being answered: no deadline meanwhile.
    static void answering(Connection& connection);
    // The answer is made: the deadline of its sending and of the next request starts.
    static void answered(Connection& connection);

    // The server stops: every connection is cut now, and every new one refused.
    void cutAll();
    bool stopping() const { return stopping_.load(); }

private:
    Limits limits_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::shared_ptr<Connection>> open_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SERVE_CLIENT_CONNECTIONS_H
