// corvanta-serve as a child process, over raw loopback sockets: who may
// drive it, and that no client can take its memory, its connections or
// its accept loop.
#include "shell/assets.hpp"
#include "tools/tool_support.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace corvanta::testing;

namespace {

// Percent-encoded plugin:app|version, a command that answers 200 even without a body, which makes
// it a plain probe for the checks that come before a command.
constexpr std::string_view kVersionCall = "/__corvanta/invoke/plugin%3Aapp%7Cversion";
constexpr std::size_t kMaxConnections = 64;

// The tests of the suite share one server, started before the first and ended after the last, so
// what one leaves behind the next one finds. TearDown checks that the process still runs, which
// pins a crash on the test that caused it.
class ServeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new ServeProcess(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void TearDown() override { EXPECT_TRUE(server_->running()) << "corvanta-serve has ended"; }

    static ServeProcess& server() { return *server_; }
    static std::string host_line() { return "Host: " + server_->host(); }
    static std::string token_line() { return "X-Corvanta-Token: " + server_->token(); }
    static std::string origin_line() { return "Origin: " + server_->origin(); }

    static HttpAnswer ask(const std::string& request, bool to_head_request = false) {
        RawConnection c(server_->port());
        c.send(request);
        return c.read_answer(30s, to_head_request);
    }

private:
    static ServeProcess* server_;
};

ServeProcess* ServeTest::server_ = nullptr;

// Sends `bytes` from another thread until it is all out or the server
// stops taking them, so the test can read the answer meanwhile.
class Pump {
public:
    // The thread uses the caller's connection by reference, so the connection must be declared
    // before the pump and outlive it.
    Pump(RawConnection& c, std::size_t bytes, char fill)
        : thread_([&c, bytes, fill] {
              std::string chunk(1 << 20, fill);
              // The last chunk is cut to what remains: 2.5 MiB would go out as 1, 1 and 0.5 MiB. A
              // failed send ends the loop, as the server has stopped reading.
              for (std::size_t sent = 0; sent < bytes; sent += chunk.size())
                  if (!c.send(std::string_view(chunk).substr(0, std::min(chunk.size(), bytes - sent)))) break;
          }) {}
    ~Pump() { thread_.join(); }

private:
    std::thread thread_;
};

TEST_F(ServeTest, ThePageItServedDrivesIt) {
    if (!corvanta::shell::ui_embedded()) GTEST_SKIP() << "built without the UI";
    RawConnection c(server().port());
    c.send(http_request("GET", "/?token=" + server().token(), {host_line()}));
    HttpAnswer page = c.read_answer();
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.header("Content-Type"), "text/html");
    EXPECT_NE(page.body.find("<meta name=\"corvanta-token\" content=\"" + server().token() + "\">"), std::string::npos);
    EXPECT_EQ(page.header("Set-Cookie"), "corvanta_token=" + server().token() + "; Path=/; HttpOnly; SameSite=Strict");
    // One request per connection, said and done: a client that closes a
    // kept connection would leave it open on the server side for good.
    EXPECT_EQ(page.header("Connection"), "close");
    EXPECT_TRUE(c.closed_silently_within(5s));

    // What the page's invoke sends.
    HttpAnswer version = ask(http_request("POST", kVersionCall, {host_line(), origin_line(), token_line()}, "{}"));
    EXPECT_EQ(version.status, 200);
    EXPECT_EQ(version.body, "\"1.0.4\"");
    // An absent Origin is accepted here; a 400 with this text shows that the call passed the
    // checks and failed at the command lookup.
    HttpAnswer missing =
        ask(http_request("POST", "/__corvanta/invoke/no_such_command", {host_line(), token_line()}, "{}"));
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.body, "Command no_such_command not found");

    // The page reloaded at another route is authorised by its cookie.
    HttpAnswer route =
        ask(http_request("GET", "/ledger/accounts", {host_line(), "Cookie: corvanta_token=" + server().token()}));
    EXPECT_EQ(route.status, 200);
    EXPECT_EQ(route.header("Content-Type"), "text/html");

    std::string at_localhost = "localhost:" + std::to_string(server().port());
    HttpAnswer by_name = ask(
        http_request("POST", kVersionCall, {"Host: " + at_localhost, "Origin: http://" + at_localhost, token_line()}));
    EXPECT_EQ(by_name.status, 200) << by_name.body;
}

// The page's calls read their arguments as every transport does: a field
// or an argument given twice is refused, and nothing is made.
TEST_F(ServeTest, AFieldOrArgumentGivenTwiceIsRefused) {
    auto invoke = [](const std::string& command, const std::string& body) {
        return ask(
            http_request("POST", "/__corvanta/invoke/" + command, {host_line(), origin_line(), token_line()}, body));
    };
    // The bodies are raw text because a JSON object type would merge the repeated keys before
    // sending. The two names stand apart, so the check cannot rest on neighbouring fields.
    HttpAnswer twice = invoke("create_vehicle", R"({"vehicle": {"name": "A", "is_active": true, "name": "B"}})");
    EXPECT_EQ(twice.status, 400);
    EXPECT_EQ(twice.body, "invalid args `vehicle` for command `create_vehicle`: duplicate field `name`");
    HttpAnswer id = invoke("get_vehicle", R"({"id": 1, "id": 2})");
    EXPECT_EQ(id.status, 400);
    EXPECT_EQ(id.body, "invalid args `id` for command `get_vehicle`: duplicate field `id`");
    HttpAnswer none = invoke("get_vehicles", R"({"filter": {}, "filter": {}})");
    EXPECT_EQ(none.status, 400);
    EXPECT_EQ(none.body, "invalid args `filter` for command `get_vehicles`: duplicate field `filter`");
    // A repeated x inside the filter is let through, unlike the repeated arguments above. The
    // empty list also shows that the refused create_vehicle left no vehicle matching A.
    HttpAnswer list = invoke("get_vehicles", R"({"filter": {"search": "A", "x": 1, "x": 2}})");
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.body, "[]");
}

// Many answered requests leave nothing open behind them.
TEST_F(ServeTest, AnsweredConnectionsAreLetGo) {
    std::size_t before = open_files(server().pid());
    for (int i = 0; i < 200; ++i) {
        RawConnection c(server().port());
        c.send(http_request("POST", kVersionCall, {host_line(), token_line()}));
        ASSERT_EQ(c.read_answer().status, 200);
    }
    std::this_thread::sleep_for(500ms);
    EXPECT_LE(open_files(server().pid()), before + 8);
}

TEST_F(ServeTest, RefusesRequestsThatLackTheirChecks) {
    const std::string other_port = std::to_string(server().port() == 65535 ? 1 : server().port() + 1);
    const std::string forbidden = "Forbidden";
    const std::string needs_header = "Forbidden: a request that changes data must carry the X-Corvanta-Token header";
    const std::string other_origin = "Forbidden: the request comes from another origin";
    const std::string other_host = "Forbidden: the request is addressed to another host";
    struct Case {
        const char* what;
        std::string method, path;
        std::vector<std::string> headers;
        int status;
        std::string body;
    };
    const std::string cookie = "Cookie: corvanta_token=" + server().token();
    // Each refusal has its own text, so a case shows which check stopped it, not just that one
    // did. The token and Host lines are right except where the case is about them: the cookie
    // alone fails even with the correct Origin, and two identical, correct Host lines are still
    // refused. A request with no Host gets a 400 with an empty body instead of a 403.
    const std::vector<Case> cases = {
        {"no token", "POST", std::string(kVersionCall), {host_line()}, 403, forbidden},
        {"a wrong token", "POST", std::string(kVersionCall), {host_line(), "X-Corvanta-Token: 00"}, 403, forbidden},
        {"a page without the token", "GET", "/", {host_line()}, 403, forbidden},
        {"the cookie alone", "POST", std::string(kVersionCall), {host_line(), cookie, origin_line()}, 403, needs_header},
        {"the token in the query alone",
         "POST",
         std::string(kVersionCall) + "?token=" + server().token(),
         {host_line()},
         403,
         needs_header},
        {"dialog answers by cookie", "POST", "/__corvanta/dialog-answers", {host_line(), cookie}, 403, needs_header},
        {"a page on another port",
         "POST",
         std::string(kVersionCall),
         {host_line(), token_line(), "Origin: http://127.0.0.1:" + other_port},
         403,
         other_origin},
        {"an opaque origin",
         "POST",
         std::string(kVersionCall),
         {host_line(), token_line(), "Origin: null"},
         403,
         other_origin},
        {"another host name",
         "POST",
         std::string(kVersionCall),
         {"Host: corvanta.example:" + std::to_string(server().port()), token_line()},
         403,
         other_host},
        {"another port",
         "POST",
         std::string(kVersionCall),
         {"Host: 127.0.0.1:" + other_port, token_line()},
         403,
         other_host},
        {"a page by another host", "GET", "/?token=" + server().token(), {"Host: corvanta.example"}, 403, other_host},
        {"two hosts", "POST", std::string(kVersionCall), {host_line(), host_line(), token_line()}, 403, other_host},
        {"no host", "POST", std::string(kVersionCall), {token_line()}, 400, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpAnswer a = ask(http_request(c.method, c.path, c.headers, "{}"));
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.body, c.body);
    }
}

TEST_F(ServeTest, RefusesBodiesOverTheLimitOrWithoutALength) {
    // 67108865 is 64 * 1024 * 1024 + 1, one byte over. No body follows, so the refusal has to come
    // from the declared length alone.
    HttpAnswer too_large =
        ask(http_request("POST", "/__corvanta/invoke/x", {host_line(), token_line(), "Content-Length: 67108865"}));
    EXPECT_EQ(too_large.status, 413);
    EXPECT_EQ(too_large.body, "Request too large: a body may have at most 64 MB");

    HttpAnswer chunked =
        ask(http_request("POST", "/__corvanta/invoke/x", {host_line(), token_line(), "Transfer-Encoding: chunked"},
                         "2\r\n{}\r\n0\r\n\r\n"));
    EXPECT_EQ(chunked.status, 411);
    EXPECT_EQ(chunked.body, "Length required: send the body with a Content-Length");
}

TEST_F(ServeTest, ABodyOfTheFullLimitIsRead) {
    RawConnection c(server().port());
    // Exactly 67108864 bytes, one fewer than the refused length. The command does not exist, so
    // its 400 instead of a 413 shows that the size was accepted.
    constexpr std::size_t limit = std::size_t{64} << 20;
    c.send(http_request("POST", "/__corvanta/invoke/no_such_command",
                        {host_line(), token_line(), "Content-Length: " + std::to_string(limit)}));
    Pump pump(c, limit, 'x');
    HttpAnswer a = c.read_answer(120s);
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, "Command no_such_command not found");
}

TEST_F(ServeTest, HeadersOver64KbAreRefused) {
    if (!corvanta::shell::ui_embedded()) GTEST_SKIP() << "built without the UI";
    // The limit is 65,536 bytes: 60,000 of padding leaves room for the other headers, and 70,000
    // is over it by itself.
    HttpAnswer within =
        ask(http_request("GET", "/", {host_line(), token_line(), "X-Pad: " + std::string(60'000, 'a')}));
    EXPECT_EQ(within.status, 200);
    HttpAnswer over = ask(http_request("GET", "/", {host_line(), token_line(), "X-Pad: " + std::string(70'000, 'a')}));
    EXPECT_EQ(over.status, 0) << "answered " << over.status;
}

TEST_F(ServeTest, DialogAnswersRefuseDeepNesting) {
    // The parser stops at column 128, so 200,000 open brackets cost it no more stack than 128 do.
    // A parser that recursed through all of them could overflow its stack and end the process,
    // which TearDown would report.
    std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    HttpAnswer a = ask(http_request("POST", "/__corvanta/dialog-answers", {host_line(), token_line()}, deep));
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, "Expected a JSON array of answers: recursion limit exceeded at line 1 column 128");

    HttpAnswer not_array = ask(http_request("POST", "/__corvanta/dialog-answers", {host_line(), token_line()}, "{}"));
    EXPECT_EQ(not_array.status, 400);
    EXPECT_EQ(not_array.body, "Expected a JSON array of answers");
    HttpAnswer queued = ask(http_request("POST", "/__corvanta/dialog-answers", {host_line(), token_line()}, "[null]"));
    EXPECT_EQ(queued.status, 200);
}

// One connection stops in the middle of a header and the other sends nothing at all, so both
// waiting for a header to end and waiting for a first byte have to run out.
TEST_F(ServeTest, AHeaderThatDoesNotEndIsClosed) {
    RawConnection partial(server().port());
    partial.send("GET / HTTP/1.1\r\nHo");
    RawConnection silent(server().port());
    // The deadline is a few seconds; this allows for a loaded machine.
    EXPECT_TRUE(partial.closed_silently_within(30s));
    EXPECT_TRUE(silent.closed_silently_within(30s));
}

TEST_F(ServeTest, ABareRequestLineHasTheHeaderTime) {
    RawConnection bare(server().port());
    auto sent = std::chrono::steady_clock::now();
    // The request line is complete but the blank line that ends the headers is not sent, so the
    // connection counts as a begun request and not as an idle one.
    bare.send("GET / HTTP/1.1\r\n");
    EXPECT_TRUE(bare.closed_silently_within(30s));
    // Within the five-second header time, well short of the idle time.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 10s);
}

TEST_F(ServeTest, AnAbsoluteTargetMustNameTheHostItIsSentTo) {
    const std::string call(kVersionCall);
    struct Case {
        std::string target;
        int status;
    };
    // Each request carries the same correct Host line and token, so the target alone decides the
    // status; its port counts as well as its name.
    const std::vector<Case> cases{
        {"http://other.host" + call, 400},
        {"http://other.host:" + std::to_string(server().port()) + call, 400},
        {"http://127.0.0.1:1" + call, 400},
        {"http://localhost:" + std::to_string(server().port()) + call, 400},  // another name than its Host
        {"http://" + server().host() + call, 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(http_request("POST", c.target, {host_line(), token_line()})).status, c.status) << c.target;
}

// A browser opens sockets ahead of need: a request that begins on one
// after the header time is still answered, not reset.
TEST_F(ServeTest, AnOpenedConnectionOutlastsTheHeaderTime) {
    RawConnection fresh(server().port());
    // Seven seconds is past the five-second header time, so the request below gets an answer only
    // if that time starts with the first byte and not with the connection.
    std::this_thread::sleep_for(7s);
    fresh.send(http_request("POST", kVersionCall, {host_line(), token_line()}));
    EXPECT_EQ(fresh.read_answer(30s).status, 200);
}

TEST_F(ServeTest, ManyHalfOpenConnectionsDoNotStopANormalRequest) {
    std::vector<std::unique_ptr<RawConnection>> flood;
    // Odd connections send a request line and even ones stay silent, 500 of each, so both kinds of
    // waiting fill the table. The vector keeps the client ends open until the test ends.
    for (int i = 0; i < 1000; ++i) {
        flood.push_back(std::make_unique<RawConnection>(server().port()));
        if (i % 2) flood.back()->send("GET / HTTP/1.1\r\n");
    }
    // Answered before any of the waiting connections' deadlines could have
    // made room: a full table makes room by closing the longest waiting.
    RawConnection c(server().port());
    c.send(http_request("POST", kVersionCall, {host_line(), token_line()}));
    HttpAnswer a = c.read_answer(4s);
    EXPECT_EQ(a.status, 200);
    // The flood is still open on this side, so a server that held on to it would have around 1,000
    // descriptors; the bound is 64 + 32 = 96.
    EXPECT_LE(open_files(server().pid()), kMaxConnections + 32);
}

// Each of these starts its own server: they measure its memory peak or
// change its limits.

TEST(ServeAlone, ARequestWithoutTheTokenIsAnsweredBeforeItsBody) {
    ServeProcess server;
    // VmHWM does not fall, so a server that had already taken a large body would hide the growth
    // measured here.
    long peak_before = proc_status_kb(server.pid(), "VmHWM");
    constexpr std::size_t body = std::size_t{60} << 20;  // under the limit: only the missing token stops it
    RawConnection c(server.port());
    c.send(http_request("POST", "/__corvanta/invoke/create_journal_entry",
                        {"Host: " + server.host(), "Content-Length: " + std::to_string(body)}));
    HttpAnswer a;
    {
        Pump pump(c, body, '[');
        a = c.read_answer();
    }
    EXPECT_EQ(a.status, 403);
    EXPECT_EQ(a.body, "Forbidden");

    // A header that never ends, without a token, is no better.
    RawConnection h(server.port());
    h.send("GET / HTTP/1.1\r\nX-Pad: ");
    {
        // No answer is read: the pump ends when the server has closed the connection or all 200
        // MiB have gone out, and the memory check below judges either way.
        Pump pump(h, std::size_t{200} << 20, 'a');
    }

    // 16 MiB is well under both the 60 MiB body and the 200 MiB header, so buffering either would
    // show.
    long grown = proc_status_kb(server.pid(), "VmHWM") - peak_before;
    EXPECT_LT(grown, 16 * 1024) << "the peak grew by " << grown << " kB";
    EXPECT_TRUE(server.running());
}

// Bodies sent a byte a second, with the token: each is closed 30 s after
// its headers, and what they held is given back.
TEST(ServeAlone, SlowBodiesAreClosedAtTheirDeadlineAndTheirMemoryGoes) {
    ServeProcess server;
    long before = proc_status_kb(server.pid(), "VmRSS");
    // Sixty stays below the cap of 64 connections, so none of them is closed early to make room.
    constexpr int kSlow = 60;
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        slow.back()->send(http_request("POST", "/__corvanta/invoke/create_journal_entry",
                                       {"Host: " + server.host(), "X-Corvanta-Token: " + server.token(),
                                        "Content-Length: " + std::to_string(std::size_t{60} << 20)}));
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<bool> open(kSlow, true);
    // Each round sends one byte to each open connection and counts a failed send as closed. TCP
    // may take one send after the server has closed, so a close can be noticed a round late; the
    // 60 s stop keeps a server without a deadline from hanging the test.
    for (int open_count = kSlow; open_count > 0 && std::chrono::steady_clock::now() - started < 60s;) {
        std::this_thread::sleep_for(1s);
        for (int i = 0; i < kSlow; ++i)
            if (open[i] && !slow[i]->send("[")) {
                open[i] = false;
                --open_count;
            }
    }
    // took runs until the last close is noticed, so the limits of 25 s and 45 s leave room on both
    // sides of the 30 s deadline.
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, 45s) << "the slow bodies were not closed in time";
    EXPECT_GT(took, 25s) << "the slow bodies were closed before their deadline";
    slow.clear();
    std::this_thread::sleep_for(3s);
    long grown = proc_status_kb(server.pid(), "VmRSS") - before;
    EXPECT_LT(grown, 64 * 1024) << "the resident set grew by " << grown << " kB";
    EXPECT_TRUE(server.running());
}

TEST(ServeAlone, RunningOutOfDescriptorsIsWaitedOutNotSpunOn) {
    ServeProcess server;
    // Fewer descriptors than the connection cap, so accepting fails first.
    rlimit lim{};
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, nullptr, &lim), 0);
    // Only the soft limit is lowered, to eight descriptors above what the server has open now, so
    // that the flood of 100 cannot all be accepted at once.
    lim.rlim_cur = open_files(server.pid()) + 8;
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, &lim, nullptr), 0);

    std::vector<std::unique_ptr<RawConnection>> flood;
    flood.reserve(100);
    // The kernel completes connections in the listen queue before the server accepts them, so the
    // client can open more than the server has descriptors for.
    for (int i = 0; i < 100; ++i) flood.push_back(std::make_unique<RawConnection>(server.port()));
    RawConnection c(server.port());
    c.send(http_request("POST", kVersionCall, {"Host: " + server.host(), "X-Corvanta-Token: " + server.token()}));
    EXPECT_EQ(c.read_answer(30s).status, 200);

    // While a flood keeps the descriptors used up, the server waits
    // between tries; retrying at once would burn its core.
    for (int i = 0; i < 100; ++i) flood.push_back(std::make_unique<RawConnection>(server.port()));
    double before = cpu_seconds(server.pid());
    std::this_thread::sleep_for(2s);
    // 0.1 s of processor time over 2 s is a twentieth of one core; a loop that retried without
    // waiting would use close to the full 2 s.
    EXPECT_LT(cpu_seconds(server.pid()) - before, 0.1);
    EXPECT_TRUE(server.running());
}

}  // namespace
