#pragma once
// The command table and its dispatcher. Each entry names its mode, its
// parameters in order and its body; reading the parameters, their order
// and every error text live here once.
#include "core/error.hpp"
#include "core/json_read.hpp"
#include "core/states.hpp"
#include "core/window.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace corvanta {

enum class Mode { Sync, Async };

// The one answer of a call: JSON text on success, the error text otherwise.
struct Reply {
    bool ok;
    std::string text;
};
using ReplyFn = std::function<void(Reply)>;

// A body that is not JSON (the transports pass it on as raw bytes).
struct Bytes {
    std::vector<std::uint8_t> data;
};
using Payload = std::variant<json::Value, Bytes>;

// The most text a call may come in on a transport (a line of
// corvanta-call --batch, a body sent to corvanta-serve): room for a 10 MB
// file sent as a JSON array of byte values. Refused by its length, before
// any of it is parsed.
inline constexpr std::size_t kMaxCallBytes = std::size_t{64} << 20;

struct CallRequest {
    std::string command;
    Payload args = json::Value::object();
    std::shared_ptr<Window> window;  // null when the call came from no window
    std::shared_ptr<const States> states;
    ReplyFn reply;
    // The length of the text the arguments were read from, where the
    // transport knows it: with the reply's, it tells a large call.
    std::size_t argument_bytes = 0;
    // Work a body leaves to follow its answer, on the call's thread once the
    // answer is sent (a day's turn the answer did not wait for).
    std::function<void()> then;
};

// Hands one call's reply from the thread that answers it to the thread
// that waits for it. The waiter spins a little before it sleeps, so a
// reply that comes soon is taken without the wake of a sleeping thread.
// Once a waiter has its reply, the answering thread no longer touches the
// handoff. One that stopped waiting must keep it alive for the answer.
class ReplyHandoff {
public:
    // How long a waiter that never gives up spins before it sleeps: longer
    // than the wake of a sleeping command thread (10 to 60 µs on the
    // shared machine) and a small command together.
    static constexpr std::chrono::microseconds kSpin{100};

    ReplyHandoff() = default;
    ReplyHandoff(const ReplyHandoff&) = delete;
    ReplyHandoff& operator=(const ReplyHandoff&) = delete;

    // The answering side: false when the waiter stopped waiting, and the
    // reply is left in `r` to be delivered another way.
    bool offer(Reply& r);
    // The waiting side: spins up to `spin`; then sleeps until the reply
    // comes (`block`) or stops waiting and answers nothing.
    std::optional<Reply> wait(std::chrono::nanoseconds spin, bool block);

private:
    enum State : int { kWaiting, kSleeping, kDone, kAbandoned };
    std::atomic<int> state_{kWaiting};
    Reply reply_{false, {}};
};

// A result that is already JSON text (ids, hand-built replies).
struct RawJson {
    std::string text;
};

// Answers through req.reply before it returns.
using Handler = std::function<void(CallRequest&)>;

// One parameter as the table declares it: a shared state ("db"), a JSON key
// with its type ("id: integer", "notes: optional text"), or the calling
// window ("window"). Kept so the table can be checked against its
// declaration without calling anything.
struct ParamInfo {
    std::string text;
};

struct CommandEntry {
    std::string name;
    Mode mode;
    Handler handler;
    std::vector<ParamInfo> params;
};

// ---- parameters -----------------------------------------------------------
template <typename T>
struct StateParam {
    std::string_view key;
};
template <typename T>
struct ArgParam {
    std::string_view key;
};
template <typename T>
struct OptArgParam {
    std::string_view key;
};
struct WindowParam {};

template <typename T>
StateParam<T> state(std::string_view key) {
    return {key};
}
template <typename T>
ArgParam<T> arg(std::string_view key) {
    return {key};
}
template <typename T>
OptArgParam<T> opt_arg(std::string_view key) {
    return {key};
}
inline WindowParam calling_window() { return {}; }

extern const char* const kNoWindowText;
// What an exception that is not a std::exception is called in the answer.
extern const char* const kUnknownExceptionText;

// The answer to a call whose body (or anything else on its way) threw: the
// exception never leaves the dispatcher's threads.
std::string internal_error_text(std::string_view command, std::string_view what);

namespace detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view inner);
std::string state_missing(std::string_view key, std::string_view command);

template <typename T>
struct StateRef {
    std::shared_ptr<T> ptr;
};

// Finds the value under `key`; nullptr when absent or when the arguments
// are not an object. Sets `err` for a bytes payload and for a key the
// arguments gave twice.
json::Value* find_arg(CallRequest& req, std::string_view key, std::string& err);

template <typename T>
std::expected<StateRef<T>, std::string> take(const CallRequest& req, const StateParam<T>& p) {
    auto s = req.states ? req.states->get<T>() : nullptr;
    if (!s) return std::unexpected(state_missing(p.key, req.command));
    return StateRef<T>{std::move(s)};
}

// An argument is read once, so a text or a file's bytes is moved out of
// the request (json::read_taking), not copied.
template <typename T>
std::expected<T, std::string> take(CallRequest& req, const ArgParam<T>& p) {
    std::string err;
    json::Value* v = find_arg(req, p.key, err);
    if (!err.empty()) return std::unexpected(std::move(err));
    if (!v)
        return std::unexpected(
            invalid_args(p.key, req.command, fmt::format("command {} missing required key {}", req.command, p.key)));
    auto r = json::read_taking<T>(*v);
    if (!r) return std::unexpected(invalid_args(p.key, req.command, r.error()));
    return std::move(*r);
}

template <typename T>
std::expected<std::optional<T>, std::string> take(CallRequest& req, const OptArgParam<T>& p) {
    std::string err;
    json::Value* v = find_arg(req, p.key, err);
    if (!err.empty()) return std::unexpected(std::move(err));
    if (!v || v->is_null()) return std::optional<T>{};
    auto r = json::read_taking<T>(*v);
    if (!r) return std::unexpected(invalid_args(p.key, req.command, r.error()));
    return std::optional<T>{std::move(*r)};
}

inline std::expected<std::shared_ptr<Window>, std::string> take(const CallRequest& req, const WindowParam&) {
    if (!req.window) return std::unexpected(std::string(kNoWindowText));
    return req.window;
}

// The type of an argument as the command table names it.
template <typename T>
std::string type_label() {
    if constexpr (std::is_same_v<T, std::int64_t>) return "integer";
    else if constexpr (std::is_same_v<T, std::int32_t>) return "int32";
    else if constexpr (std::is_same_v<T, std::uint64_t>) return "size";
    else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Money>) return "number";
    else if constexpr (std::is_same_v<T, std::string>) return "text";
    else if constexpr (std::is_same_v<T, bool>) return "boolean";
    else if constexpr (std::is_same_v<T, json::Value>) return "map";
    else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) return "list of bytes";
    else if constexpr (json::Record<T>) return std::string(json::RecordTraits<T>::name);
    else if constexpr (json::StoredEnum<T>) return std::string(json::EnumTraits<T>::name);
    else if constexpr (json::is_vector<T>::value) return "list of " + type_label<typename T::value_type>();
    else return "unnamed type";
}

template <typename T>
ParamInfo describe(const StateParam<T>& p) {
    return {std::string(p.key)};
}
template <typename T>
ParamInfo describe(const ArgParam<T>& p) {
    return {fmt::format("{}: {}", p.key, type_label<T>())};
}
template <typename T>
ParamInfo describe(const OptArgParam<T>& p) {
    return {fmt::format("{}: optional {}", p.key, type_label<T>())};
}
inline ParamInfo describe(const WindowParam&) { return {"window"}; }

template <typename V>
decltype(auto) unwrap(V& v) {
    if constexpr (requires { v.ptr; }) return (*v.ptr);
    else return std::move(v);
}

template <typename R>
Reply to_reply(Result<R>&& r) {
    if (!r) return {false, r.error().display()};
    if constexpr (std::is_void_v<R>) return {true, "null"};
    else if constexpr (std::is_same_v<R, RawJson>) return {true, std::move(r->text)};
    else return {true, json::to_json_text(*r)};
}

}  // namespace detail

// Declares one command of the table.
// The arguments are freed once their values are read, before the body
// runs, and what the body used before the reply leaves: a large call's
// parsed arguments are not held beside its work, and the thread that
// waits for the reply does not allocate while this one still frees.
template <typename Body, typename... P>
CommandEntry command(std::string name, Mode mode, Body body, P... params) {
    Handler h = [body = std::move(body), params = std::make_tuple(params...)](CallRequest& req) {
        Reply out = [&] {
            using Values =
                std::tuple<std::optional<typename decltype(detail::take(req, std::declval<const P&>()))::value_type>...>;
            Values values;
            std::string err;
            bool ok = [&]<size_t... I>(std::index_sequence<I...>) {
                return ([&] {
                    auto r = detail::take(req, std::get<I>(params));
                    if (!r) {
                        err = std::move(r.error());
                        return false;
                    }
                    std::get<I>(values).emplace(std::move(*r));
                    return true;
                }() && ...);
            }(std::index_sequence_for<P...>{});
            req.args = Payload();
            if (!ok) return Reply{false, std::move(err)};
            return detail::to_reply(std::apply([&](auto&... v) { return body(detail::unwrap(*v)...); }, values));
        }();
        req.reply(std::move(out));
    };
    return {std::move(name), mode, std::move(h), {detail::describe(params)...}};
}

class CommandTable {
public:
    void add(CommandEntry e);
    const CommandEntry* find(std::string_view name) const;
    size_t size() const { return entries_.size(); }
    std::vector<std::string> names() const;

private:
    // Looked up by the call's name as it is, with no copy of it.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, CommandEntry, NameHash, std::equal_to<>> entries_;
};

// Runs commands: synchronous ones one at a time, in arrival order, on one
// serial thread; asynchronous ones on a pool with one thread per core. Every
// call is answered exactly once: an exception from its gate, argument
// reading, body or reply becomes the answer "Internal error in command
// {name}: {what}" and the thread goes on with the next call.
class Dispatcher {
public:
    explicit Dispatcher(CommandTable table);
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Answers a name outside the table with "Command {} not found" and
    // returns false; otherwise starts the command and returns true.
    bool dispatch(CallRequest req);
    const CommandTable& table() const { return table_; }

    // Lets a gate refuse calls before their handler runs (the application
    // password); it returns the refusal text, or nothing to let it pass.
    using Gate = std::function<std::optional<std::string>(const CallRequest&)>;
    void set_gate(Gate g) { gate_ = std::move(g); }

    // After a call that read or answered at least `threshold` bytes,
    // `release` runs on the call's thread, once the call is answered and
    // its arguments and working values are freed (the program gives freed
    // memory back through it).
    void set_release_after_large_calls(std::size_t threshold, std::function<void()> release);

private:
    struct Pools;
    struct Call;
    void run(std::unique_ptr<Call> call) noexcept;
    CommandTable table_;
    std::unique_ptr<Pools> pools_;
    Gate gate_;
    std::size_t large_call_bytes_ = 0;
    std::function<void()> release_;
};

// Dispatches one call and waits for its answer (tools and tests).
Reply call_blocking(Dispatcher& d, std::string command, Payload args, std::shared_ptr<const States> states,
                    std::shared_ptr<Window> window = nullptr, std::size_t argument_bytes = 0);

}  // namespace corvanta
