// The server layer in-process, with handlers that misbehave.
#include "loopback_server.hpp"
#include "tools/tool_support.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

using namespace corvanta;
using namespace corvanta::serve;
using namespace corvanta::testing;

namespace {

// A LoopbackServer running its own main context on its own thread.
class ServerThread {
public:
    explicit ServerThread(RequestHandler handler) {
        // The thread holds a reference to this local promise, so the constructor has to wait for
        // started.get() before it returns.
        std::promise<unsigned short> port;
        auto started = port.get_future();
        thread_ = std::thread([this, &port, handler = std::move(handler)]() mutable {
            GMainContext* ctx = g_main_context_new();
            // GIO attaches its event sources to the thread-default context, so the context is
            // pushed before the server starts; otherwise its events would go to the global default
            // context, which no loop here runs.
            g_main_context_push_thread_default(ctx);
            // loop_ is set before the promise is fulfilled, and that hand-over lets the destructor
            // read it from the test's thread.
            loop_ = g_main_loop_new(ctx, FALSE);
            auto server = LoopbackServer::start(0, "7e57", std::move(handler));
            port.set_value(server ? (*server)->port() : 0);
            if (server) g_main_loop_run(loop_);
            server = {};
            g_main_context_pop_thread_default(ctx);
            g_main_loop_unref(loop_);
            g_main_context_unref(ctx);
        });
        port_ = started.get();
    }
    ~ServerThread() {
        g_main_loop_quit(loop_);
        thread_.join();
    }
    unsigned short port() const { return port_; }

private:
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    unsigned short port_ = 0;
};

TEST(LoopbackServer, AnExceptionInAHandlerIsAnsweredOnceAndTheServerGoesOn) {
    ServerThread server([](const HttpRequest& req, const Responder& respond) {
        if (req.path == "/throws") throw std::runtime_error("the ledger is on fire");
        // An int is not a std::exception, so there is no what() to pass on and the answer says
        // "unknown error".
        if (req.path == "/throws-int") throw 42;
        if (req.path == "/answers-then-throws") {
            // The client must see only this 200: the exception that follows finds the request
            // answered, so no 500 may be sent for it.
            respond.send(plain_response(200, "first"));
            throw std::runtime_error("after the answer");
        }
        respond.send(plain_response(200, "fine"));
        EXPECT_FALSE(respond.send(plain_response(200, "twice")));
    });
    ASSERT_NE(server.port(), 0);
    std::vector<std::string> headers{"Host: 127.0.0.1:" + std::to_string(server.port()), "X-Corvanta-Token: 7e57"};

    struct Case {
        const char* path;
        int status;
        const char* body;
    };
    // The cases share one server and run in order, so the two plain calls at the end show that it
    // outlived all three exceptions.
    for (auto [path, status, body] : {
             Case{"/throws", 500, "corvanta-serve could not answer the request: the ledger is on fire"},
             Case{"/answers-then-throws", 200, "first"},
             Case{"/throws-int", 500, "corvanta-serve could not answer the request: unknown error"},
             Case{"/other", 200, "fine"},
             Case{"/other", 200, "fine"},
         }) {
        SCOPED_TRACE(path);
        RawConnection c(server.port());
        c.send(http_request("GET", path, headers));
        HttpAnswer a = c.read_answer();
        EXPECT_EQ(a.status, status);
        EXPECT_EQ(a.body, body);
        // A stray second answer would follow the first before the close.
        EXPECT_TRUE(c.closed_silently_within(5s));
    }
}

TEST(LoopbackServer, AnAnswerFromAnotherThreadArrives) {
    ServerThread server([](const HttpRequest& req, const Responder& respond) {
        // The handler returns at once; the detached thread takes its own copies of the responder
        // and the body, because it answers after the call is over.
        std::thread([respond, body = std::string(req.body)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            respond.send(plain_response(200, "late " + body));
        }).detach();
    });
    RawConnection c(server.port());
    c.send(http_request("POST", "/x", {"Host: 127.0.0.1:" + std::to_string(server.port()), "X-Corvanta-Token: 7e57"},
                        "body"));
    HttpAnswer a = c.read_answer();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "late body");
}

}  // namespace
