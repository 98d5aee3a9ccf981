/*
 * Decides from a request's headers whether it is answered, giving back nothing to let it pass or a
 * Refusal with status and message. checkHost compares the Host header with the list that
 * hostHeaders builds; checkSameOrigin measures Origin and Sec-Fetch-Site against that host, so it
 * relies on checkHost having passed. Header texts are compared in lower case and go through
 * utf8Text before a message shows them.
 */
#include "tool/serve/RequestOrigin.h"

#include <algorithm>

#include "tool/serve/Utf8Text.h"

namespace vexil::host {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string quoted(const std::string& text) { return "\"" + utf8Text(text) + "\""; }

// An IPv6 address has colons of its own, so without brackets the port could not be told apart: ::1
// with port 8080 becomes [::1]:8080.
std::string bracketed(const std::string& host) {
    return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

}  // namespace

std::vector<std::string> hostHeaders(const ServerNames& names) {
    std::vector<std::string> hosts;
    std::string mapped;  // an IPv4 client of an IPv6 socket: ::ffff:a.b.c.d
    if (names.localAddress.rfind("::ffff:", 0) == 0 && names.localAddress.find('.') != std::string::npos)
        mapped = names.localAddress.substr(7);
    for (const std::string& name : {names.listenHost, names.localAddress, mapped, std::string("localhost")}) {
        if (name.empty() || name == "0.0.0.0" || name == "::") continue;  // no one can ask for these
        for (const std::string& host : {bracketed(lower(name)) + ":" + std::to_string(names.port),
                                        names.port == 80 ? bracketed(lower(name)) : std::string()})
            if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
    }
    return hosts;
}

std::optional<Refusal> checkHost(const std::optional<std::string>& host, const ServerNames& names) {
    const std::vector<std::string> hosts = hostHeaders(names);
    if (host && std::find(hosts.begin(), hosts.end(), lower(*host)) != hosts.end()) return std::nullopt;
    std::string known;
    for (std::size_t k = 0; k < hosts.size(); ++k)
        known += (k == 0 ? "" : k + 1 == hosts.size() ? " or " : ", ") + hosts[k];
    return Refusal{421, "vexil: " + (host ? "the request is for the host " + quoted(*host) : std::string("the request names no host")) +
                            "; this server answers to " + known + " alone"};
}

std::optional<Refusal> checkSameOrigin(const std::optional<std::string>& origin,
                                       const std::optional<std::string>& fetchSite, const std::string& host) {
    // An absent header refuses nothing; each one that is present must match, and either alone is
    // enough to refuse.
    const bool otherOrigin = origin && lower(*origin) != "http://" + lower(host);
    const bool otherSite = fetchSite && lower(*fetchSite) != "same-origin";
    if (!otherOrigin && !otherSite) return std::nullopt;
    std::string from = otherOrigin ? "Origin " + quoted(*origin) : "";
    if (otherSite) from += (from.empty() ? "" : ", ") + std::string("Sec-Fetch-Site ") + quoted(*fetchSite);
    return Refusal{403, "vexil: the request comes from another page than this server's (" + from +
                            "); only the page at http://" + utf8Text(host) + "/ may ask for this"};
}

}  // namespace vexil::host
