// corvanta-serve [--data-dir DIR] [--port N]
//
// Serves the embedded UI and the real dispatcher on 127.0.0.1 only, behind
// a random per-run token, so a browser can drive the real back end. The
// first line on stdout is the address to open.
#include "app/command_line.hpp"
#include "app/startup.hpp"
#include "shell/assets.hpp"
#include "shell/permissions.hpp"

#include <asio.hpp>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>

using namespace corvanta;
using asio::ip::tcp;

namespace {

constexpr std::string_view kInvokePrefix = "/__corvanta/invoke/";
constexpr std::string_view kDialogAnswers = "/__corvanta/dialog-answers";
constexpr std::string_view kCookie = "corvanta_token";
constexpr size_t kMaxHeader = 64 * 1024;
constexpr size_t kMaxBody = 256 * 1024 * 1024;

std::string random_token() {
    unsigned char b[24];
    if (RAND_bytes(b, sizeof b) != 1) app::fatal("cannot generate a session token");
    static const char* hex = "0123456789abcdef";
    std::string t;
    for (unsigned char c : b) {
        t += hex[c >> 4];
        t += hex[c & 0xF];
    }
    return t;
}

bool same_secret(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Dialog answers queued by a test; without one, a dialog is cancelled.
class ServeWindow : public Window {
public:
    void queue(json::Value answers) {
        std::lock_guard lock(m_);
        for (auto& a : answers) answers_.push_back(a);
    }
    Result<std::optional<std::string>> save_file(const std::optional<std::string>&,
                                                 const std::vector<DialogFilter>&) override {
        return as_path(next());
    }
    Result<std::optional<std::string>> pick_file(const std::vector<DialogFilter>&) override {
        return as_path(next());
    }
    Result<std::optional<std::vector<std::string>>> pick_files(const std::vector<DialogFilter>&) override {
        json::Value a = next();
        if (!a.is_array()) return std::nullopt;
        std::vector<std::string> out;
        for (auto& p : a)
            if (p.is_string()) out.push_back(p.get<std::string>());
        if (out.empty()) return std::nullopt;
        return out;
    }
    Status print() override { return {}; }

private:
    json::Value next() {
        std::lock_guard lock(m_);
        if (answers_.empty()) return nullptr;
        json::Value a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    }
    static std::optional<std::string> as_path(const json::Value& a) {
        if (a.is_string()) return a.get<std::string>();
        return std::nullopt;
    }
    std::mutex m_;
    std::deque<json::Value> answers_;
};

struct Request {
    std::string method, target, path, query;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

struct Response {
    int status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

std::string query_param(std::string_view query, std::string_view name) {
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        std::string_view part = query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        if (part.starts_with(name) && part.size() > name.size() && part[name.size()] == '=')
            return shell::percent_decode(part.substr(name.size() + 1));
        if (amp == std::string_view::npos) break;
        pos = amp + 1;
    }
    return {};
}

std::string cookie_value(const std::string& cookies, std::string_view name) {
    size_t pos = 0;
    while (pos < cookies.size()) {
        size_t semi = cookies.find(';', pos);
        std::string part = cookies.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
        size_t s = part.find_first_not_of(' ');
        if (s != std::string::npos) part = part.substr(s);
        if (part.starts_with(name) && part.size() > name.size() && part[name.size()] == '=')
            return part.substr(name.size() + 1);
        if (semi == std::string::npos) break;
        pos = semi + 1;
    }
    return {};
}

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Payload Too Large";
        default: return "Error";
    }
}

class Server;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket s, Server& server) : socket_(std::move(s)), server_(server) {}
    void start() { read_request(); }

private:
    void read_request();
    void read_body(Request req, size_t length);
    void handle(Request req);
    void send(Response res, bool keep_alive);

    tcp::socket socket_;
    Server& server_;
    asio::streambuf buf_{kMaxHeader + kMaxBody};
};

class Server {
public:
    Server(asio::io_context& io, unsigned short port, app::Backend& backend)
        : io_(io), acceptor_(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)),
          backend_(backend), token_(random_token()), window_(std::make_shared<ServeWindow>()) {}

    unsigned short port() const { return acceptor_.local_endpoint().port(); }
    const std::string& token() const { return token_; }
    asio::io_context& io() { return io_; }
    app::Backend& backend() { return backend_; }
    const std::shared_ptr<ServeWindow>& window() const { return window_; }

    void accept() {
        acceptor_.async_accept([this](std::error_code ec, tcp::socket s) {
            if (!ec) std::make_shared<Session>(std::move(s), *this)->start();
            accept();
        });
    }

private:
    asio::io_context& io_;
    tcp::acceptor acceptor_;
    app::Backend& backend_;
    std::string token_;
    std::shared_ptr<ServeWindow> window_;
};

void Session::read_request() {
    auto self = shared_from_this();
    asio::async_read_until(socket_, buf_, "\r\n\r\n", [self](std::error_code ec, size_t header_len) {
        if (ec) return;
        std::string head(asio::buffers_begin(self->buf_.data()),
                         asio::buffers_begin(self->buf_.data()) + static_cast<std::ptrdiff_t>(header_len));
        self->buf_.consume(header_len);
        Request req;
        std::istringstream in(head);
        std::string line;
        std::getline(in, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream rl(line);
        std::string version;
        rl >> req.method >> req.target >> version;
        if (req.method.empty() || req.target.empty() || req.target.front() != '/') {
            self->send({400, "text/plain; charset=utf-8", {}, "Bad request"}, false);
            return;
        }
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) break;
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            req.headers[lower(line.substr(0, colon))] = value;
        }
        auto q = req.target.find('?');
        req.path = req.target.substr(0, q);
        if (q != std::string::npos) req.query = req.target.substr(q + 1);
        size_t length = 0;
        if (auto it = req.headers.find("content-length"); it != req.headers.end()) {
            try {
                length = std::stoull(it->second);
            } catch (...) {
                self->send({400, "text/plain; charset=utf-8", {}, "Bad request"}, false);
                return;
            }
        }
        if (length > kMaxBody) {
            self->send({413, "text/plain; charset=utf-8", {}, "Request too large"}, false);
            return;
        }
        self->read_body(std::move(req), length);
    });
}

void Session::read_body(Request req, size_t length) {
    auto self = shared_from_this();
    size_t have = buf_.size();
    if (have >= length) {
        req.body.assign(asio::buffers_begin(buf_.data()),
                        asio::buffers_begin(buf_.data()) + static_cast<std::ptrdiff_t>(length));
        buf_.consume(length);
        handle(std::move(req));
        return;
    }
    asio::async_read(socket_, buf_, asio::transfer_exactly(length - have),
                     [self, req = std::move(req), length](std::error_code ec, size_t) mutable {
                         if (ec) return;
                         self->read_body(std::move(req), length);
                     });
}

void Session::handle(Request req) {
    bool keep_alive = lower(req.headers["connection"]) != "close";
    // Only this run's token opens the door: in the query of the first page,
    // then in the cookie set in answer to it, or in a header.
    std::string from_query = query_param(req.query, "token");
    bool authorised = same_secret(from_query, server_.token()) ||
                      same_secret(cookie_value(req.headers["cookie"], kCookie), server_.token()) ||
                      same_secret(req.headers["x-corvanta-token"], server_.token());
    if (!authorised) {
        send({403, "text/plain; charset=utf-8", {}, "Forbidden"}, keep_alive);
        return;
    }
    std::vector<std::pair<std::string, std::string>> extra;
    if (!from_query.empty())
        extra.emplace_back("Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", kCookie, server_.token()));

    if (req.path.starts_with(kInvokePrefix)) {
        if (req.method != "POST") {
            send({405, "text/plain; charset=utf-8", extra, "Use POST"}, keep_alive);
            return;
        }
        std::string command = shell::percent_decode(std::string_view(req.path).substr(kInvokePrefix.size()));
        auto self = shared_from_this();
        auto& io = server_.io();
        CallRequest call;
        call.command = command;
        call.args = app::payload_from_text(req.body);
        call.window = server_.window();
        call.states = server_.backend().states;
        call.reply = [self, &io, keep_alive, extra](Reply r) {
            asio::post(io, [self, keep_alive, extra, r = std::move(r)]() mutable {
                Response res{r.ok ? 200 : 400, r.ok ? "application/json" : "text/plain; charset=utf-8", extra,
                             std::move(r.text)};
                self->send(std::move(res), keep_alive);
            });
        };
        if (command == "plugin:app|version") {
            call.reply({true, "\"" + std::string(app::kVersion) + "\""});
            return;
        }
        if (shell::is_plugin_call(command)) {
            // No native facilities in a browser: allowed calls do nothing.
            call.reply(shell::plugin_allowed(command) ? Reply{true, "null"}
                                                      : Reply{false, shell::not_allowed_text(command)});
            return;
        }
        server_.backend().dispatcher->dispatch(std::move(call));
        return;
    }
    if (req.path == kDialogAnswers && req.method == "POST") {
        auto v = json::Value::parse(req.body, nullptr, false);
        if (!v.is_array()) {
            send({400, "text/plain; charset=utf-8", extra, "Expected a JSON array of answers"}, keep_alive);
            return;
        }
        server_.window()->queue(std::move(v));
        send({200, "application/json", extra, "null"}, keep_alive);
        return;
    }
    if (req.method != "GET" && req.method != "HEAD") {
        send({405, "text/plain; charset=utf-8", extra, "Method not allowed"}, keep_alive);
        return;
    }
    auto asset = shell::serve_asset(req.target);
    if (!asset) {
        send({404, "text/plain; charset=utf-8", extra, asset.error().display()}, keep_alive);
        return;
    }
    Response res{200, asset->content_type, extra, req.method == "HEAD" ? std::string() : std::move(asset->body)};
    res.headers.emplace_back("Access-Control-Allow-Origin", fmt::format("http://127.0.0.1:{}", server_.port()));
    if (asset->content_security_policy) res.headers.emplace_back("Content-Security-Policy", *asset->content_security_policy);
    res.headers.emplace_back("Cache-Control", "no-store");
    send(std::move(res), keep_alive);
}

void Session::send(Response res, bool keep_alive) {
    auto out = std::make_shared<std::string>();
    *out = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: {}\r\n", res.status,
                       reason(res.status), res.content_type, res.body.size(), keep_alive ? "keep-alive" : "close");
    for (auto& [k, v] : res.headers) *out += k + ": " + v + "\r\n";
    *out += "\r\n";
    *out += res.body;
    auto self = shared_from_this();
    asio::async_write(socket_, asio::buffer(*out), [self, out, keep_alive](std::error_code ec, size_t) {
        if (ec) return;
        if (keep_alive) self->read_request();
        else {
            std::error_code ignore;
            self->socket_.shutdown(tcp::socket::shutdown_both, ignore);
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> data_dir;
    unsigned short port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--data-dir" && i + 1 < argc) data_dir = argv[++i];
        else if (a == "--port" && i + 1 < argc) port = static_cast<unsigned short>(std::stoi(argv[++i]));
        else {
            std::fputs("usage: corvanta-serve [--data-dir DIR] [--port N]\n", stderr);
            return 2;
        }
    }
    app::ToolDataDir dir(data_dir);
    auto backend = app::start_backend(dir.path());
    asio::io_context io;
    Server server(io, port, backend);
    server.accept();
    std::printf("http://127.0.0.1:%u/?token=%s\n", server.port(), server.token().c_str());
    std::fflush(stdout);
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](std::error_code, int) { io.stop(); });
    io.run();
    return 0;
}
