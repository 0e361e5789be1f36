#include "core/dispatch.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

namespace corvanta {

const char* const kNoWindowText = "The calling web view is not the web view of a window of its own";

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
    auto run = [entry, gate = gate_, req = std::move(req)]() mutable {
        if (gate) {
            if (auto refusal = gate(req)) {
                req.reply({false, std::move(*refusal)});
                return;
            }
        }
        entry->handler(req);
    };
    if (entry->mode == Mode::Sync) asio::post(pools_->serial, std::move(run));
    else asio::post(pools_->worker_pool(), std::move(run));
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
