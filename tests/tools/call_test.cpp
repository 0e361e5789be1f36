// corvanta-call --batch as a child process.
#include "core/utf8.hpp"
#include "tools/tool_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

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
