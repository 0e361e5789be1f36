// Numbers from outside text as a bookkeeper writes them: the one reader of
// the import, the bank CSV and the tax files.
#include "core/written_number.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>

namespace corvanta::test {
extern const char* const kFixturesDir;
}

using namespace corvanta;

namespace {

TEST(WrittenNumber, ReadsTheFormsBookkeepersWriteAndNothingElse) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"40.00", 40},
        {"(40.00)", -40},
        {" ( $1,234.56 ) ", -1234.56},
        {"$(45.00)", -45},
        {"$1,234.56", 1234.56},
        {"-1,234.56", -1234.56},
        {"-$12.50", -12.5},
        {"$-12.50", -12.5},
        {"+2", 2},
        {"\xE2\x82\xAC"
         "3.10",
         3.1},
        {"\xC2\xA3"
         "7",
         7},
        {"1,234.56 USD", 1234.56},
        {"usd 5", 5},
        {"5.", 5},
        {"-.25", -0.25},
        {"\xC2\xA0"
         "42\t",
         42},
        // Not amounts: exponents, trailing words, blanks inside, signs in
        // parentheses or after the figure, several points.
        {"1e12", std::nullopt},
        {"12abc", std::nullopt},
        {"12.50 CR", std::nullopt},
        {"1 234", std::nullopt},
        {"(-40)", std::nullopt},
        {"40-", std::nullopt},
        {"1-2", std::nullopt},
        {"1.2.3", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"()", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"USD", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(read_written_number(text), expected) << text;
    EXPECT_EQ(read_written_number(std::string(400, '9')), std::nullopt);  // beyond a double
}

// The page's money field reads the same list (MoneyInput.test.ts): one
// comma rule on both sides, a comma only between groups of three digits.
TEST(WrittenNumber, ReadsCommasAsThePageDoes) {
    std::ifstream in(std::string(test::kFixturesDir) + "/written_amounts.json");
    ASSERT_TRUE(in) << "tests/fixtures/written_amounts.json is missing";
    const auto cases = nlohmann::json::parse(in).at("cases");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        const auto text = c.at("text").get<std::string>();
        const auto expected =
            c.at("value").is_null() ? std::nullopt : std::optional<double>(c.at("value").get<double>());
        EXPECT_EQ(read_written_number(text), expected) << text;
    }
}

}  // namespace
