// Who may ask the preview server: pages of this server alone. A page of
// another site that a browser on this machine opens can still send requests
// to a loopback address, and with a name of its own that resolves to it (DNS
// rebinding) even read the answers; these rules refuse both. The first,
// on every request: the Host header names this server (its address, the
// address the connection came to, or localhost, with the port). The second,
// on everything but the page itself: a browser that marks the request as
// sent from another origin (Origin, Sec-Fetch-Site) is refused, so no other
// site's image, script or form makes the server work.
#ifndef VEXIL_TOOL_SERVE_REQUEST_ORIGIN_H
#define VEXIL_TOOL_SERVE_REQUEST_ORIGIN_H

#include <optional>
#include <string>
#include <vector>

namespace vexil::host {

// The names the server answers to: the address it listens on (--host as
// given), the local address of the connection, and localhost; port, the
// port it listens on.
struct ServerNames {
    std::string listenHost;
    std::string localAddress;
    int port = 0;
};

// "host:port" for each name (an IPv6 address in brackets), and the bare
// name too where the port is HTTP's default, 80.
std::vector<std::string> hostHeaders(const ServerNames& names);

struct Refusal {
    int status;
    std::string message;  // "vexil: ...", the line the page shows
};

// 421 when the Host header is missing or names another host.
std::optional<Refusal> checkHost(const std::optional<std::string>& host, const ServerNames& names);

// 403 when a browser says the request comes from elsewhere: an Origin other
// than http:// and the (checked) host, or a Sec-Fetch-Site other than
// same-origin.
std::optional<Refusal> checkSameOrigin(const std::optional<std::string>& origin,
                                       const std::optional<std::string>& fetchSite, const std::string& host);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SERVE_REQUEST_ORIGIN_H
