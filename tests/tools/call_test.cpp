// corvanta-call --batch as a child process.
#include "core/dispatch.hpp"
#include "core/utf8.hpp"
#include "tools/tool_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

using namespace corvanta;
using namespace corvanta::testing;

TEST(CorvantaCallBatch, AnswersStayValidUtf8WhenACommandNameIsNot) {
    std::string out = run_corvanta_call({"--batch"}, "\xC3(nope {}\nbad\xFF\xFE\n");
    std::istringstream lines(out);
    std::vector<std::string> errors;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(utf8::is_valid(line)) << line;
        auto v = nlohmann::json::parse(line);
        errors.push_back(v.at("error").get<std::string>());
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"Command \xEF\xBF\xBD(nope not found",
                                                "Command bad\xEF\xBF\xBD\xEF\xBF\xBD not found"}));
}

// A field or an argument given twice is refused, and nothing is made; a
// repeated key that nothing reads is skipped.
TEST(CorvantaCallBatch, AFieldOrArgumentGivenTwiceIsRefused) {
    std::string out = run_corvanta_call({"--batch"}, R"(create_vehicle {"vehicle": {"name": "A", "name": "B"}}
get_vehicles {"filter": {}}
create_vehicle {"vehicle": {"name": "Van", "note": 1, "note": 2}}
get_vehicle {"id": 1, "id": 2}
get_vehicle {"id": 1}
)");
    std::istringstream lines(out);
    std::vector<nlohmann::json> answers;
    for (std::string line; std::getline(lines, line);) answers.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(answers.size(), 5u) << out;
    EXPECT_EQ(answers[0].value("error", ""),
              "invalid args `vehicle` for command `create_vehicle`: duplicate field `name`");
    EXPECT_EQ(answers[1].at("ok"), nlohmann::json::array());
    EXPECT_EQ(answers[2].at("ok").at("name"), "Van") << out;
    EXPECT_EQ(answers[3].value("error", ""), "invalid args `id` for command `get_vehicle`: duplicate field `id`");
    EXPECT_EQ(answers[4].at("ok").at("name"), "Van") << out;
}

// A script drives the tool as a coprocess: a command, then its answer, then
// the next. Each answer line goes out when it is made; held back in a buffer
// until the input ends, the first small answer would never come.
TEST(CorvantaCallBatch, AnswersEachLineAsItComesWhenDrivenAsACoprocess) {
    CallCoprocess call;
    // The first answer waits on start-up (a new company file); the limit
    // only ends a hang.
    auto first = call.ask("get_app_settings {}", 60s);
    ASSERT_TRUE(first) << "no answer to the first command before the next was sent";
    EXPECT_TRUE(nlohmann::json::parse(*first).contains("ok")) << *first;
    for (const char* command : {"get_account_types {}", "get_accounts {}", "get_app_settings {}"}) {
        auto answer = call.ask(command, 1s);
        ASSERT_TRUE(answer) << "no answer to " << command << " within a second";
        EXPECT_TRUE(nlohmann::json::parse(*answer).contains("ok")) << command << ": " << *answer;
    }
}

namespace {

// corvanta-call on the folder, stdout and stderr together, and its exit code.
std::pair<int, std::string> call_on(const std::filesystem::path& dir, std::string_view input) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::string d = dir.string();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::execl(corvanta_call_path(), "corvanta-call", "--data-dir", d.c_str(), "--batch", nullptr);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

}  // namespace

// A line past the limit is refused by its length, never read whole or
// parsed; the lines after it are answered as ever.
TEST(CorvantaCallBatch, ALinePastTheLimitIsRefusedByItsLength) {
    std::string input = "get_app_settings \"";
    input.append(kMaxCallBytes, 'a');
    input += "\"\nget_app_settings {}\n";
    std::string out = run_corvanta_call({"--batch"}, input);
    std::istringstream lines(out);
    std::vector<nlohmann::json> answers;
    for (std::string line; std::getline(lines, line);) answers.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(answers.size(), 2u) << out.substr(0, 300);
    EXPECT_EQ(answers[0].value("error", ""), "Request too large: a line may have at most 64 MB");
    EXPECT_TRUE(answers[1].contains("ok")) << answers[1].dump();
}

// Two programs writing one company file at once lose each other's work:
// the second start ends at once, and the lock goes with the first program.
TEST(OneProgramPerCompanyFile, ASecondStartOnTheSameFolderEnds) {
    TempDir dir;
    {
        ServeProcess server(dir.path());
        auto [code, text] = call_on(dir.path(), "get_company_settings {}\n");
        EXPECT_NE(code, 0);
        EXPECT_EQ(text, "Corvanta is already running on this company file\n");
    }
    auto [code, text] = call_on(dir.path(), "get_company_settings {}\n");
    EXPECT_EQ(code, 0) << text;
    EXPECT_TRUE(text.starts_with("{\"ok\":")) << text;
}

// --help and --version answer on standard output and succeed, whatever else
// the command line holds; neither opens a company file.
TEST(ToolCommandLine, HelpAndVersionPrintToStandardOutputAndSucceed) {
    struct Case {
        const char* program;
        const char* name;
    };
    for (Case c : {Case{corvanta_call_path(), "corvanta-call"}, Case{corvanta_serve_path(), "corvanta-serve"}}) {
        for (std::vector<std::string> args :
             {std::vector<std::string>{"--help"}, {"-h"}, {"--data-dir", "/nonexistent/x", "--help"}}) {
            auto run = run_program(c.program, args);
            EXPECT_EQ(run.status, 0) << c.name << " " << args.back() << ": " << run.err;
            EXPECT_TRUE(run.out.starts_with(std::string("usage: ") + c.name + " ")) << c.name << ": " << run.out;
            EXPECT_EQ(run.err, "") << c.name;
        }
        auto run = run_program(c.program, {"--version"});
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, std::string(c.name) + " (Corvanta) 1.0.4\n");
        EXPECT_EQ(run.err, "") << c.name;
    }
    // A mistake in the command line is still one: usage on standard error.
    auto wrong = run_program(corvanta_serve_path(), {"--port", "many"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_TRUE(wrong.err.starts_with("usage: corvanta-serve ")) << wrong.err;
}

// An option the tool does not know, or one without its value, is named with
// the usage after it, and the tool ends with status 2 having opened nothing.
TEST(ToolCommandLine, AnUnknownOptionOrAMissingValueGetsTheUsage) {
    struct Case {
        const char* program;
        const char* name;
        std::vector<std::string> args;
        const char* said;
    };
    for (const Case& c : {
             Case{corvanta_call_path(), "corvanta-call", {"--bogus"}, "unknown option --bogus"},
             Case{corvanta_call_path(), "corvanta-call", {"--bogus", "get_accounts"}, "unknown option --bogus"},
             Case{corvanta_call_path(), "corvanta-call", {"--data-dir"}, "--data-dir needs a value"},
             Case{corvanta_call_path(),
                  "corvanta-call",
                  {"get_accounts", "--test-ca-file"},
                  "--test-ca-file needs a value"},
             Case{corvanta_call_path(), "corvanta-call", {"get_accounts", "{}", "{}"}, "too many arguments: 3"},
             Case{corvanta_serve_path(), "corvanta-serve", {"--bogus", "some-file.db"}, "unknown option --bogus"},
             Case{corvanta_serve_path(), "corvanta-serve", {"--port"}, "--port needs a value"},
             Case{corvanta_serve_path(),
                  "corvanta-serve",
                  {"some-file.db"},
                  "corvanta-serve takes no file or other argument"},
         }) {
        auto run = run_program(c.program, c.args);
        EXPECT_EQ(run.status, 2) << c.name << " " << c.args.front();
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with(fmt::format("{}: {}\nusage: {} ", c.name, c.said, c.name))) << run.err;
    }
}

// Arguments typed on the command line that are not JSON are a mistake: the
// call fails and nothing is run, as one call or as a line of a batch.
TEST(ToolCommandLine, ArgumentsThatAreNotJsonAreRefused) {
    TempDir dir;
    auto one = run_program(corvanta_call_path(), {"--data-dir", dir.path().string(), "get_accounts", "not json"});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out, "");
    EXPECT_EQ(one.err, "invalid args for command `get_accounts`: the arguments are not JSON\n");

    std::string out =
        run_corvanta_call({"--data-dir", dir.path().string(), "--batch"},
                          "create_vehicle {\"vehicle\": {\"name\": \"Van\"\nget_vehicles {\"filter\": {}}\n");
    std::istringstream lines(out);
    std::vector<nlohmann::json> answers;
    for (std::string line; std::getline(lines, line);) answers.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(answers.size(), 2u) << out;
    EXPECT_EQ(answers[0].value("error", ""), "invalid args for command `create_vehicle`: the arguments are not JSON");
    EXPECT_EQ(answers[1].at("ok"), nlohmann::json::array()) << "the refused call made a vehicle: " << out;
}
