#include "core/dispatch.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

namespace corvanta {

const char* const kNoWindowText = "The calling web view is not the web view of a window of its own";
const char* const kUnknownExceptionText = "an exception of unknown type";

namespace detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view inner) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, inner);
}

std::string state_missing(std::string_view key, std::string_view command) {
    return fmt::format(
        "state not managed for field `{}` on command `{}`. Register the state at start-up before this "
        "command can use it.",
        key, command);
}

const json::Value* find_arg(const CallRequest& req, std::string_view key, std::string& err) {
    if (std::holds_alternative<Bytes>(req.args)) {
        err = invalid_args(key, req.command,
                           fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                       req.command, key));
        return nullptr;
    }
    const auto& v = std::get<json::Value>(req.args);
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

}  // namespace detail

void CommandTable::add(CommandEntry e) {
    std::string name = e.name;
    entries_.insert_or_assign(std::move(name), std::move(e));
}

const CommandEntry* CommandTable::find(std::string_view name) const {
    auto it = entries_.find(std::string(name));
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [k, _] : entries_) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
}

struct Dispatcher::Pools {
    std::once_flag once;
    std::unique_ptr<asio::thread_pool> workers;  // created at first use
    asio::thread_pool serial{1};

    asio::thread_pool& worker_pool() {
        std::call_once(once, [this] {
            workers = std::make_unique<asio::thread_pool>(std::max(1u, std::thread::hardware_concurrency()));
        });
        return *workers;
    }
};

namespace {

// The one answer a call gets: later ones (a guard answering after the body
// already did) are dropped.
class OnceReply {
public:
    explicit OnceReply(ReplyFn inner) : inner_(std::move(inner)) {}
    // False when the call had been answered already.
    bool send(Reply r) {
        if (answered_.exchange(true)) return false;
        if (inner_) inner_(std::move(r));
        return true;
    }

private:
    ReplyFn inner_;
    std::atomic<bool> answered_{false};
};

void answer_internal_error(OnceReply& answer, std::string_view command, std::string_view what) {
    std::string text = internal_error_text(command, what);
    // When the page cannot be told, a trace is kept at least.
    try {
        if (!answer.send({false, text}))
            std::fprintf(stderr, "corvanta: %s (after the call was answered)\n", text.c_str());
    } catch (...) {
        std::fprintf(stderr, "corvanta: %s (the answer could not be sent)\n", text.c_str());
    }
}

// Runs a call so that nothing it throws leaves the executor's thread: the
// call is answered with an internal error instead, and the thread lives on.
template <typename F>
void run_guarded(OnceReply& answer, std::string_view command, F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        answer_internal_error(answer, command, e.what());
    } catch (...) {
        answer_internal_error(answer, command, kUnknownExceptionText);
    }
}

}  // namespace

std::string internal_error_text(std::string_view command, std::string_view what) {
    return fmt::format("Internal error in command {}: {}", command, what);
}

Dispatcher::Dispatcher(CommandTable table) : table_(std::move(table)), pools_(std::make_unique<Pools>()) {}

Dispatcher::~Dispatcher() {
    pools_->serial.join();
    if (pools_->workers) pools_->workers->join();
}

bool Dispatcher::dispatch(CallRequest req) {
    const CommandEntry* entry = table_.find(req.command);
    if (!entry) {
        if (req.reply) req.reply({false, fmt::format("Command {} not found", req.command)});
        return false;
    }
    auto answer = std::make_shared<OnceReply>(std::move(req.reply));
    run_guarded(*answer, entry->name, [&] {
        req.reply = [answer](Reply r) { answer->send(std::move(r)); };
        auto run = [entry, gate = gate_, answer, req = std::move(req)]() mutable noexcept {
            run_guarded(*answer, entry->name, [&] {
                if (gate) {
                    if (auto refusal = gate(req)) {
                        req.reply({false, std::move(*refusal)});
                        return;
                    }
                }
                entry->handler(req);
            });
        };
        if (entry->mode == Mode::Sync) asio::post(pools_->serial, std::move(run));
        else asio::post(pools_->worker_pool(), std::move(run));
    });
    return true;
}

Reply call_blocking(Dispatcher& d, std::string command, Payload args, std::shared_ptr<const States> states,
                    std::shared_ptr<Window> window) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    CallRequest req{std::move(command), std::move(args), std::move(window), std::move(states),
                    [promise](Reply r) { promise->set_value(std::move(r)); }};
    d.dispatch(std::move(req));
    return future.get();
}

}  // namespace corvanta
