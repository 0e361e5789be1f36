// corvanta-serve [--data-dir DIR] [--port N] [--test-ca-file FILE]
//
// Serves the embedded UI and the real dispatcher on 127.0.0.1 only, behind
// a random per-run token, so a browser can drive the real back end. The
// first line on stdout is the address to open.
#include "app/command_line.hpp"
#include "app/startup.hpp"
#include "loopback_server.hpp"
#include "serve_routes.hpp"
#include "services/net/tls_trust.hpp"

#include <glib-unix.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>

using namespace corvanta;

namespace {

constexpr std::string_view kUsage = "usage: corvanta-serve [--data-dir DIR] [--port N] [--test-ca-file FILE]\n"
                                    "       corvanta-serve --help | --version\n"
                                    "Serves the user interface and the back end on 127.0.0.1 for a browser, on\n"
                                    "the company file in DIR (a fresh temporary folder when none is given). The\n"
                                    "first line printed is the address to open; SIGINT or SIGTERM ends it.\n";

int usage() {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
    return 2;
}

std::optional<unsigned short> parse_port(const char* text) {
    unsigned short port = 0;
    auto end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, port);
    if (ec != std::errc() || p != end) return std::nullopt;
    return port;
}

}  // namespace

int main(int argc, char** argv) {
    if (auto done = app::answer_help_or_version(argc, argv, "corvanta-serve", kUsage)) return *done;
    constexpr app::CommandOption kOptions[] = {{"--data-dir", true}, {"--port", true}, {"--test-ca-file", true}};
    auto args = app::read_arguments(argc, argv, "corvanta-serve", kOptions, 0, kUsage);
    if (!args) return 2;
    std::optional<std::filesystem::path> data_dir;
    unsigned short port = 0;
    for (const auto& [name, value] : args->options) {
        if (name == "--data-dir") {
            data_dir = value;
        } else if (name == "--port") {
            auto p = parse_port(value.c_str());
            if (!p) return usage();
            port = *p;
        } else {
            // Outgoing TLS then trusts only this file: a test's own peer.
            net::set_test_ca_file(value);
        }
    }
    // A client that goes away mid-answer must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    app::ToolDataDir dir(data_dir);
    auto backend = app::start_backend(dir.path());
    auto token = serve::random_token();
    if (!token) app::fatal(token.error().display());
    auto server = serve::LoopbackServer::start(port, *token, serve::corvanta_routes(backend, *token));
    if (!server) app::fatal(server.error().display());
    std::printf("http://127.0.0.1:%u/?token=%s\n", (*server)->port(), token->c_str());
    std::fflush(stdout);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto quit = +[](gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return gboolean(G_SOURCE_REMOVE);
    };
    g_unix_signal_add(SIGINT, quit, loop);
    g_unix_signal_add(SIGTERM, quit, loop);
    g_main_loop_run(loop);
    server->reset();
    g_main_loop_unref(loop);
    return 0;
}
