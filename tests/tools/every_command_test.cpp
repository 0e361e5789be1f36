// Every command of the checked-in table, called once through
// corvanta-call --batch on a fresh folder with an empty argument object:
// each gives one JSON answer, never "not found", a crash or a hang. A command
// whose first JSON key is required refuses exactly that key; one that reads
// the calling window first refuses for want of a window.
#include "support/command_table.hpp"
#include "tools/tool_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <set>
#include <sstream>

namespace corvanta::test {
extern const char* const kFixturesDir;
}

using namespace corvanta::testing;

namespace {

using Listed = corvanta::test::ListedCommand;

std::vector<Listed> listed_commands() { return corvanta::test::listed_commands(corvanta::test::kFixturesDir); }

// What an empty call must answer, when the table decides it: the first
// parameter that an empty object cannot satisfy.
std::optional<std::string> expected_refusal(const Listed& c) {
    static const std::set<std::string> states = {"db", "sessionKey", "session", "appDataDir"};
    for (const auto& p : c.params) {
        if (states.contains(p)) continue;
        if (p == "window") return "The calling web view is not the web view of a window of its own";
        auto colon = p.find(':');
        std::string key = p.substr(0, colon);
        if (p.find(": optional ") != std::string::npos) continue;
        return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key, c.name,
                           c.name, key);
    }
    return std::nullopt;
}

TEST(EveryCommand, AnswersAnEmptyCallOnce) {
    auto commands = listed_commands();
    ASSERT_EQ(commands.size(), 358u);
    std::string input;
    std::vector<const Listed*> called;
    for (const auto& c : commands) {
        input += c.name + " {}\n";
        called.push_back(&c);
    }
    std::string out = run_corvanta_call({"--batch"}, input);
    std::istringstream lines(out);
    std::size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i) {
        ASSERT_LT(i, called.size()) << "more answers than calls: " << line;
        const Listed& c = *called[i];
        auto v = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(v.is_discarded()) << c.name << " answered no JSON: " << line;
        ASSERT_TRUE(v.contains("ok") || v.contains("error")) << c.name << ": " << line;
        if (v.contains("error")) {
            auto text = v["error"].get<std::string>();
            EXPECT_FALSE(text.starts_with("Command ") && text.ends_with(" not found")) << c.name;
        }
        if (auto refusal = expected_refusal(c)) {
            EXPECT_EQ(v.value("error", std::string("(answered ") + line + ")"), *refusal) << c.name;
        }
    }
    EXPECT_EQ(i, called.size()) << "corvanta-call stopped after " << i << " answers";
}

}  // namespace
