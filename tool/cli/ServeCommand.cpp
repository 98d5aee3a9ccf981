// vexil serve: the texture in a browser, for people who tune it by eye. The
// command's options, the address it prints and the signals that stop it; the
// HTTP side is PreviewHttp, the answers PreviewServer.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <thread>

#include <CLI/CLI.hpp>

#include "tool/base/Errors.h"
#include "tool/cli/CommandLine.h"
#include "tool/cli/Commands.h"
#include "tool/serve/PreviewHttp.h"
#include "tool/serve/PreviewServer.h"

namespace vexil::host {

namespace {

bool loopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

std::string urlHost(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

}  // namespace

int runServe(const ServeRequest& request) {
    if (request.port < 0 || request.port > 65535)
        throw UsageError("invalid --port " + std::to_string(request.port) + "; expected 0 to 65535 (0: any free port)");
    if (request.host.empty()) throw UsageError("invalid --host \"\"; expected an address to listen on");
    // Ctrl-C and SIGTERM stop the server from a thread of their own, so the
    // process ends through its destructors; every thread inherits the mask,
    // the render's too, which the first image (the tab's icon) starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    PreviewServer preview(request.module.load(), request.commandModulePath);

    PreviewHttp http(preview, request.host);
    const int port = http.bind(request.port);
    if (!loopback(request.host))
        std::fprintf(stderr,
                     "vexil serve: warning: listening on %s, not only on this machine's loopback: anyone who can reach "
                     "it can use the server\n",
                     request.host.c_str());
    std::printf("vexil serve: open http://%s:%d/ (Ctrl-C stops)\n", urlHost(request.host).c_str(), port);
    std::fflush(stdout);

    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        http.stop();
    });
    const bool listened = http.run();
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
    command->footer("Exit status:\n"
                    "  0  stopped by Ctrl-C (SIGINT) or SIGTERM\n"
                    "  1  the module does not load, or the server cannot listen or stops listening\n"
                    "  2  a bad command line: a --port or --host that is not valid\n");
    return {command, [serve, &shared] {
                serve->module = shared.module();
                // The page's command lines name a module other than the one
                // beside the tool, as the user gave it (by --module or
                // VEXIL_MODULE), so that they run the same without that
                // environment: the server's answers hold no path that the user
                // did not give.
                if (serve->module.path != defaultModulePath()) serve->commandModulePath = serve->module.path;
                return runServe(*serve);
            }};
}

}  // namespace vexil::host
