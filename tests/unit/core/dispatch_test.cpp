/*
 * Builds a small table of commands whose bodies count, echo, fail or throw, and checks what the
 * dispatcher answers and when. Fixture owns the managed states, the counter and the dispatcher; a
 * test either uses its blocking call helper or fills a CallRequest by hand and gathers the answer
 * in the reply callback. Such callbacks may run on the dispatcher's threads, so the tests count
 * with atomics and wait on a promise or a bounded poll before they compare. The last two tests
 * exercise ReplyHandoff alone, one side waiting and the other offering a Reply.
 */
#include "core/dispatch.hpp"
#include "core/json_args.hpp"
#include "models/dialog.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

using namespace corvanta;
using json::Value;

namespace {

// Managed state that counts body runs. It is atomic because Sync and Async bodies may raise it at
// the same time while a test reads it.
struct Counter {
    std::atomic<int> value{0};
};
// Left out of the managed states on purpose, so that a command asking for it is refused.
struct Unregistered {};
// Not derived from std::exception, so a handler for that type does not catch it and there is no
// what() text to show.
struct NotAnException {};

struct Fixture {
    std::shared_ptr<States> states = std::make_shared<States>();
    std::shared_ptr<Counter> counter = std::make_shared<Counter>();
    std::unique_ptr<Dispatcher> dispatcher;

    Fixture() {
        // Registered without a name: a body's Counter& is found by type, and the "db" in
        // state<Counter>("db") is only the parameter's name.
        states->manage(counter);
        CommandTable t;
        t.add(command(
            "get_vendor", Mode::Sync,
            [](Counter& c, std::int64_t id) -> Result<std::int64_t> {
                // Counted before the id is checked, so a refusal made by the body still counts as
                // a run, while a refused argument does not.
                ++c.value;
                if (id < 0) return fail(AppError::not_found(fmt::format("Vendor {} not found", id)));
                return id * 2;
            },
            state<Counter>("db"), arg<std::int64_t>("id")));
        t.add(command(
            "get_1099_report", Mode::Async,
            [](Counter& c, std::int32_t year, std::optional<double> threshold) -> Result<std::string> {
                ++c.value;
                // Shows a threshold that is absent or null as -1, so year 2025 without one gives
                // 2025:-1.
                return fmt::format("{}:{}", year, threshold ? *threshold : -1.0);
            },
            state<Counter>("db"), arg<std::int32_t>("year"), opt_arg<double>("threshold")));
        t.add(command(
            "prune_backups", Mode::Async, [](std::uint64_t) -> Result<void> { return {}; },
            arg<std::uint64_t>("keepCount")));
        // The state parameter stands before id, so a call with neither is refused for the state
        // first.
        t.add(command(
            "needs_missing_state", Mode::Async, [](Unregistered&, std::int64_t) -> Result<void> { return {}; },
            state<Unregistered>("session"), arg<std::int64_t>("id")));
        t.add(command(
            "filters", Mode::Async, [](const std::vector<DialogFilter>& f) -> Result<std::size_t> { return f.size(); },
            arg<std::vector<DialogFilter>>("filters")));
        // The bare error is shown without its kind's prefix: the answer is "Backup failed: disk
        // full", not "IO error: Backup failed: disk full".
        t.add(command("plain_failure", Mode::Async,
                      []() -> Result<void> { return fail(AppError::io("Backup failed: disk full").as_bare()); }));
        // Answers with the number of bytes read and counts the run, so a test can tell a refused
        // file from one that reached the body.
        t.add(command(
            "upload", Mode::Async,
            [](Counter& c, const std::vector<std::uint8_t>& bytes) -> Result<std::size_t> {
                ++c.value;
                return bytes.size();
            },
            state<Counter>("db"), arg<std::vector<std::uint8_t>>("fileData")));
        t.add(command(
            "echo_text", Mode::Sync, [](std::string text) -> Result<std::string> { return text; },
            arg<std::string>("text")));
        t.add(command(
            "print_view", Mode::Async, [](const std::shared_ptr<Window>&) -> Result<void> { return {}; },
            calling_window()));
        // Bodies that break the house rule and throw, in both modes.
        for (Mode mode : {Mode::Sync, Mode::Async}) {
            // Gives each mode its own command names, such as throws_std_sync and throws_std_async.
            const std::string suffix = mode == Mode::Sync ? "_sync" : "_async";
            t.add(command(
                "throws_std" + suffix, mode,
                [](std::int64_t) -> Result<void> { throw std::runtime_error("ledger file vanished"); },
                arg<std::int64_t>("id")));
            t.add(command("throws_other" + suffix, mode, []() -> Result<void> { throw NotAnException{}; }));
        }
        // The table is moved into the dispatcher, so each command has to be added before this
        // line.
        dispatcher = std::make_unique<Dispatcher>(std::move(t));
    }

    // Blocks until the command is answered. The text goes through plain Value::parse, which does
    // not mark repeated keys; a test about those must use json::parse_arguments instead.
    Reply call(const std::string& cmd, const std::string& args) {
        // The false turns parse exceptions off: malformed text comes back as a discarded value,
        // which the next line tests for.
        Payload p = Value::parse(args, nullptr, false);
        // Text that is not JSON is sent on as raw bytes, which is how "not json" reaches the
        // refusal that speaks of a bytes payload.
        if (std::get<Value>(p).is_discarded()) p = Bytes{{args.begin(), args.end()}};
        return call_blocking(*dispatcher, cmd, std::move(p), states);
    }
};

}  // namespace

TEST(Dispatch, AnswersWithTheTextsOfTheTable) {
    Fixture f;
    struct Case {
        const char* cmd;
        const char* args;
        bool ok;
        const char* text;
    };
    // Success texts are JSON, so a string result carries its quotes, while a refusal is plain
    // text. Names must match exactly, letter case and trailing space included, and unread keys
    // such as "extra" are ignored. Integers are strict: 5.0 is refused for an i64 and 3000000000
    // does not fit an i32, yet the whole number 600 is accepted for the f64 threshold.
    const Case cases[] = {
        {"get_vendor", R"({"id": 21})", true, "42"},
        {"get_vendor", R"({"id": 21, "extra": [1, 2]})", true, "42"},
        {"get_vendor", R"({"id": -3})", false, "Not found: Vendor -3 not found"},
        {"Get_vendor", R"({"id": 1})", false, "Command Get_vendor not found"},
        {"get_vendor ", R"({"id": 1})", false, "Command get_vendor  not found"},
        {"get_vendo", R"({"id": 1})", false, "Command get_vendo not found"},
        {"get_vendor", R"({})", false,
         "invalid args `id` for command `get_vendor`: command get_vendor missing required key id"},
        {"get_vendor", R"({"ID": 1})", false,
         "invalid args `id` for command `get_vendor`: command get_vendor missing required key id"},
        {"get_vendor", R"([1])", false,
         "invalid args `id` for command `get_vendor`: command get_vendor missing required key id"},
        {"get_vendor", R"({"id": null})", false,
         "invalid args `id` for command `get_vendor`: invalid type: null, expected i64"},
        {"get_vendor", R"({"id": 5.0})", false,
         "invalid args `id` for command `get_vendor`: invalid type: floating point `5.0`, expected i64"},
        {"get_vendor", "not json", false,
         "invalid args `id` for command `get_vendor`: command get_vendor expected a value for key id but the IPC "
         "call used a bytes payload"},
        {"get_1099_report", R"({"year": 2025, "threshold": null})", true, R"("2025:-1")"},
        {"get_1099_report", R"({"year": 2025, "threshold": 600})", true, R"("2025:600")"},
        {"get_1099_report", R"({"year": 3000000000})", false,
         "invalid args `year` for command `get_1099_report`: invalid value: integer `3000000000`, expected i32"},
        {"get_1099_report", R"({"year": 2025, "threshold": "x"})", false,
         "invalid args `threshold` for command `get_1099_report`: invalid type: string \"x\", expected f64"},
        {"prune_backups", R"({"keepCount": -1})", false,
         "invalid args `keepCount` for command `prune_backups`: invalid value: integer `-1`, expected usize"},
        {"prune_backups", R"({"keepCount": 3})", true, "null"},
        {"needs_missing_state", R"({})", false,
         "state not managed for field `session` on command `needs_missing_state`. Register the state at start-up "
         "before this command can use it."},
        {"filters", R"({"filters": [{"name": "PDF", "extensions": ["pdf"]}, ["CSV", ["csv"]]]})", true, "2"},
        {"filters", R"({"filters": [{"name": "PDF"}]})", false,
         "invalid args `filters` for command `filters`: missing field `extensions`"},
        {"filters", R"({"filters": "pdf"})", false,
         "invalid args `filters` for command `filters`: invalid type: string \"pdf\", expected a sequence"},
        {"plain_failure", R"({})", false, "Backup failed: disk full"},
        {"print_view", R"({"whatever": 1})", false, "The calling web view is not the web view of a window of its own"},
    };
    for (const auto& c : cases) {
        Reply r = f.call(c.cmd, c.args);
        // The command and its arguments are printed on failure, since the cases share these two
        // checks.
        EXPECT_EQ(r.ok, c.ok) << c.cmd << " " << c.args;
        EXPECT_EQ(r.text, c.text) << c.cmd << " " << c.args;
    }
}

// As every transport hands arguments over (json::parse_arguments): a
// field or an argument given twice is refused, whatever its values, and the
// body does not run; a repeated key that nothing reads changes nothing.
TEST(Dispatch, AnArgumentOrFieldGivenTwiceIsRefused) {
    Fixture f;
    struct Case {
        const char* cmd;
        const char* args;
        bool ok;  // a refusal, and the body must not run
        const char* text;
    };
    const Case cases[] = {
        {"get_vendor", R"({"id": 1, "id": 2})", false,
         "invalid args `id` for command `get_vendor`: duplicate field `id`"},
        {"get_vendor", R"({"id": 7, "id": 7})", false,
         "invalid args `id` for command `get_vendor`: duplicate field `id`"},
        {"get_vendor", R"({"id": 21, "note": 1, "note": 2})", true, "42"},
        {"get_1099_report", R"({"year": 2025, "threshold": 1, "threshold": null})", false,
         "invalid args `threshold` for command `get_1099_report`: duplicate field `threshold`"},
        {"upload", R"({"fileData": [1, 2], "fileData": [3]})", false,
         "invalid args `fileData` for command `upload`: duplicate field `fileData`"},
        {"upload", R"({"fileData": [1, 2, 3], "name": "a", "name": "b"})", true, "3"},
        {"filters", R"({"filters": [{"name": "PDF", "extensions": ["pdf"], "name": "CSV"}]})", false,
         "invalid args `filters` for command `filters`: duplicate field `name`"},
        {"filters", R"({"filters": [["CSV", ["csv"]], {"name": "PDF", "extensions": [], "extensions": []}]})", false,
         "invalid args `filters` for command `filters`: duplicate field `extensions`"},
        {"filters", R"({"filters": [{"name": "PDF", "extensions": ["pdf"], "x": 1, "x": {"y": 2}}]})", true, "1"},
    };
    for (const auto& c : cases) {
        // One fixture serves all the cases and accepted calls raise its counter, so a refusal is
        // measured against the value just before it.
        const int before = f.counter->value;
        // Goes past Fixture::call because only json::parse_arguments leaves the mark by which a
        // repeated key is recognised.
        Reply r = call_blocking(*f.dispatcher, c.cmd, json::parse_arguments(c.args), f.states);
        EXPECT_EQ(r.ok, c.ok) << c.cmd << " " << c.args;
        EXPECT_EQ(r.text, c.text) << c.cmd << " " << c.args;
        // Accepted calls are left out: get_vendor and upload raise the counter, filters does not.
        if (!c.ok) {
            EXPECT_EQ(f.counter->value, before) << c.cmd << " " << c.args;
        }
    }
}

TEST(Dispatch, BodyRunsOnlyWhenEveryParameterReads) {
    Fixture f;
    // The threshold is readable here, but one good argument is not enough to start the body.
    f.call("get_1099_report", R"({"threshold": 5})");  // year missing
    // A number inside a string is not converted, so "7" is refused as an id.
    f.call("get_vendor", R"({"id": "7"})");
    EXPECT_EQ(f.counter->value, 0);
    f.call("get_vendor", R"({"id": 7})");
    EXPECT_EQ(f.counter->value, 1);
}

TEST(Dispatch, UnknownNameIsNotHandled) {
    Fixture f;
    std::atomic<int> answers{0};
    CallRequest req;
    req.command = "get_vendors";
    req.states = f.states;
    // May capture locals by reference because the answer is expected before dispatch returns.
    req.reply = [&](const Reply& r) {
        EXPECT_EQ(r.text, "Command get_vendors not found");
        ++answers;
    };
    // False means no command took the call. The caller is still answered once, through reply, and
    // the count is compared without a wait because that answer must already have been given.
    EXPECT_FALSE(f.dispatcher->dispatch(std::move(req)));
    EXPECT_EQ(answers, 1);
}

// Four threads send 500 calls each, alternating between a Sync and an Async command, so both ways
// of running are loaded at once. Each answer is compared with the text computed for its own id,
// which would expose answers swapped between calls.
TEST(Dispatch, EveryCallIsAnsweredExactlyOnceUnderLoad) {
    Fixture f;
    constexpr int kCalls = 2000;
    std::atomic<int> answers{0}, wrong{0};
    std::vector<std::thread> callers;
    callers.reserve(4);
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < kCalls / 4; ++i) {
                // Ids do not overlap between threads, as i stays below 500. Thread 3 with i = 7
                // sends id 30007 and expects 60014; with i = 8 it sends year 30008 and expects
                // "30008:-1" in quotes.
                int id = t * 10000 + i;
                CallRequest req;
                req.command = (i % 2) ? "get_vendor" : "get_1099_report";
                req.args = (i % 2) ? Value{{"id", id}} : Value{{"year", id}};
                req.states = f.states;
                std::string expect = (i % 2) ? std::to_string(id * 2) : fmt::format("\"{}:-1\"", id);
                // The expected text is captured by copy, since the reply may run after this loop
                // pass has ended and its locals are gone.
                req.reply = [&, expect](const Reply& r) {
                    // A mismatch is counted before the answer is, so once answers reaches kCalls,
                    // wrong is complete too.
                    if (!r.ok || r.text != expect) ++wrong;
                    ++answers;
                };
                f.dispatcher->dispatch(std::move(req));
            }
        });
    for (auto& c : callers) c.join();
    // Joining the callers only proves that the calls were sent. This poll gives the remaining
    // answers about five seconds, so a lost one fails the test instead of hanging it.
    for (int i = 0; i < 500 && answers < kCalls; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(answers, kCalls);
    EXPECT_EQ(wrong, 0);
}

// Sends 200 Sync calls from one thread without waiting between them, and expects the replies in
// the order of sending. Async commands are not held to this.
TEST(Dispatch, SynchronousCommandsKeepArrivalOrder) {
    Fixture f;
    std::mutex m;
    std::vector<std::int64_t> seen;
    std::atomic<int> answers{0};
    for (int i = 0; i < 200; ++i) {
        CallRequest req;
        req.command = "get_vendor";
        req.args = Value{{"id", i}};
        req.states = f.states;
        req.reply = [&, i](const Reply&) {
            std::lock_guard lock(m);
            // Recorded before the count goes up, so when answers shows 200 the vector holds all
            // 200 entries and is no longer being written.
            seen.push_back(i);
            ++answers;
        };
        f.dispatcher->dispatch(std::move(req));
    }
    for (int i = 0; i < 500 && answers < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Stops the test on a short list, before the loop below indexes 200 entries.
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
}

TEST(Dispatch, AThrowingCallIsAnsweredAndTheThreadLivesOn) {
    Fixture f;
    for (const char* suffix : {"_sync", "_async"}) {
        SCOPED_TRACE(suffix);
        const std::string std_cmd = std::string("throws_std") + suffix;
        const std::string other_cmd = std::string("throws_other") + suffix;
        // Several in a row: a pool thread that died would leave later calls unanswered.
        for (int i = 0; i < 3; ++i) {
            Reply r = f.call(std_cmd, R"({"id": 1})");
            EXPECT_FALSE(r.ok);
            // The what() text of a standard exception is passed on after the command's name; other
            // thrown types get a fixed wording.
            EXPECT_EQ(r.text, "Internal error in command " + std_cmd + ": ledger file vanished");
            r = f.call(other_cmd, "{}");
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.text, "Internal error in command " + other_cmd + ": an exception of unknown type");
        }
        // Argument errors still come before the body.
        EXPECT_EQ(f.call(std_cmd, "{}").text,
                  fmt::format("invalid args `id` for command `{0}`: command {0} missing required key id", std_cmd));
        // One ordinary call in each mode shows that both kinds of thread still work after the
        // throws: id 4 gives 8.
        EXPECT_EQ(f.call("get_vendor", R"({"id": 4})").text, "8");
        EXPECT_EQ(f.call("get_1099_report", R"({"year": 2024})").text, R"("2024:-1")");
    }
}

// Work a call leaves after its answer runs once the answer is sent, on the
// call's thread; work that throws leaves the answer as sent and the process
// running (a throw out of an executor's thread would end it).
TEST(Dispatch, WorkLeftAfterTheAnswerRunsOnceTheAnswerIsSent) {
    std::atomic<bool> answered{false};
    std::atomic<int> after_answer{0};
    std::atomic<int> runs{0};
    CommandTable t;
    // The entry is built by hand instead of through command(), because the body needs the
    // CallRequest itself to set its then member.
    t.add(CommandEntry{"leaves_work",
                       Mode::Async,
                       [&](CallRequest& req) {
                           req.reply({true, "1"});
                           // Set after reply has been called, so the dispatcher has to look at
                           // then once the body has returned, not before it starts.
                           req.then = [&] {
                               // Comes before the raise of runs. The test thread resets answered
                               // as soon as it sees runs go up, so in the other order the first
                               // call's check could read the second call's false.
                               if (answered) ++after_answer;
                               // Only the first call's work throws. The second call then shows
                               // that work still runs after such a failure.
                               if (++runs == 1) throw std::runtime_error("the work failed");
                           };
                       },
                       {}});
    auto dispatcher = std::make_unique<Dispatcher>(std::move(t));
    auto states = std::make_shared<States>();
    for (int call = 1; call <= 2; ++call) {
        answered = false;
        CallRequest req;
        req.command = "leaves_work";
        req.states = states;
        req.reply = [&](const Reply& r) {
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.text, "1");
            answered = true;
        };
        dispatcher->dispatch(std::move(req));
        for (int i = 0; i < 500 && runs < call; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The counts are compared only once the dispatcher is gone, so work run a second time during
    // shutdown would show as runs above 2.
    dispatcher.reset();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(after_answer, 2);
}

TEST(Dispatch, AReplyThatThrowsIsNotAnsweredTwice) {
    Fixture f;
    // Covers a success and a throwing body in each mode: get_vendor and throws_std_sync are Sync,
    // the other two Async.
    for (const char* cmd : {"get_vendor", "get_1099_report", "throws_std_sync", "throws_other_async"}) {
        SCOPED_TRACE(cmd);
        std::atomic<int> answers{0};
        std::promise<void> done;
        CallRequest req;
        req.command = cmd;
        // Holds the keys of all four commands at once, which works because keys a command does not
        // read are ignored.
        req.args = Value{{"id", 1}, {"year", 2024}};
        req.states = f.states;
        req.reply = [&](const Reply&) {
            // Counted ahead of set_value, which itself throws when called twice, so a second
            // answer would still be seen in the count.
            ++answers;
            done.set_value();
            throw std::runtime_error("the page went away");
        };
        ASSERT_TRUE(f.dispatcher->dispatch(std::move(req)));
        done.get_future().wait();
        // The same thread takes the next call, which is answered as usual.
        EXPECT_EQ(f.call(cmd[0] == 'g' ? cmd : "get_vendor", R"({"id": 2, "year": 2025})").ok, true);
        EXPECT_EQ(answers, 1);
    }
}

TEST(Dispatch, ACallThatReadOrAnsweredMuchIsFollowedByARelease) {
    Fixture f;
    std::atomic<int> releases{0}, early{0};
    std::atomic<bool> answered{false};
    // Sets the limit to 1000 bytes and the callback to run after a call that reaches it.
    f.dispatcher->set_release_after_large_calls(1000, [&] {
        // Once the call is answered, never before.
        if (!answered) ++early;
        ++releases;
    });
    auto call = [&](const std::string& cmd, Value args, std::size_t argument_bytes) {
        answered = false;
        std::promise<void> done;
        CallRequest req;
        req.command = cmd;
        req.args = std::move(args);
        req.states = f.states;
        // The size is stated by the request and not measured from args, so a case can claim 5000
        // bytes with a tiny value.
        req.argument_bytes = argument_bytes;
        req.reply = [&](const Reply&) {
            answered = true;
            done.set_value();
        };
        f.dispatcher->dispatch(std::move(req));
        done.get_future().wait();
        // The calls and their releases run on the one serial thread: once
        // the next call is answered, the release of this one has run.
        f.call("get_vendor", R"({"id": 1})");
    };
    call("echo_text", Value{{"text", "short"}}, 20);
    EXPECT_EQ(releases, 0);
    // The stated argument size is 0, so the answer alone, 1000 letters and two quotes, brings the
    // release.
    call("echo_text", Value{{"text", std::string(1000, 'x')}}, 0);  // a large answer
    EXPECT_EQ(releases, 1);
    call("get_vendor", Value{{"id", 3}}, 5000);  // large arguments, a small answer
    EXPECT_EQ(releases, 2);
    // One byte under the limit. The refusal text adds about 30 bytes, and together they would pass
    // 1000, so this also shows that the two sizes are judged separately.
    call("get_vendor", Value{{"id", -1}}, 999);  // a refusal of small arguments
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(early, 0);
}

TEST(ReplyHandoff, AReplyReachesAWaiterThatSpinsOrSleeps) {
    using namespace std::chrono_literals;
    // The longer the delay, the further the waiter gets: it may find the reply at once, while
    // spinning, or after it has gone to sleep.
    for (auto delay : {0us, 20us, 5000us}) {
        SCOPED_TRACE(delay.count());
        auto handoff = std::make_unique<ReplyHandoff>();
        std::atomic<bool> offered{false};
        // Takes the plain pointer by value, because the unique_ptr is reset by the waiting thread
        // while this one may still be returning from offer.
        std::thread answering([&, h = handoff.get()] {
            std::this_thread::sleep_for(delay);
            Reply r{true, "42"};
            offered = h->offer(r);
        });
        std::optional<Reply> r = handoff->wait(ReplyHandoff::kSpin, true);
        // The waiter may let the handoff go at once: the answering thread
        // no longer touches it (the sanitizers would see it if it did).
        handoff.reset();
        // Must come before offered is read: wait can return before the answering thread has stored
        // the result of offer.
        answering.join();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->text, "42");
        EXPECT_TRUE(offered);
    }
}

TEST(ReplyHandoff, AWaiterThatStopsWaitingLeavesTheReplyToBeSentAnotherWay) {
    ReplyHandoff handoff;
    // Nothing has been offered. With false as the second argument, wait gives up after the
    // microsecond and returns empty; the test above passes true to go on waiting.
    EXPECT_FALSE(handoff.wait(std::chrono::microseconds(1), false));
    Reply r{false, "Vendor 3 not found"};
    // Once the waiter has given up, offer returns false and leaves the Reply as it was, so the
    // caller still holds the full text to send by another route.
    EXPECT_FALSE(handoff.offer(r));
    EXPECT_EQ(r.text, "Vendor 3 not found");
}
