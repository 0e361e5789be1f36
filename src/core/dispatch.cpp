#include "core/dispatch.hpp"

#include "core/executor.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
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
    return fmt::format("state not managed for field `{}` on command `{}`. Register the state at start-up before this "
                       "command can use it.",
                       key, command);
}

json::Value* find_arg(CallRequest& req, std::string_view key, std::string& err) {
    if (std::holds_alternative<Bytes>(req.args)) {
        err = invalid_args(key, req.command,
                           fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                       req.command, key));
        return nullptr;
    }
    auto& v = std::get<json::Value>(req.args);
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    if (it == v.end()) return nullptr;
    if (json::is_repeated_key(*it)) err = invalid_args(key, req.command, json::duplicate_field(key));
    return &*it;
}

}  // namespace detail

void CommandTable::add(CommandEntry e) {
    std::string name = e.name;
    entries_.insert_or_assign(std::move(name), std::move(e));
}

const CommandEntry* CommandTable::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [k, _] : entries_) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
}

// How long a thread that ran out of calls looks for the next before it
// sleeps: the calls of a page arrive close together.
constexpr std::chrono::microseconds kIdleSpin{50};

struct Dispatcher::Pools {
    std::once_flag once;
    std::unique_ptr<Executor> workers;  // created at first use
    Executor serial{1, kIdleSpin};

    Executor& worker_pool() {
        std::call_once(once, [this] {
            workers = std::make_unique<Executor>(std::max(1u, std::thread::hardware_concurrency()), kIdleSpin);
        });
        return *workers;
    }
};

namespace {

// A sleep on the handoff's state and its wake, straight on the kernel's
// futex: std::atomic's wait (libstdc++ 12) spins and yields before it
// sleeps, and its sleeper took 75 µs to wake on the shared machine
// against 13 µs for a plain futex.
void sleep_while(std::atomic<int>& state, int value) {
    syscall(SYS_futex, reinterpret_cast<int*>(&state), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}
void wake_one(std::atomic<int>& state) {
    syscall(SYS_futex, reinterpret_cast<int*>(&state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

// The first answer a call gives; later ones (a guard answering after the
// body already did) are dropped, with a trace of an internal error.
void keep_answer(std::optional<Reply>& answer, Reply r) {
    if (!answer) answer = std::move(r);
}

void answer_internal_error(std::optional<Reply>& answer, std::string_view command, std::string_view what) {
    std::string text = internal_error_text(command, what);
    // When the page cannot be told, a trace is kept at least.
    if (answer) std::fprintf(stderr, "corvanta: %s (after the call was answered)\n", text.c_str());
    else answer = Reply{false, std::move(text)};
}

// Runs a call so that nothing it throws leaves the executor's thread: the
// call is answered with an internal error instead, and the thread lives on.
template <typename F>
void run_guarded(std::optional<Reply>& answer, std::string_view command, F&& f) noexcept {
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

// The threads end before the gate and the release they call go. The
// serial thread ends first (it is declared after the pool): a call on it
// may still hand work to the pool.
Dispatcher::~Dispatcher() { pools_.reset(); }

void Dispatcher::set_release_after_large_calls(std::size_t threshold, std::function<void()> release) {
    large_call_bytes_ = threshold;
    release_ = std::move(release);
}

struct Dispatcher::Call {
    const CommandEntry* entry;
    CallRequest req;
};

bool Dispatcher::dispatch(CallRequest req) {
    const CommandEntry* entry = table_.find(req.command);
    if (!entry) {
        if (req.reply) req.reply({false, fmt::format("Command {} not found", req.command)});
        return false;
    }
    auto call = std::make_unique<Call>(Call{entry, std::move(req)});
    std::optional<Reply> refused;
    run_guarded(refused, entry->name, [&] {
        // Small enough for the task to hold without an allocation of its
        // own; the task owns the call once it is posted.
        auto task = [this, posted = call.get()]() noexcept { run(std::unique_ptr<Call>(posted)); };
        if (entry->mode == Mode::Sync) pools_->serial.post(std::move(task));
        else pools_->worker_pool().post(std::move(task));
        (void)call.release();
    });
    // The call never reached its thread.
    if (refused && call && call->req.reply) call->req.reply(std::move(*refused));
    return true;
}

// The answer is kept until the call is done with and freed, then sent: the
// caller, which may allocate again as soon as it has its answer, then finds
// no free of its memory still under way on this thread (glibc locks the
// arena for it, and a caller meeting that lock sleeps in the kernel).
void Dispatcher::run(std::unique_ptr<Call> call) noexcept {
    const CommandEntry& entry = *call->entry;
    ReplyFn deliver = std::move(call->req.reply);
    const std::size_t read = call->req.argument_bytes;
    std::optional<Reply> answer;
    run_guarded(answer, entry.name, [&] {
        call->req.reply = [&answer](Reply r) { keep_answer(answer, std::move(r)); };
        if (gate_) {
            if (auto refusal = gate_(call->req)) {
                call->req.reply({false, std::move(*refusal)});
                return;
            }
        }
        entry.handler(call->req);
    });
    std::function<void()> then = std::move(call->req.then);
    call.reset();
    if (!answer) answer = Reply{false, internal_error_text(entry.name, "the command gave no answer")};
    const bool large = release_ && std::max(read, answer->text.size()) >= large_call_bytes_;
    try {
        if (deliver) deliver(std::move(*answer));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvanta: the answer to %s could not be sent: %s\n", entry.name.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "corvanta: the answer to %s could not be sent\n", entry.name.c_str());
    }
    if (large) {
        try {
            release_();
        } catch (...) {
            std::fputs("corvanta: giving back freed memory failed\n", stderr);
        }
    }
    if (then) {
        std::optional<Reply> failed;
        run_guarded(failed, entry.name, [&] { then(); });
        if (failed)
            std::fprintf(stderr, "corvanta: the work after %s failed: %s\n", entry.name.c_str(), failed->text.c_str());
    }
}

bool ReplyHandoff::offer(Reply& r) {
    if (state_.load(std::memory_order_acquire) == kAbandoned) return false;
    reply_ = std::move(r);  // the waiter reads it only once it sees kDone
    std::atomic<int>* state = &state_;
    int seen = state->load(std::memory_order_relaxed);
    while (seen != kAbandoned)
        if (state->compare_exchange_weak(seen, kDone, std::memory_order_acq_rel)) {
            // The waiter may have gone already: the wake names the address
            // to the kernel and reads nothing of the handoff (a stale wake
            // is one more spurious wake, which every futex sleeper expects).
            if (seen == kSleeping) wake_one(*state);
            return true;
        }
    r = std::move(reply_);  // abandoned meanwhile
    return false;
}

std::optional<Reply> ReplyHandoff::wait(std::chrono::nanoseconds spin, bool block) {
    using Clock = std::chrono::steady_clock;
    // The waits of this thread of late tell whether this one spins.
    thread_local SpinAdvisor advisor;
    const auto start = Clock::now();
    Spun spun = spin_until([this] { return state_.load(std::memory_order_acquire) == kDone; }, advisor.budget(spin));
    if (spun != Spun::ready) {
        int seen = kWaiting;
        if (state_.compare_exchange_strong(seen, block ? kSleeping : kAbandoned, std::memory_order_acq_rel)) {
            if (!block) {
                // Not known how long the reply took: longer than the spin.
                advisor.waited(spin + std::chrono::nanoseconds(1), spun, spin);
                return std::nullopt;
            }
            while (state_.load(std::memory_order_acquire) != kDone) sleep_while(state_, kSleeping);
        }
    }
    advisor.waited(Clock::now() - start, spun, spin);
    return std::move(reply_);
}

Reply call_blocking(Dispatcher& d, std::string command, Payload args, std::shared_ptr<const States> states,
                    std::shared_ptr<Window> window, std::size_t argument_bytes) {
    // On this stack: a waiter that never gives up may go as soon as it has
    // the reply (the answering thread touches nothing after that). Held by
    // reference, the reply function allocates nothing either.
    ReplyHandoff handoff;
    CallRequest req{std::move(command),
                    std::move(args),
                    std::move(window),
                    std::move(states),
                    [&handoff](Reply r) { handoff.offer(r); },
                    argument_bytes};
    d.dispatch(std::move(req));
    return std::move(*handoff.wait(ReplyHandoff::kSpin, true));
}

}  // namespace corvanta
