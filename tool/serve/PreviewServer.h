// What vexil serve answers, apart from the HTTP library that carries it: the
// page, the module's description, images, probes, command lines and the
// settings of an image's record. Every answer about the texture comes from
// the same parsing, rendering and encoding as vexil render's, so the page
// shows the bytes that its command line writes.
#ifndef VEXIL_TOOL_SERVE_PREVIEW_SERVER_H
#define VEXIL_TOOL_SERVE_PREVIEW_SERVER_H

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/TextureModule.h"
#include "tool/image/ImageFile.h"
#include "tool/serve/PreviewRequest.h"
#include "tool/serve/PreviewSessions.h"

namespace vexil::host {

struct Reply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // No one waits for it any more (the client left, the server stops): it
    // is not sent at all.
    bool abandoned = false;
};

// Asked between rows of a render: true once no one waits for the answer.
using Abandoned = std::function<bool()>;

class PreviewServer {
public:
    // commandModulePath: what the command lines name with --module, as the
    // user gave it; empty for the module beside the tool.
    PreviewServer(TextureModule module, std::string commandModulePath);

    Reply page() const;
    // A small image of the texture for the browser's tab.
    Reply favicon() const { return {200, "image/png", favicon_, {}}; }
    // The module, its groups in order and each parameter with its type, value
    // (as --set takes it), choices and the host's hint, as JSON.
    Reply description() const { return {200, "application/json", description_, {}}; }
    // The image as vexil render writes it, with the render's time, command
    // line and warnings in X-Vexil-Seconds, X-Vexil-Command and
    // X-Vexil-Warnings (a JSON list); 422 beyond the budget (PreviewBudget.h);
    // 204 with X-Vexil-Superseded when a newer request of its session came;
    // abandoned when abandoned() says so, its render stopped.
    Reply image(const RequestFields& fields, ImageFormat format, const Abandoned& abandoned = {});
    // The colour at a point of the image, and the vexil probe command for it, as JSON.
    Reply probe(const RequestFields& fields);
    // The vexil render command line alone.
    Reply command(const RequestFields& fields);
    // The settings and view of an image's record, for the page to take up:
    // "name", the file's name for messages, and the file's "vexil:" texts.
    // The checks of vexil render --like, with its messages, as 422.
    Reply like(const RequestFields& fields);

    // A bad request: 400 and the line the command line prints for the same mistake.
    static Reply refused(const std::string& message);

private:
    TextureObject configured(const std::vector<std::string>& settings, std::vector<std::string>* warnings = nullptr);

    TextureModule module_;
    std::string commandModulePath_;
    std::string description_;
    std::string favicon_;
    std::mutex objects_;  // object creation and configuration, one at a time
    PreviewSessions sessions_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SERVE_PREVIEW_SERVER_H
