// vexil serve: the texture in a browser, for people who tune it by eye. The
// HTTP side only: routes, limits, the address and the signals that stop it;
// the answers come from PreviewServer.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include <CLI/CLI.hpp>

#include "tool/base/Errors.h"
#include "tool/cli/CommandLine.h"
#include "tool/cli/Commands.h"
#include "tool/serve/PreviewServer.h"

namespace vexil::host {

namespace {

// A page's request is well under 1 KiB. The HTTP library refuses a form body
// (the only kind the server reads) beyond 8192 bytes whatever this says, so
// this is that limit, and one limit holds for every body.
constexpr std::size_t kMaxBody = 8 * 1024;
// A browser keeps up to six connections to a server open, each holding a
// worker while it lasts: enough workers for several tabs at once, and idle
// connections let go soon.
constexpr std::size_t kWorkers = 64;
constexpr time_t kKeepAliveSeconds = 2;

bool loopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

std::string urlHost(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

void send(httplib::Response& response, const Reply& reply) {
    response.status = reply.status;
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : reply.headers) response.set_header(name.c_str(), value);
    response.set_content(reply.body, reply.contentType.c_str());
}

// The query's fields, then a form body's.
RequestFields fieldsOf(const httplib::Request& request) {
    const std::size_t mark = request.target.find('?');
    RequestFields fields = readFields(mark == std::string::npos ? "" : request.target.substr(mark + 1));
    if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        fields.merge(readFields(request.body));
    return fields;
}

// A handler whose failures become replies: the command line's message with
// 400 for a bad request, 500 for what the module or the machine refuses.
template <typename Answer>
httplib::Server::Handler answering(Answer answer) {
    return [answer](const httplib::Request& request, httplib::Response& response) {
        Reply reply;
        try {
            reply = answer(request);
        } catch (const UsageError& error) {
            reply = PreviewServer::refused(error.what());
        } catch (const std::exception& error) {
            reply = {500, "text/plain; charset=utf-8", std::string("vexil: ") + error.what(), {}};
        }
        send(response, reply);
    };
}

}  // namespace

int runServe(const ServeRequest& request) {
    if (request.port < 0 || request.port > 65535)
        throw UsageError("invalid --port " + std::to_string(request.port) + "; expected 0 to 65535 (0: any free port)");
    if (request.host.empty()) throw UsageError("invalid --host \"\"; expected an address to listen on");
    PreviewServer preview(TextureModule::load(request.modulePath), request.commandModulePath);

    // Ctrl-C and SIGTERM stop the server from a thread of their own, so the
    // process ends through its destructors; every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::Server http;
    http.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    http.set_keep_alive_timeout(kKeepAliveSeconds);
    http.set_payload_max_length(kMaxBody);
    http.Get("/", answering([&](const httplib::Request&) { return preview.page(); }));
    http.Get("/api/module", answering([&](const httplib::Request&) { return preview.description(); }));
    const auto image = [&](ImageFormat format) {
        return answering([&preview, format](const httplib::Request& r) { return preview.image(fieldsOf(r), format); });
    };
    const auto probe = answering([&](const httplib::Request& r) { return preview.probe(fieldsOf(r)); });
    const auto command = answering([&](const httplib::Request& r) { return preview.command(fieldsOf(r)); });
    for (const char* method : {"GET", "POST"}) {
        const bool get = method[0] == 'G';
        const auto route = [&](const char* path, const httplib::Server::Handler& handler) {
            if (get)
                http.Get(path, handler);
            else
                http.Post(path, handler);
        };
        route("/api/render.png", image(ImageFormat::Png));
        route("/api/render.exr", image(ImageFormat::Exr));
        route("/api/probe", probe);
        route("/api/command", command);
    }
    http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        const std::string what = response.status == 404 ? "no such page"
                                 : response.status == 413
                                     ? "the request body is larger than " + std::to_string(kMaxBody) + " bytes"
                                 : response.status == 414 ? "the request line is too long"
                                                          : "the request was refused";
        send(response, {response.status, "text/plain; charset=utf-8", "vexil: " + what, {}});
    });

    int port = request.port;
    if (port == 0) {
        port = http.bind_to_any_port(request.host);
        if (port < 0) throw RuntimeError("cannot listen on " + request.host + " (any free port)");
    } else if (!http.bind_to_port(request.host, port)) {
        throw RuntimeError("cannot listen on " + request.host + " port " + std::to_string(port));
    }
    if (!loopback(request.host))
        std::fprintf(stderr,
                     "vexil serve: warning: listening on %s, not only on this machine's loopback: anyone who can reach "
                     "it can use the server\n",
                     request.host.c_str());
    std::printf("vexil serve: open http://%s:%d/ (Ctrl-C stops)\n", urlHost(request.host).c_str(), port);
    std::fflush(stdout);

    std::atomic<bool> ended{false};
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // A signal that comes as soon as the address is out finds a server
        // that does not run yet, which stop() would leave running for good.
        while (!http.is_running() && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        http.stop();
    });
    const bool listened = http.listen_after_bind();
    ended = true;
    // Stopped by a signal, or the server failed: either way the stopper goes.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    if (!listened) throw RuntimeError("the server stopped listening");
    return 0;
}

Command addServeCommand(CLI::App& app, SharedOptions& shared) {
    const auto serve = std::make_shared<ServeRequest>();
    CLI::App* command =
        app.add_subcommand("serve", "A live preview in the browser: a local web server, its address printed");
    shared.addModule(*command);
    decimalOnly(command->add_option("--port", serve->port, "Port (0: any free port, printed)"))->capture_default_str();
    command->add_option("--host", serve->host, "Address to listen on; other than loopback only when given")
        ->capture_default_str();
    return {command, [serve, &shared] {
                serve->modulePath = shared.modulePath;
                // The page's command lines name a module other than the one beside the tool.
                if (shared.modulePath != defaultModulePath())
                    serve->commandModulePath = std::filesystem::absolute(shared.modulePath).string();
                return runServe(*serve);
            }};
}

}  // namespace vexil::host
