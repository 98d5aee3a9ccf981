// A connection's socket as httplib reads and writes it, in place of
// httplib's own stream: buffered reads that never wait past the connection's
// deadline (ClientConnections.h), and once one has waited in vain nothing
// more is read or sent (not httplib's 400 for the request cut short, nor
// another request's answer); writes that wait at most so long for the client
// to take more (a large download may last longer as a whole; a client that
// stops taking it is pushed out when room is needed, as it then waits for no
// answer).
#ifndef VEXIL_TOOL_SERVE_CONNECTION_STREAM_H
#define VEXIL_TOOL_SERVE_CONNECTION_STREAM_H

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "tool/serve/ClientConnections.h"

namespace vexil::host {

class ConnectionStream final : public httplib::Stream {
public:
    // patience: the longest wait of one read or write; keepAlive: how long a
    // kept connection waits for its next request to begin.
    ConnectionStream(int socket, const ClientConnections::Connection& connection,
                     ClientConnections::Clock::duration patience, ClientConnections::Clock::duration keepAlive)
        : socket_(socket), connection_(connection), patience_(patience), keepAlive_(keepAlive) {}

    bool is_readable() const override;
    bool is_writable() const override;
    // Whether a request begins before the connection has waited keepAlive for one.
    bool requestComing() const;

    ssize_t read(char* out, std::size_t size) override;
    ssize_t write(const char* data, std::size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    socket_t socket() const override { return socket_; }

private:
    // Until the socket is ready for events, at most patience, and never past
    // the connection's deadline when it applies.
    bool wait(short events, ClientConnections::Clock::duration patience, bool withDeadline) const;
    void address(bool peer, std::string& ip, int& port) const;

    int socket_;
    const ClientConnections::Connection& connection_;
    ClientConnections::Clock::duration patience_, keepAlive_;
    mutable bool late_ = false;  // a read waited in vain: the connection is done
    char buffer_[4096];
    std::size_t offset_ = 0, filled_ = 0;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SERVE_CONNECTION_STREAM_H
