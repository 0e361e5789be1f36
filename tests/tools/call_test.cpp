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
