// What vexil serve answers, apart from the HTTP library that carries it: the
// page, the module's description, images, probes and command lines. Every
// answer about the texture comes from the same parsing, rendering and encoding
// as vexil render's, so the page shows the bytes that its command line writes.
#ifndef VEXIL_TOOL_SERVE_PREVIEW_SERVER_H
#define VEXIL_TOOL_SERVE_PREVIEW_SERVER_H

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
};

class PreviewServer {
public:
    // commandModulePath: what the command lines name with --module; empty for
    // the module beside the tool.
    PreviewServer(TextureModule module, std::string commandModulePath);

    Reply page() const;
    // The module, its groups in order and each parameter with its type, value
    // (as --set takes it), choices and the host's hint, as JSON.
    Reply description() const { return {200, "application/json", description_, {}}; }
    // The image as vexil render writes it, with the render's time and command
    // line in X-Vexil-Seconds and X-Vexil-Command; 409 when superseded.
    Reply image(const RequestFields& fields, ImageFormat format);
    // The colour at a point of the image, and the vexil probe command for it, as JSON.
    Reply probe(const RequestFields& fields);
    // The vexil render command line alone.
    Reply command(const RequestFields& fields);

    // A bad request: 400 and the line the command line prints for the same mistake.
    static Reply refused(const std::string& message);

private:
    TextureObject configured(const PreviewRequest& request);

    TextureModule module_;
    std::string commandModulePath_;
    std::string description_;
    std::mutex objects_;  // object creation and configuration, one at a time
    PreviewSessions sessions_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SERVE_PREVIEW_SERVER_H
