#pragma once
// A small HTTP server on 127.0.0.1 through which a browser drives the real
// back end. Only the holder of this run's token is answered, and no client
// can take its memory, its connections or its accept loop: headers are read
// against a deadline and a 64 KB cap (libsoup's), a refused request is
// answered before its body is read, bodies have a stated limit and a
// deadline, connections
// are capped, and accept errors are waited out instead of spun on.
#include "core/dispatch.hpp"
#include "core/error.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanta::serve {

struct Limits {
    std::size_t max_body = kMaxCallBytes;
    std::size_t max_connections = 64;
    // For a new connection's request to begin. Longer than a browser keeps
    // a socket it opened ahead of need, so the browser lets that socket go
    // first: a close that crosses a request on its way resets the request.
    std::chrono::milliseconds idle_timeout{15000};
    // For the headers of a request, counted from its first byte.
    std::chrono::milliseconds header_timeout{5000};
    // For the body of a request, counted from the end of its headers,
    // whatever its size: a body dribbled in holds its connection no longer.
    std::chrono::milliseconds body_timeout{30000};
};

// The header a request that changes data carries the token in, and the
// cookie a page gets in answer to the address with the token.
inline constexpr std::string_view kTokenHeader = "X-Corvanta-Token";
inline constexpr std::string_view kTokenCookie = "corvanta_token";

struct HttpRequest {
    std::string method;
    std::string path;       // as sent, still percent-encoded
    std::string_view body;  // valid while the handler runs
};

struct HttpResponse {
    unsigned status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

HttpResponse plain_response(unsigned status, std::string text);

namespace detail {
struct Pending;
}

// Answers one request, from any thread. Only the first answer is sent; a
// later one returns false.
class Responder {
public:
    explicit Responder(std::shared_ptr<detail::Pending> p) : p_(std::move(p)) {}
    bool send(HttpResponse response) const;

private:
    std::shared_ptr<detail::Pending> p_;
};

// Runs on the server's thread for each request that passed the checks; it
// may answer later from another thread. An exception it throws is answered
// as an internal error and the server goes on.
using RequestHandler = std::function<void(const HttpRequest&, const Responder&)>;

// A fresh random token (48 hex digits).
Result<std::string> random_token();

class LoopbackServer {
public:
    struct Core;

    // Listens on 127.0.0.1:port (0 picks a free port) and serves from the
    // calling thread's default main context, which the caller then runs.
    static Result<std::unique_ptr<LoopbackServer>> start(unsigned short port, std::string token, RequestHandler handler,
                                                         Limits limits = {});
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    unsigned short port() const;

private:
    explicit LoopbackServer(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    std::shared_ptr<Core> core_;
};

}  // namespace corvanta::serve
