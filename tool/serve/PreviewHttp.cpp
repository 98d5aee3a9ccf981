#include "tool/serve/PreviewHttp.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "tool/base/Errors.h"
#include "tool/serve/ClientConnections.h"
#include "tool/serve/ConnectionStream.h"
#include "tool/serve/RequestOrigin.h"
#include "tool/serve/Utf8Text.h"

namespace vexil::host {

namespace {

// A browser keeps up to six connections to a server open, each holding a
// worker while it lasts: enough workers for several tabs at once, and idle
// connections let go soon. One client address holds at most half of them,
// and all clients a quarter less than all, so that a worker is always free to
// take a new connection.
constexpr std::size_t kWorkers = 64;
constexpr std::size_t kConnectionsPerClient = 32;
constexpr std::size_t kConnections = 48;
constexpr time_t kKeepAliveSeconds = 2;
constexpr std::size_t kRequestsPerConnection = 1000;
// A request must arrive whole this soon after its connection opens or its
// previous answer was made; a write waits as long at most for the client to
// take more.
constexpr std::chrono::seconds kRequestTime{5};
// What is read and dropped of a refused request before its connection closes,
// so that closing it does not reset it before the client reads the refusal.
constexpr std::size_t kDrainBytes = 1 << 20;
constexpr std::chrono::seconds kDrainTime{1};

const char* const kTextPlain = "text/plain; charset=utf-8";

// The connection that the current worker thread serves, set around each
// connection's requests (which httplib answers on the thread that reads
// them), and whether it closes after the answer under way.
thread_local ClientConnections::Connection* current = nullptr;
thread_local bool closing = false;

// What remains of a refused request, read and dropped for a while after the
// refusal went out (its end of the connection closed), so that the client
// reads the refusal before the connection closes.
void drain(int socket) {
    ::shutdown(socket, SHUT_WR);
    const auto until = ClientConnections::Clock::now() + kDrainTime;
    char buffer[4096];
    for (std::size_t dropped = 0; dropped < kDrainBytes;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - ClientConnections::Clock::now());
        pollfd state{socket, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&state, 1, static_cast<int>(left.count())) <= 0) return;
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        dropped += static_cast<std::size_t>(n);
    }
}

void send(httplib::Response& response, const Reply& reply) {
    response.status = reply.status;
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    // No other site frames the page or reads an answer as its own resource.
    response.set_header("X-Frame-Options", "DENY");
    if (!response.has_header("Content-Security-Policy"))
        response.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    response.set_header("Cross-Origin-Resource-Policy", "same-origin");
    response.set_header("Referrer-Policy", "no-referrer");
    for (const auto& [name, value] : reply.headers) response.set_header(name.c_str(), value);
    const bool text = reply.contentType.rfind("text/plain", 0) == 0;
    if (reply.status == 204)
        response.body.clear();
    else
        response.set_content(text ? utf8Text(reply.body) : reply.body, reply.contentType.c_str());
}

// The request's mistake answered, and the connection closed after it: what
// remains of the request (a body not read) is not taken for another request.
void refuse(httplib::Response& response, int status, const std::string& message) {
    send(response, {status, kTextPlain, message, {}});
    response.set_header("Connection", "close");
    closing = true;
}

std::optional<std::string> header(const httplib::Request& request, const char* name) {
    if (!request.has_header(name)) return std::nullopt;
    return request.get_header_value(name);
}

std::string bodyTooLarge() {
    return "vexil: the request body is larger than " + std::to_string(kMaxBody) + " bytes";
}

// The page and its icon may be opened from anywhere (a link, a bookmark);
// everything else answers this server's page alone.
bool openToEveryone(const httplib::Request& request) {
    return request.path == "/" || request.path == "/favicon.ico";
}

// The rules every request meets before it is read any further (its body
// included), as a refusal; none when it may go on.
std::optional<Refusal> refusalOf(const httplib::Request& request, const std::string& listenHost, int port) {
    if (request.get_header_value_count("Host") > 1) return Refusal{400, "vexil: the request names two hosts"};
    const std::optional<std::string> host = header(request, "Host");
    const std::string local = current ? current->localAddress() : "";
    if (std::optional<Refusal> wrongHost = checkHost(host, {listenHost, local, port})) return wrongHost;
    if (!openToEveryone(request))
        if (std::optional<Refusal> elsewhere =
                checkSameOrigin(header(request, "Origin"), header(request, "Sec-Fetch-Site"), *host))
            return elsewhere;
    const bool chunked = request.has_header("Transfer-Encoding");
    const std::string length = request.get_header_value("Content-Length");
    const bool hasBody = chunked || (!length.empty() && length != "0");
    if (chunked && !length.empty())
        return Refusal{400, "vexil: the request gives both Content-Length and Transfer-Encoding"};
    if (hasBody && request.method != "POST") return Refusal{400, "vexil: a " + request.method + " request carries no body"};
    if (!length.empty()) {
        const bool digits = length.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || length.size() > 18 || std::stoull(length) > kMaxBody) return Refusal{413, bodyTooLarge()};
    }
    if (request.get_header_value("Content-Type").rfind("multipart/", 0) == 0)
        return Refusal{415, "vexil: the server reads form fields (application/x-www-form-urlencoded), not multipart bodies"};
    return std::nullopt;
}

// The query's fields, then a form body's.
RequestFields fieldsOf(const httplib::Request& request, const std::string& body) {
    const std::size_t mark = request.target.find('?');
    RequestFields fields = readFields(mark == std::string::npos ? "" : request.target.substr(mark + 1));
    if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        fields.merge(readFields(body));
    return fields;
}

using Answer = std::function<Reply(const RequestFields&, const Abandoned&)>;

// An answer to the request's fields, its failures as replies: the command
// line's message with 400 for a bad request, 500 for what the module or the
// machine refuses. While it is worked out the connection has no deadline;
// once no one waits for it, it is not sent.
void answer(const Answer& answerOf, const httplib::Request& request, const std::string& body,
            httplib::Response& response) {
    ClientConnections::Connection* connection = current;
    if (connection) ClientConnections::answering(*connection);
    Reply reply;
    try {
        const Abandoned abandoned = [connection] { return connection && connection->gone(); };
        reply = answerOf(fieldsOf(request, body), abandoned);
    } catch (const UsageError& error) {
        reply = PreviewServer::refused(error.what());
    } catch (const std::exception& error) {
        reply = {500, kTextPlain, std::string("vexil: ") + error.what(), {}};
    }
    if (connection) {
        ClientConnections::answered(*connection);
        if (reply.abandoned) {
            connection->cut();
            closing = true;
            return;
        }
    }
    send(response, reply);
}

}  // namespace

class PreviewHttp::Server : public httplib::Server {
public:
    explicit Server(std::string host) : host_(std::move(host)), connections_({kConnectionsPerClient, kConnections, kRequestTime}) {}

    int listeningSocket() const { return svr_sock_; }
    ClientConnections& connections() { return connections_; }
    const std::string& host() const { return host_; }
    int port = 0;

protected:
    // Each connection in place of httplib's own loop over its requests: in
    // the registry (its deadlines and cap, the worker's current connection
    // while httplib answers on it), without delayed acknowledgements (an
    // answer's headers and body go out at once, not 40 ms apart), and closed
    // after an answer that says so.
    bool process_and_close_socket(socket_t socket) override {
        const int on = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const std::shared_ptr<ClientConnections::Connection> connection = connections_.open(socket);
        if (!connection) {
            if (!connections_.stopping()) tooMany(socket);
            ::shutdown(socket, SHUT_RDWR);
            ::close(socket);
            return false;
        }
        current = connection.get();
        closing = false;
        ConnectionStream stream(socket, *connection, kRequestTime, std::chrono::seconds(kKeepAliveSeconds));
        bool answered = true;
        for (std::size_t left = kRequestsPerConnection; answered && left > 0 && !closing; --left) {
            if (connections_.stopping() || !stream.requestComing()) break;
            bool closeRequested = false;
            answered = process_request(stream, left == 1, closeRequested, nullptr) && !closeRequested;
        }
        if (closing && !connections_.stopping()) drain(socket);
        current = nullptr;
        connections_.close(connection);
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
        return answered;
    }

private:
    // The answer to a client whose connections are all being answered, sent
    // without waiting: the socket is closed after it either way.
    static void tooMany(int socket) {
        const std::string body = "vexil: the server is answering " + std::to_string(kConnections) +
                                 " requests already (or this client " + std::to_string(kConnectionsPerClient) +
                                 "); it takes more once one is done";
        const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                   "Content-Length: " + std::to_string(body.size()) +
                                   "\r\nConnection: close\r\nRetry-After: 1\r\n\r\n" + body;
        [[maybe_unused]] const ssize_t sent = ::send(socket, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }

    std::string host_;
    ClientConnections connections_;
};

PreviewHttp::PreviewHttp(PreviewServer& preview, std::string host) : server_(std::make_unique<Server>(std::move(host))) {
    Server& http = *server_;
    http.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // What the answers' Keep-Alive header says; the connection loop above keeps it.
    http.set_keep_alive_timeout(kKeepAliveSeconds);
    http.set_keep_alive_max_count(kRequestsPerConnection);
    http.set_payload_max_length(kMaxBody);

    http.set_pre_routing_handler([&http](const httplib::Request& request, httplib::Response& response) {
        const std::optional<Refusal> refusal = refusalOf(request, http.host(), http.port);
        if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
        refuse(response, refusal->status, refusal->message);
        return httplib::Server::HandlerResponse::Handled;
    });
    // A client that waits for leave to send its body is refused before it sends it.
    http.set_expect_100_continue_handler([&http](const httplib::Request& request, httplib::Response& response) {
        const std::optional<Refusal> refusal = refusalOf(request, http.host(), http.port);
        if (!refusal) return 100;
        refuse(response, refusal->status, refusal->message);
        return refusal->status;
    });
    // The next request's deadline starts once an answer is out, whoever made it.
    http.set_logger([](const httplib::Request&, const httplib::Response&) {
        if (current) ClientConnections::answered(*current);
    });

    const auto fixed = [](Reply reply) {
        return [reply](const httplib::Request&, httplib::Response& response) { send(response, reply); };
    };
    http.Get("/", [&preview](const httplib::Request&, httplib::Response& response) {
        // The page runs its own inline script and style; it loads nothing from elsewhere.
        response.set_header("Content-Security-Policy",
                            "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                            "img-src 'self' blob: data:; connect-src 'self' blob:; base-uri 'none'; form-action 'none'; "
                            "frame-ancestors 'none'");
        send(response, preview.page());
    });
    http.Get("/favicon.ico", fixed(preview.favicon()));
    http.Get("/api/module", fixed(preview.description()));

    const auto route = [&http](const char* path, const Answer& answerOf, bool get) {
        if (get)
            http.Get(path, [answerOf](const httplib::Request& request, httplib::Response& response) {
                answer(answerOf, request, "", response);
            });
        // A body is read here, as it comes, up to the limit (httplib would
        // take a chunked one whole, and a form body only up to its own 8 KiB).
        http.Post(path, [answerOf](const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& read) {
            std::string body;
            bool tooLarge = false;
            const bool whole = read([&](const char* data, std::size_t length) {
                tooLarge = body.size() + length > kMaxBody;
                if (!tooLarge) body.append(data, length);
                return !tooLarge;
            });
            if (tooLarge) return refuse(response, 413, bodyTooLarge());
            if (!whole) return refuse(response, 400, "vexil: the request body did not arrive whole");
            answer(answerOf, request, body, response);
        });
    };
    const auto image = [&preview](ImageFormat format) {
        return [&preview, format](const RequestFields& fields, const Abandoned& abandoned) {
            return preview.image(fields, format, abandoned);
        };
    };
    route("/api/render.png", image(ImageFormat::Png), true);
    route("/api/render.exr", image(ImageFormat::Exr), true);
    route("/api/probe", [&preview](const RequestFields& f, const Abandoned&) { return preview.probe(f); }, true);
    route("/api/command", [&preview](const RequestFields& f, const Abandoned&) { return preview.command(f); }, true);
    route("/api/like", [&preview](const RequestFields& f, const Abandoned&) { return preview.like(f); }, false);

    http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        const char* what = response.status == 404   ? "no such page"
                           : response.status == 413 ? nullptr
                           : response.status == 414 ? "the request line is too long"
                                                    : "the request was refused";
        send(response, {response.status, kTextPlain, what ? std::string("vexil: ") + what : bodyTooLarge(), {}});
    });
}

PreviewHttp::~PreviewHttp() = default;

int PreviewHttp::bind(int port) {
    Server& http = *server_;
    if (port == 0) {
        port = http.bind_to_any_port(http.host());
        if (port < 0) throw RuntimeError("cannot listen on " + http.host() + " (any free port)");
    } else if (!http.bind_to_port(http.host(), port)) {
        throw RuntimeError("cannot listen on " + http.host() + " port " + std::to_string(port));
    }
    // httplib listens with a queue of 5, which a page's burst of requests
    // overflows; listening again on the bound socket sets the queue's length.
    ::listen(http.listeningSocket(), kBacklog);
    http.port = port;
    return port;
}

bool PreviewHttp::run() {
    const bool listened = server_->listen_after_bind();
    ended_ = true;
    return listened;
}

void PreviewHttp::stop() {
    server_->connections().cutAll();
    // A stop that comes as soon as the address is out finds a server that
    // does not run yet, which httplib's stop() would leave running for good.
    while (!server_->is_running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_->stop();
}

}  // namespace vexil::host
