#pragma once
// A company file with the real command table behind the application lock,
// its four shared states, and a child-process runner for the peer programs
// (python3, sqlite3) the protection tests check our files with.
#include "app/startup.hpp"
#include "commands/registry.hpp"
#include "core/json_args.hpp"
#include "services/company/company_file.hpp"
#include "support/company_template.hpp"
#include "unit/db_test_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace corvanta::test {

struct ChildOutput {
    int exit_code = -1;
    std::string out;  // standard output and standard error together
};

// Runs `args[0]` found on PATH with the argument vector, `input` on its
// standard input; a program that cannot start throws (the test fails).
inline ChildOutput run_program(std::vector<std::string> args, const std::string& input = "") {
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 2);
    posix_spawn_file_actions_addclose(&fa, in_pipe[1]);
    posix_spawn_file_actions_addclose(&fa, out_pipe[0]);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in_pipe[0]);
    close(out_pipe[1]);
    if (rc != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        throw std::runtime_error("cannot start " + args[0] + " (scripts/install-deps.sh installs it)");
    }
    std::size_t sent = 0;
    while (sent < input.size()) {
        ssize_t n = write(in_pipe[1], input.data() + sent, input.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    close(in_pipe[1]);
    ChildOutput r;
    char buf[4096];
    for (ssize_t n; (n = read(out_pipe[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
    close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Debian's own python3: its packages (argon2, cryptography) install their
// modules for it, not for another python on PATH.
inline ChildOutput run_python(const std::string& script, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"/usr/bin/python3", "-c", script});
    return run_program(std::move(args));
}

// The data folder as start-up makes it: "accounting.db" and the states;
// `restart` drops the states (the password entered, the session key) and
// opens the file again, as a new run of the program would.
class ProtectedBooks : public ::testing::Test {
protected:
    // A copy of a new data folder's company file, started on as the program starts.
    void SetUp() override {
        copy_company_template(CompanyTemplate::started, dir.path() / "accounting.db");
        start();
    }
    void TearDown() override { stop(); }

    void start() {
        auto s = app::setup_app(dir.path());
        ASSERT_TRUE(s) << s.error().message;
        states = *s;
        db = states->get<db::Database>();
        dispatcher = std::make_unique<Dispatcher>(commands::build_command_table());
        commands::install_lock_gate(*dispatcher);
    }
    void stop() {
        dispatcher.reset();
        db.reset();
        states.reset();
    }
    void restart() {
        stop();
        start();
    }

    Reply call(const std::string& command, const std::string& args = "{}") {
        return call_blocking(*dispatcher, command, json::parse_arguments(args), states);
    }
    json::Value call_ok(const std::string& command, const std::string& args = "{}") {
        Reply r = call(command, args);
        EXPECT_TRUE(r.ok) << command << ": " << r.text;
        return r.ok ? json::Value::parse(r.text) : json::Value();
    }
    std::string call_error(const std::string& command, const std::string& args = "{}") {
        Reply r = call(command, args);
        EXPECT_FALSE(r.ok) << command << " answered " << r.text;
        return r.ok ? std::string() : r.text;
    }
    TextRows rows(std::string_view sql) {
        auto g = db->lock();
        return text_rows(g.connection(), sql);
    }
    std::string value(std::string_view sql) {
        auto r = rows(sql);
        return r.empty() || r[0].empty() ? "(no row)" : r[0][0];
    }
    void exec(std::string_view sql) {
        auto g = db->lock();
        auto s = g->execute_batch(sql);
        ASSERT_TRUE(s) << s.error().message;
    }

    TempDir dir;
    std::shared_ptr<States> states;
    std::shared_ptr<db::Database> db;
    std::unique_ptr<Dispatcher> dispatcher;
};

}  // namespace corvanta::test
