#include "loopback_server.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <unordered_map>

namespace corvanta::serve {

namespace {

constexpr std::size_t kAcceptBurst = 32;  // then the loop lets closed connections go
constexpr guint kFirstBackoffMs = 10;
constexpr guint kLastBackoffMs = 1000;
constexpr guint kLingerMs = 2000;  // a refused client's unread bytes are drained this long
constexpr int kListenBacklog = 128;
constexpr guint kProbeMs = 250;  // how often a waiting connection is looked at for its request's start

// GLib calls back through C frames, which no exception may cross.
template <typename F>
bool guarded(const char* where, F&& f) noexcept {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvanta-serve: %s: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "corvanta-serve: %s: unknown exception\n", where);
    }
    return false;
}

std::string take_error(GError* err) {
    std::string m = err ? err->message : "unknown error";
    if (err) g_error_free(err);
    return m;
}

bool same_secret(std::string_view a, std::string_view b) {
    return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Repeated headers come joined with ", ", so a doubled Host or Origin
// matches nothing.
std::string_view header(SoupMessageHeaders* h, const char* name) {
    const char* v = soup_message_headers_get_list(h, name);
    return v ? std::string_view(v) : std::string_view();
}

std::string_view cookie_value(std::string_view cookies, std::string_view name) {
    while (!cookies.empty()) {
        size_t end = cookies.find_first_of(";,");
        std::string_view part = cookies.substr(0, end);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        if (part.size() > name.size() && part.starts_with(name) && part[name.size()] == '=')
            return part.substr(name.size() + 1);
        if (end == std::string_view::npos) break;
        cookies.remove_prefix(end + 1);
    }
    return {};
}

std::string_view query_token(GHashTable* query) {
    if (!query) return {};
    auto* v = static_cast<const char*>(g_hash_table_lookup(query, "token"));
    return v ? std::string_view(v) : std::string_view();
}

const std::pair<const char*, const char*> kCommonHeaders[] = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
};

// A refused request's answer, written straight to the socket since libsoup
// has let go of the connection.
std::string raw_answer(const HttpResponse& r) {
    std::string out = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n",
                                  r.status, soup_status_get_phrase(r.status), r.content_type, r.body.size());
    for (auto [k, v] : kCommonHeaders) out += fmt::format("{}: {}\r\n", k, v);
    out += "\r\n";
    out += r.body;
    return out;
}

void drop_source(GSource*& s) {
    if (!s) return;
    g_source_destroy(s);
    g_source_unref(s);
    s = nullptr;
}

GSource* start_timer(GMainContext* ctx, guint ms, GSourceFunc fn, gpointer data) {
    GSource* s = g_timeout_source_new(ms);
    g_source_set_callback(s, fn, data, nullptr);
    g_source_attach(s, ctx);
    return s;
}

}  // namespace

HttpResponse plain_response(unsigned status, std::string text) {
    return HttpResponse{status, "text/plain; charset=utf-8", std::move(text), {}};
}

Result<std::string> random_token() {
    unsigned char b[24];
    if (RAND_bytes(b, sizeof b) != 1) return fail(AppError::io("Cannot generate a session token").as_bare());
    static const char* hex = "0123456789abcdef";
    std::string t;
    for (unsigned char c : b) {
        t += hex[c >> 4];
        t += hex[c & 0xF];
    }
    return t;
}

namespace {

enum class ConnState { Waiting, Busy, Lingering, Closing };

struct Connection {
    LoopbackServer::Core* core;
    GSocketConnection* stream;  // libsoup's; cleared when it goes
    GSocketAddress* remote;     // ours; libsoup's messages hand back this very object
    ConnState state = ConnState::Waiting;
    std::uint64_t since = 0;    // when it began waiting or lingering, for eviction
    GSource* deadline = nullptr;
    GSource* first_byte = nullptr;  // watches for the request to begin
    GSource* probe = nullptr;       // looks for it too, in case libsoup took the bytes first
    GCancellable* linger = nullptr;

    ~Connection() {
        drop_source(deadline);
        drop_source(first_byte);
        drop_source(probe);
        if (linger) g_object_unref(linger);
        g_object_unref(remote);
    }
};

}  // namespace

struct LoopbackServer::Core : std::enable_shared_from_this<Core> {
    std::string token;
    RequestHandler handler;
    Limits limits;
    unsigned short port = 0;
    std::string host_ip, host_name;  // the two Host values served
    GMainContext* ctx = g_main_context_ref_thread_default();
    SoupServer* soup = nullptr;
    GSocket* listener = nullptr;
    GSource* accept_source = nullptr;
    GSource* backoff = nullptr;
    guint backoff_ms = 0;
    std::uint64_t ticks = 0;
    std::uint64_t next_id = 0;
    std::unordered_map<GSocketAddress*, std::unique_ptr<Connection>> connections;
    std::unordered_map<SoupServerMessage*, std::uint64_t> paused;  // a reference held on each

    ~Core();
};

namespace detail {

struct Pending {
    std::weak_ptr<LoopbackServer::Core> core;
    GMainContext* ctx;
    SoupServerMessage* msg;  // only touched on the server's thread, while in Core::paused
    std::uint64_t id;
    bool set_cookie;
    std::atomic<bool> answered{false};

    Pending(std::weak_ptr<LoopbackServer::Core> c, GMainContext* x, SoupServerMessage* m, std::uint64_t i, bool cookie)
        : core(std::move(c)), ctx(g_main_context_ref(x)), msg(m), id(i), set_cookie(cookie) {}
    ~Pending() { g_main_context_unref(ctx); }
};

}  // namespace detail

namespace {

using Core = LoopbackServer::Core;

Connection* find_connection(Core& c, SoupServerMessage* msg) {
    auto it = c.connections.find(soup_server_message_get_remote_address(msg));
    return it == c.connections.end() ? nullptr : it->second.get();
}

void disarm(Connection& conn) {
    drop_source(conn.deadline);
    drop_source(conn.first_byte);
    drop_source(conn.probe);
}

void close_connection(Connection& conn) {
    disarm(conn);
    conn.state = ConnState::Closing;
    if (conn.linger) g_cancellable_cancel(conn.linger);
    // libsoup reads the end of the stream and lets the connection go.
    if (conn.stream) g_socket_shutdown(g_socket_connection_get_socket(conn.stream), TRUE, TRUE, nullptr);
}

size_t open_connections(const Core& c) {
    size_t n = 0;
    for (const auto& [_, conn] : c.connections)
        if (conn->state != ConnState::Closing) ++n;
    return n;
}

// Makes room by closing the connection that has waited longest without a
// request in progress (for its headers, or lingering after a refusal).
bool evict_one(Core& c) {
    Connection* oldest = nullptr;
    for (auto& [_, conn] : c.connections)
        if ((conn->state == ConnState::Waiting || conn->state == ConnState::Lingering) &&
            (!oldest || conn->since < oldest->since))
            oldest = conn.get();
    if (!oldest) return false;
    close_connection(*oldest);
    return true;
}

gboolean on_deadline(gpointer data) {
    auto* conn = static_cast<Connection*>(data);
    guarded("header deadline", [&] { close_connection(*conn); });
    return G_SOURCE_REMOVE;
}

// The request has begun on a new connection: from here its headers have
// the shorter time. Watched at a higher priority than libsoup's own read,
// so the start is seen before libsoup takes the bytes in.
gboolean on_first_byte(GSocket*, GIOCondition, gpointer data) {
    auto* conn = static_cast<Connection*>(data);
    guarded("request begins", [&] {
        drop_source(conn->first_byte);
        drop_source(conn->probe);
        drop_source(conn->deadline);
        conn->deadline = start_timer(conn->core->ctx, static_cast<guint>(conn->core->limits.header_timeout.count()),
                                     on_deadline, conn);
    });
    return G_SOURCE_REMOVE;
}

// Whether the client has sent anything on the connection yet (the kernel's
// count; one request per connection, so any byte is this request's).
bool has_received(GSocketConnection* stream) {
    tcp_info info{};
    socklen_t len = sizeof info;
    int fd = g_socket_get_fd(g_socket_connection_get_socket(stream));
    return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
           len >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received &&
           info.tcpi_bytes_received > 0;
}

// libsoup reads what is already there as it starts a request, before the
// first-byte watch can see it: a request line sent with the connection
// was held for the idle time. So the byte count is looked at as well.
gboolean on_probe(gpointer data) {
    auto* conn = static_cast<Connection*>(data);
    bool begun = false;
    guarded("request begins", [&] { begun = conn->stream && has_received(conn->stream); });
    if (!begun) return G_SOURCE_CONTINUE;
    g_source_unref(conn->probe);  // the timer itself goes as this returns
    conn->probe = nullptr;
    on_first_byte(nullptr, G_IO_IN, conn);
    return G_SOURCE_REMOVE;
}

void await_headers(Core& c, Connection& conn) {
    disarm(conn);
    conn.state = ConnState::Waiting;
    conn.since = ++c.ticks;
    conn.deadline = start_timer(c.ctx, static_cast<guint>(c.limits.idle_timeout.count()), on_deadline, &conn);
    if (!conn.stream) return;
    conn.first_byte = g_socket_create_source(g_socket_connection_get_socket(conn.stream), G_IO_IN, nullptr);
    g_source_set_priority(conn.first_byte, G_PRIORITY_HIGH);
    g_source_set_callback(conn.first_byte, G_SOURCE_FUNC(on_first_byte), &conn, nullptr);
    g_source_attach(conn.first_byte, c.ctx);
    conn.probe = start_timer(c.ctx, kProbeMs, on_probe, &conn);
}

void on_stream_gone(gpointer data, GObject*) {
    auto* conn = static_cast<Connection*>(data);
    guarded("connection end", [&] {
        conn->stream = nullptr;
        conn->core->connections.erase(conn->remote);
    });
}

void adopt(Core& c, GSocket* s) {
    if (open_connections(c) >= c.limits.max_connections && !evict_one(c)) {
        g_socket_close(s, nullptr);  // every connection is busy with a request
        return;
    }
    GSocketAddress* local = g_socket_get_local_address(s, nullptr);
    GSocketAddress* remote = g_socket_get_remote_address(s, nullptr);
    if (!local || !remote) {
        if (local) g_object_unref(local);
        if (remote) g_object_unref(remote);
        g_socket_close(s, nullptr);
        return;
    }
    GSocketConnection* stream = g_socket_connection_factory_create_connection(s);
    auto* raw = new Connection{&c, stream, remote};
    c.connections.emplace(remote, std::unique_ptr<Connection>(raw));
    g_object_weak_ref(G_OBJECT(stream), on_stream_gone, raw);
    GError* err = nullptr;
    if (!soup_server_accept_iostream(c.soup, G_IO_STREAM(stream), local, remote, &err))
        std::fprintf(stderr, "corvanta-serve: cannot take a connection: %s\n", take_error(err).c_str());
    g_object_unref(local);
    g_object_unref(stream);  // libsoup holds it now; its end erases the record
}

void watch_listener(Core& c);

gboolean on_backoff_over(gpointer data) {
    auto* c = static_cast<Core*>(data);
    guarded("accept", [&] {
        drop_source(c->backoff);
        watch_listener(*c);
    });
    return G_SOURCE_REMOVE;
}

// The listener stays readable while accept fails, so watching it on would
// spin: wait, longer each time, and try again.
void back_off(Core& c) {
    drop_source(c.accept_source);
    c.backoff_ms = c.backoff_ms ? std::min(c.backoff_ms * 2, kLastBackoffMs) : kFirstBackoffMs;
    c.backoff = start_timer(c.ctx, c.backoff_ms, on_backoff_over, &c);
}

gboolean on_acceptable(GSocket*, GIOCondition, gpointer data) {
    auto* c = static_cast<Core*>(data);
    gboolean keep = G_SOURCE_CONTINUE;
    guarded("accept", [&] {
        for (size_t i = 0; i < kAcceptBurst; ++i) {
            GError* err = nullptr;
            GSocket* s = g_socket_accept(c->listener, nullptr, &err);
            if (!s) {
                if (g_error_matches(err, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
                    g_error_free(err);
                    return;
                }
                // Out of descriptors: the longest-waiting connection gives its own.
                if (g_error_matches(err, G_IO_ERROR, G_IO_ERROR_TOO_MANY_OPEN_FILES)) evict_one(*c);
                g_error_free(err);
                back_off(*c);
                keep = G_SOURCE_REMOVE;
                return;
            }
            c->backoff_ms = 0;
            adopt(*c, s);
            g_object_unref(s);
        }
    });
    return keep;
}

void watch_listener(Core& c) {
    c.accept_source = g_socket_create_source(c.listener, G_IO_IN, nullptr);
    g_source_set_callback(c.accept_source, G_SOURCE_FUNC(on_acceptable), &c, nullptr);
    g_source_attach(c.accept_source, c.ctx);
}

// --- refusing a request before its body -------------------------------------

struct Lingering {
    GMainContext* ctx;
    GIOStream* io;
    GSocket* socket;
    GCancellable* cancel;
    GSource* timer = nullptr;
    std::string answer;
    char sink[16 * 1024];
};

void end_lingering(Lingering* l) {
    drop_source(l->timer);
    g_io_stream_close(l->io, nullptr, nullptr);
    g_object_unref(l->io);  // the connection record goes with it
    g_object_unref(l->socket);
    g_object_unref(l->cancel);
    g_main_context_unref(l->ctx);
    delete l;
}

void drain(Lingering* l);

void on_drained(GObject* in, GAsyncResult* res, gpointer data) {
    auto* l = static_cast<Lingering*>(data);
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(in), res, nullptr);
    if (n > 0) drain(l);
    else end_lingering(l);
}

void drain(Lingering* l) {
    g_input_stream_read_async(g_io_stream_get_input_stream(l->io), l->sink, sizeof l->sink, G_PRIORITY_DEFAULT,
                              l->cancel, on_drained, l);
}

void on_refusal_written(GObject* out, GAsyncResult* res, gpointer data) {
    auto* l = static_cast<Lingering*>(data);
    if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(out), res, nullptr, nullptr)) {
        end_lingering(l);
        return;
    }
    // End our side, then read what the client still sends until it closes
    // (or the time is up): closing on unread bytes would reset the
    // connection and could lose the answer on the way.
    g_socket_shutdown(l->socket, FALSE, TRUE, nullptr);
    auto time_up = +[](gpointer d) {
        g_cancellable_cancel(static_cast<Lingering*>(d)->cancel);
        return gboolean(G_SOURCE_CONTINUE);
    };
    l->timer = start_timer(l->ctx, kLingerMs, time_up, l);
    drain(l);
}

void refuse(Core& c, SoupServerMessage* msg, Connection* conn, const HttpResponse& answer) {
    if (!conn || !conn->stream) {
        soup_server_message_set_status(msg, answer.status, nullptr);
        return;
    }
    GIOStream* io = soup_server_message_steal_connection(msg);
    if (!io) return;
    auto* l = new Lingering{g_main_context_ref(c.ctx),
                            io,
                            G_SOCKET(g_object_ref(g_socket_connection_get_socket(conn->stream))),
                            g_cancellable_new(),
                            nullptr,
                            raw_answer(answer),
                            {}};
    conn->state = ConnState::Lingering;
    conn->since = ++c.ticks;
    conn->linger = G_CANCELLABLE(g_object_ref(l->cancel));
    g_output_stream_write_all_async(g_io_stream_get_output_stream(io), l->answer.data(), l->answer.size(),
                                    G_PRIORITY_DEFAULT, l->cancel, on_refusal_written, l);
}

bool reads_only(std::string_view method) { return method == "GET" || method == "HEAD"; }

std::optional<HttpResponse> check_request(const Core& c, SoupServerMessage* msg, GHashTable* query) {
    SoupMessageHeaders* h = soup_server_message_get_request_headers(msg);
    std::string_view host = header(h, "Host");
    if (host != c.host_ip && host != c.host_name)
        return plain_response(403, "Forbidden: the request is addressed to another host");
    // libsoup takes an absolute-form target (http://other.host/...) as the
    // address over the Host header: the two must agree.
    GUri* uri = soup_server_message_get_uri(msg);
    const char* uri_host = uri ? g_uri_get_host(uri) : nullptr;
    const int uri_port = uri ? g_uri_get_port(uri) : -1;
    if (!uri_host || fmt::format("{}:{}", uri_host, uri_port < 0 ? 80 : uri_port) != host)
        return plain_response(400, "Bad request: the target names another host than the Host header");
    bool by_header = same_secret(header(h, std::string(kTokenHeader).c_str()), c.token);
    bool by_page = same_secret(query_token(query), c.token) ||
                   same_secret(cookie_value(header(h, "Cookie"), kTokenCookie), c.token);
    bool safe = reads_only(soup_server_message_get_method(msg));
    if (!by_header && !(safe && by_page))
        return plain_response(
            403, by_page ? fmt::format("Forbidden: a request that changes data must carry the {} header", kTokenHeader)
                         : "Forbidden");
    if (!safe) {
        const char* origin = soup_message_headers_get_list(h, "Origin");
        if (origin && std::string_view(origin) != fmt::format("http://{}", host))
            return plain_response(403, "Forbidden: the request comes from another origin");
    }
    SoupEncoding encoding = soup_message_headers_get_encoding(h);
    if (encoding != SOUP_ENCODING_NONE && encoding != SOUP_ENCODING_CONTENT_LENGTH)
        return plain_response(411, "Length required: send the body with a Content-Length");
    if (encoding == SOUP_ENCODING_CONTENT_LENGTH &&
        static_cast<std::uint64_t>(soup_message_headers_get_content_length(h)) > c.limits.max_body)
        return plain_response(413,
                              fmt::format("Request too large: a body may have at most {} MB", c.limits.max_body >> 20));
    return std::nullopt;
}

// --- the body of a request that passed ---------------------------------------

// The body is gathered into one buffer of its stated length as it comes,
// in place of libsoup's list of 8 KB pieces and the whole copy that joins
// them: a 35 MB upload is held once, and only until its handler returns.
constexpr const char* kBodyKey = "corvanta-body";

void on_got_chunk(SoupServerMessage* msg, GBytes* chunk, gpointer) {
    guarded("request body", [&] {
        auto* body = static_cast<std::string*>(g_object_get_data(G_OBJECT(msg), kBodyKey));
        gsize size = 0;
        const void* data = g_bytes_get_data(chunk, &size);
        if (body && data) body->append(static_cast<const char*>(data), size);
    });
}

void collect_body(SoupServerMessage* msg) {
    SoupMessageHeaders* h = soup_server_message_get_request_headers(msg);
    auto body = std::make_unique<std::string>();
    // The length was checked against the limit before this.
    if (soup_message_headers_get_encoding(h) == SOUP_ENCODING_CONTENT_LENGTH)
        body->reserve(static_cast<std::size_t>(soup_message_headers_get_content_length(h)));
    g_object_set_data_full(G_OBJECT(msg), kBodyKey, body.release(),
                           [](gpointer p) { delete static_cast<std::string*>(p); });
    soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
    g_signal_connect(msg, "got-chunk", G_CALLBACK(on_got_chunk), nullptr);
}

// Decides on the headers alone, so a refused request's body is never read.
void on_got_headers(SoupServerMessage* msg, gpointer data) {
    auto* c = static_cast<Core*>(data);
    Connection* conn = nullptr;
    std::optional<HttpResponse> refusal;
    bool ok = guarded("request headers", [&] {
        conn = find_connection(*c, msg);
        if (conn) {
            disarm(*conn);
            conn->state = ConnState::Busy;
        }
        // libsoup has found the request malformed; it would still read the body.
        if (guint status = soup_server_message_get_status(msg); status != SOUP_STATUS_NONE) {
            refusal = plain_response(status, soup_status_get_phrase(status));
            return;
        }
        const char* q = g_uri_get_query(soup_server_message_get_uri(msg));
        std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> query(q ? soup_form_decode(q) : nullptr,
                                                                         g_hash_table_unref);
        refusal = check_request(*c, msg, query.get());
    });
    if (!ok) refusal = plain_response(500, "The request could not be checked");
    if (!refusal && !guarded("request body", [&] { collect_body(msg); }))
        refusal = plain_response(500, "The request body could not be read");
    if (refusal) {
        guarded("refusal", [&] { refuse(*c, msg, conn, *refusal); });
        return;
    }
    if (conn)
        conn->deadline = start_timer(c->ctx, static_cast<guint>(c->limits.body_timeout.count()), on_deadline, conn);
}

void on_request_started(SoupServer*, SoupServerMessage* msg, gpointer data) {
    auto* c = static_cast<Core*>(data);
    guarded("request start", [&] {
        if (Connection* conn = find_connection(*c, msg)) await_headers(*c, *conn);
        g_signal_connect(msg, "got-headers", G_CALLBACK(on_got_headers), c);
    });
}

void release_paused(Core& c, SoupServerMessage* msg) {
    if (c.paused.erase(msg)) g_object_unref(msg);
}

void on_request_done(SoupServer*, SoupServerMessage* msg, gpointer data) {
    guarded("request end", [&] { release_paused(*static_cast<Core*>(data), msg); });
}

std::string internal_error_text(const char* what) {
    return fmt::format("corvanta-serve could not answer the request: {}", what);
}

void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
    auto* c = static_cast<Core*>(data);
    std::optional<Responder> respond;
    auto answer_failure = [&](const char* what) noexcept {
        guarded("request", [&] {
            if (respond) respond->send(plain_response(500, internal_error_text(what)));
        });
    };
    try {
        // The body is in: its deadline has passed its use.
        if (Connection* conn = find_connection(*c, msg)) disarm(*conn);
        std::uint64_t id = ++c->next_id;
        bool set_cookie = same_secret(query_token(query), c->token);
        respond.emplace(std::make_shared<detail::Pending>(c->weak_from_this(), c->ctx, msg, id, set_cookie));
        c->paused.emplace(msg, id);
        g_object_ref(msg);
        soup_server_message_pause(msg);

        auto* body = static_cast<std::string*>(g_object_get_data(G_OBJECT(msg), kBodyKey));
        HttpRequest req{soup_server_message_get_method(msg), path ? path : "/",
                        body ? std::string_view(*body) : std::string_view()};
        c->handler(req, *respond);
        // The handler has read it: it is not kept while the command runs.
        g_object_set_data(G_OBJECT(msg), kBodyKey, nullptr);
    } catch (const std::exception& e) {
        answer_failure(e.what());
    } catch (...) {
        answer_failure("unknown error");
    }
}

struct Delivery {
    std::shared_ptr<detail::Pending> pending;
    HttpResponse response;
};

// One request per connection: libsoup lets go of a kept connection whose
// client closes it between requests only when the process ends, so kept
// connections piled up against the cap until live ones were evicted (and
// their requests reset). The client is told, so it never sends a second
// request into the close.
void apply(SoupServerMessage* msg, HttpResponse& r, const Core& c, bool set_cookie) {
    SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
    for (auto [k, v] : kCommonHeaders) soup_message_headers_replace(h, k, v);
    soup_message_headers_replace(h, "Connection", "close");
    for (const auto& [k, v] : r.headers) soup_message_headers_append(h, k.c_str(), v.c_str());
    if (set_cookie)
        soup_message_headers_append(
            h, "Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", kTokenCookie, c.token).c_str());
    soup_server_message_set_status(msg, r.status, nullptr);
    // The answer's text is handed over, not copied (the whole bill list is
    // 19 MB), and freed once written.
    soup_message_headers_replace(h, "Content-Type", r.content_type.c_str());
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    soup_message_body_truncate(body);
    auto* text = new std::string(std::move(r.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, text);
    soup_message_body_append_bytes(body, bytes);
    g_bytes_unref(bytes);
}

gboolean deliver(gpointer data) {
    auto* d = static_cast<Delivery*>(data);
    guarded("answer", [&] {
        auto c = d->pending->core.lock();
        if (!c) return;
        SoupServerMessage* msg = d->pending->msg;
        auto it = c->paused.find(msg);
        if (it == c->paused.end() || it->second != d->pending->id) return;  // the client has gone
        c->paused.erase(it);
        if (!guarded("answer", [&] { apply(msg, d->response, *c, d->pending->set_cookie); })) {
            static const char text[] = "corvanta-serve could not write the answer";
            soup_server_message_set_status(msg, 500, nullptr);
            soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_STATIC, text,
                                             sizeof text - 1);
        }
        soup_server_message_unpause(msg);
        g_object_unref(msg);
    });
    return G_SOURCE_REMOVE;
}

Status listen_on(Core& c, unsigned short port) {
    GError* err = nullptr;
    c.listener = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &err);
    if (!c.listener) return fail(AppError::io("Cannot listen on 127.0.0.1: " + take_error(err)));
    g_socket_set_blocking(c.listener, FALSE);
    g_socket_set_listen_backlog(c.listener, kListenBacklog);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* addr = g_inet_socket_address_new(loopback, port);
    g_object_unref(loopback);
    bool ok = g_socket_bind(c.listener, addr, TRUE, &err) && g_socket_listen(c.listener, &err);
    g_object_unref(addr);
    if (!ok) return fail(AppError::io(fmt::format("Cannot listen on 127.0.0.1:{}: {}", port, take_error(err))));
    GSocketAddress* bound = g_socket_get_local_address(c.listener, &err);
    if (!bound) return fail(AppError::io("Cannot listen on 127.0.0.1: " + take_error(err)));
    c.port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    c.host_ip = fmt::format("127.0.0.1:{}", c.port);
    c.host_name = fmt::format("localhost:{}", c.port);
    return {};
}

}  // namespace

LoopbackServer::Core::~Core() {
    for (auto& [_, conn] : connections)
        if (conn->stream) g_object_weak_unref(G_OBJECT(conn->stream), on_stream_gone, conn.get());
    for (auto& [msg, _] : paused) g_object_unref(msg);
    paused.clear();
    drop_source(accept_source);
    drop_source(backoff);
    if (soup) {
        soup_server_disconnect(soup);
        g_object_unref(soup);
    }
    connections.clear();
    if (listener) {
        g_socket_close(listener, nullptr);
        g_object_unref(listener);
    }
    g_main_context_unref(ctx);
}

bool Responder::send(HttpResponse response) const {
    if (p_->answered.exchange(true)) return false;
    GSource* idle = g_idle_source_new();
    g_source_set_callback(idle, deliver, new Delivery{p_, std::move(response)},
                          [](gpointer d) { delete static_cast<Delivery*>(d); });
    g_source_attach(idle, p_->ctx);
    g_source_unref(idle);
    return true;
}

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(unsigned short port, std::string token,
                                                              RequestHandler handler, Limits limits) {
    auto c = std::make_shared<Core>();
    c->token = std::move(token);
    c->handler = std::move(handler);
    c->limits = limits;
    // Paths reach the handler as sent, so a command name is decoded once.
    c->soup = soup_server_new("raw-paths", TRUE, "server-header", "corvanta-serve", nullptr);
    TRY(listen_on(*c, port));
    g_signal_connect(c->soup, "request-started", G_CALLBACK(on_request_started), c.get());
    g_signal_connect(c->soup, "request-finished", G_CALLBACK(on_request_done), c.get());
    g_signal_connect(c->soup, "request-aborted", G_CALLBACK(on_request_done), c.get());
    soup_server_add_handler(c->soup, nullptr, on_request, c.get(), nullptr);
    watch_listener(*c);
    return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(c)));
}

LoopbackServer::~LoopbackServer() = default;

unsigned short LoopbackServer::port() const { return core_->port; }

}  // namespace corvanta::serve
