/*
 * Turns a checked request into an answer: a POST under the invoke prefix becomes a call to the
 * back end's dispatcher, a POST to the dialog path queues answers for later dialogs, and a GET or
 * HEAD is looked up among the embedded pages. One Routes object lies behind the handler, so the
 * requests share a single ServeWindow: answers queued by one request are taken by the commands of
 * later ones. A test must therefore queue its answers before it invokes the command that opens the
 * dialog.
 */
#include "serve_routes.hpp"

#include "app/startup.hpp"
#include "core/json_text.hpp"
#include "shell/assets.hpp"
#include "shell/permissions.hpp"

#include <fmt/format.h>

#include <deque>
#include <mutex>

namespace corvanta::serve {

namespace {

// Dialog answers queued by a test; without one, a dialog is cancelled.
class ServeWindow : public Window {
public:
    // Adds to the answers still waiting rather than replacing them. The lock is shared with
    // next(), so one thread may queue while another takes.
    void queue(json::Value answers) {
        std::lock_guard lock(m_);
        for (auto& a : answers) answers_.push_back(std::move(a));
    }
    Result<std::optional<std::string>> save_file(const std::string&, const std::optional<std::string>&,
                                                 const std::vector<DialogFilter>&) override {
        return as_path(next());
    }
    Result<std::optional<std::string>> pick_file(const std::string&, const std::vector<DialogFilter>&) override {
        return as_path(next());
    }
    Result<std::optional<std::vector<std::string>>> pick_files(const std::string&,
                                                               const std::vector<DialogFilter>&) override {
        json::Value a = next();
        // An answer of the wrong shape is used up all the same and counts as a cancel. In an
        // array, entries that aren't strings are dropped: ["/a", 1] picks just "/a", and [1]
        // cancels.
        if (!a.is_array()) return std::nullopt;
        std::vector<std::string> out;
        for (auto& p : a)
            if (p.is_string()) out.push_back(p.get<std::string>());
        if (out.empty()) return std::nullopt;
        return out;
    }
    Status print() override { return {}; }

private:
    // Takes answers in the order queued, one for each dialog whatever its kind; null, which the
    // callers read as a cancel, stands for an empty queue.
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

// The backend is held by reference, so it must outlive the handler made from this.
struct Routes {
    app::Backend& backend;
    std::string token;
    std::shared_ptr<ServeWindow> window = std::make_shared<ServeWindow>();
};

HttpResponse json_response(std::string text) { return HttpResponse{200, "application/json", std::move(text), {}}; }

void invoke(const Routes& r, std::string command, std::string_view body, const Responder& respond) {
    CallRequest call;
    call.command = std::move(command);
    call.args = app::payload_from_text(body);
    call.argument_bytes = body.size();
    call.window = r.window;
    call.states = r.backend.states;
    // The responder is captured by copy because the reply may come after this function, and the
    // reference it was given, are gone.
    call.reply = [respond](Reply reply) {
        respond.send(reply.ok ? json_response(std::move(reply.text)) : plain_response(400, std::move(reply.text)));
    };
    // Has to come before the plugin branch, which could answer only null or a refusal, not the
    // version.
    if (call.command == "plugin:app|version") {
        // Formatted, not joined with +: GCC 12 at -O3 takes `"\"" + string`
        // for an overlapping copy (-Werror=restrict).
        call.reply({true, fmt::format("\"{}\"", app::kVersion)});
        return;
    }
    if (shell::is_plugin_call(call.command)) {
        // No native facilities in a browser: allowed calls do nothing.
        call.reply(shell::plugin_allowed(call.command) ? Reply{true, "null"}
                                                       : Reply{false, shell::not_allowed_text(call.command)});
        return;
    }
    r.backend.dispatcher->dispatch(std::move(call));
}

void queue_dialog_answers(const Routes& r, std::string_view body, const Responder& respond) {
    // Our own parser, which refuses deep nesting before it can exhaust the stack.
    auto answers = json::parse_text(body);
    if (!answers || !answers->is_array()) {
        respond.send(plain_response(400, answers ? "Expected a JSON array of answers"
                                                 : "Expected a JSON array of answers: " + answers.error()));
        return;
    }
    // The whole array is checked before anything is queued, so a refused body leaves the queue as
    // it was.
    r.window->queue(std::move(*answers));
    respond.send(json_response("null"));
}

void serve_page(const Routes& r, const HttpRequest& req, const Responder& respond) {
    auto asset = shell::serve_asset(req.path);
    if (!asset) {
        respond.send(plain_response(404, asset.error().display()));
        return;
    }
    // Only a type of exactly "text/html" gets the token; scripts, styles and images go out
    // unchanged.
    if (asset->content_type == "text/html") asset->body = with_token_meta(std::move(asset->body), r.token);
    HttpResponse res{200, asset->content_type, std::move(asset->body), {}};
    if (asset->content_security_policy)
        res.headers.emplace_back("Content-Security-Policy", *asset->content_security_policy);
    respond.send(std::move(res));
}

// The path is matched as sent, still encoded, and only the command's name is decoded:
// "/__corvanta/invoke/plugin%3Aapp%7Cversion" invokes "plugin:app|version". The method is checked
// within each branch, so a GET to a command's path gets 405 and is never looked up as a page.
void route(const Routes& r, const HttpRequest& req, const Responder& respond) {
    std::string_view path = req.path;
    if (path.starts_with(kInvokePrefix) || path == kDialogAnswers) {
        if (req.method != "POST") {
            respond.send(plain_response(405, "Use POST"));
            return;
        }
        if (path == kDialogAnswers) queue_dialog_answers(r, req.body, respond);
        else invoke(r, shell::percent_decode(path.substr(kInvokePrefix.size())), req.body, respond);
        return;
    }
    if (req.method != "GET" && req.method != "HEAD") {
        respond.send(plain_response(405, "Method not allowed"));
        return;
    }
    serve_page(r, req, respond);
}

}  // namespace

// The character after "<head" is checked so that "<header>" isn't taken for the head. In
// "<html><head><title>" the tag starts at 6 and closes at 11, so the meta goes in at 12. Without a
// complete head tag it goes at the very start. The token is written unescaped and must hold no
// quotes or angle brackets.
std::string with_token_meta(std::string html, std::string_view token) {
    size_t at = 0;
    for (size_t head = html.find("<head"); head != std::string::npos; head = html.find("<head", head + 1)) {
        char next = head + 5 < html.size() ? html[head + 5] : '\0';
        if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') {
            size_t close = html.find('>', head);
            if (close != std::string::npos) at = close + 1;
            break;
        }
    }
    html.insert(at, fmt::format("<meta name=\"corvanta-token\" content=\"{}\">", token));
    return html;
}

RequestHandler corvanta_routes(app::Backend& backend, std::string token) {
    // Shared because a std::function may be copied: the copies then use the same window and its
    // queue.
    auto routes = std::make_shared<Routes>(Routes{backend, std::move(token)});
    return [routes](const HttpRequest& req, const Responder& respond) { route(*routes, req, respond); };
}

}  // namespace corvanta::serve
