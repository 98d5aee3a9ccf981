// vexil serve over HTTP: the routes of the page and of its requests, carried
// by cpp-httplib, and the rules of who may ask and how much:
// - only this server's own pages (RequestOrigin.h): a Host of this server on
//   every request, no request that a browser marks as another origin's on any
//   but the page and its icon, and no framing of the page by anyone;
// - bodies of at most kMaxBody bytes, however they are sent (chunked too), and
//   only on POST;
// - answers at once: no delayed acknowledgements (TCP_NODELAY), many requests
//   on a kept connection, a listen queue of kBacklog;
// - no client holding the workers (ClientConnections.h): a deadline for each
//   request to arrive, a cap of connections per client address;
// - work that stops when no one waits: a render whose client left, or one
//   running when the server stops, ends between rows and is never sent.
#ifndef VEXIL_TOOL_SERVE_PREVIEW_HTTP_H
#define VEXIL_TOOL_SERVE_PREVIEW_HTTP_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "tool/serve/PreviewServer.h"

namespace vexil::host {

// A page's request is well under 1 KiB, a record's texts a few; the limit
// the HTTP library held form bodies to, now one limit for every body.
constexpr std::size_t kMaxBody = 8 * 1024;
constexpr int kBacklog = 128;

class PreviewHttp {
public:
    // host: the address to listen on, as --host gave it.
    PreviewHttp(PreviewServer& preview, std::string host);
    ~PreviewHttp();
    PreviewHttp(const PreviewHttp&) = delete;
    PreviewHttp& operator=(const PreviewHttp&) = delete;

    // Binds the port (0: any free one) and returns it; a RuntimeError when it cannot.
    int bind(int port);
    // Answers until stop(); false when the server failed.
    bool run();
    // From any thread, also before run() has begun: every connection is cut,
    // so that nothing more is answered, and run() returns once the renders
    // under way have stopped.
    void stop();

private:
    class Server;
    std::unique_ptr<Server> server_;
    std::atomic<bool> ended_{false};
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SERVE_PREVIEW_HTTP_H
