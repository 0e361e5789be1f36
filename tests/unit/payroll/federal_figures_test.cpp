// The federal payroll figures: a tax year's set chosen by the pay year, and
// a figures text read to its last field or refused with the reason.
#include "services/payroll/federal_figures.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// A namespace of its own: the unity build joins this file with others.
namespace corvanta::test::federal_figures {
namespace {

using payroll::FederalTable;
using payroll::FederalYear;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A table of two rows whose figures tell the year and the filing status
// apart: deduction year + k, the second row from 1000 k with 100 k of tax.
std::string table_text(int year, int k) {
    // Doubled braces are literal ones. The tax of 100 k is what the first row yields, 0.1 x 1000
    // k, so the table passes the loader's check of each row against those below.
    return fmt::format(R"({{"standard_deduction": {}, "brackets": [)"
                       R"({{"lower": 0, "rate": 0.1, "tax_at_lower": 0}}, )"
                       R"({{"lower": {}, "rate": 0.2, "tax_at_lower": {}}}]}})",
                       year + k, 1000 * k, 100 * k);
}

std::string figures_text(const std::vector<int>& years) {
    std::string out = R"({"years": [)";
    for (std::size_t i = 0; i < years.size(); ++i) {
        const int y = years[i];
        out += fmt::format(R"({}{{"year": {}, "social_security_wage_base": {}, "withholding": {{)"
                           R"("single": {}, "married": {}, "head_of_household": {}}}}})",
                           i ? ", " : "", y, y * 10, table_text(y, 1), table_text(y, 2), table_text(y, 3));
    }
    return out + "]}";
}

// With years three apart and k from 1 to 3, the nine deductions run from 2021 to 2029 without a
// repeat, so a table read into the wrong place shows. The gaps also leave pay years that have no
// set of their own.
const std::string kThreeYears = figures_text({2020, 2023, 2026});

// A refused text is reported and gives an empty list, so callers assert the size before they use
// it.
std::vector<FederalYear> read(const std::string& text) {
    auto r = payroll::read_federal_figures(text);
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : std::vector<FederalYear>{};
}

void expect_table(const FederalTable& t, int year, int k) {
    EXPECT_EQ(t.standard_deduction, year + k);
    // ASSERT leaves only this function, not the calling test; it keeps the indexing below within
    // bounds.
    ASSERT_EQ(t.brackets.size(), 2u);
    EXPECT_EQ(t.brackets[0].lower, 0);
    EXPECT_EQ(t.brackets[0].rate, 0.1);
    EXPECT_EQ(t.brackets[0].tax_at_lower, 0);
    EXPECT_EQ(t.brackets[1].lower, 1000 * k);
    EXPECT_EQ(t.brackets[1].rate, 0.2);
    EXPECT_EQ(t.brackets[1].tax_at_lower, 100 * k);
}

TEST(FederalFigures, EveryFigureOfEveryYearIsRead) {
    const auto years = read(kThreeYears);
    ASSERT_EQ(years.size(), 3u);
    for (const FederalYear& y : years) {
        SCOPED_TRACE(y.year);
        EXPECT_EQ(y.social_security_wage_base, y.year * 10);
        expect_table(y.withholding.single, y.year, 1);
        expect_table(y.withholding.married, y.year, 2);
        expect_table(y.withholding.head_of_household, y.year, 3);
    }
}

// Pay year 2022 takes 2020 because 2023 has not begun, 1999 lies before every set and takes the
// earliest, and 2100 takes the last.
TEST(FederalFigures, TheLatestYearNotAfterThePayYearElseTheEarliest) {
    const auto years = read(kThreeYears);
    ASSERT_EQ(years.size(), 3u);
    const struct {
        std::int32_t pay_year, figures_year;
    } cases[] = {{1999, 2020}, {2019, 2020}, {2020, 2020}, {2022, 2020}, {2023, 2023},
                 {2025, 2023}, {2026, 2026}, {2027, 2026}, {2100, 2026}};
    for (const auto& c : cases)
        EXPECT_EQ(payroll::figures_of_year(years, c.pay_year).year, c.figures_year) << c.pay_year;

    // The built-in file: 2025 and 2026, each with three seven-row tables.
    const struct {
        std::int32_t pay_year, figures_year;
        double wage_base;
    } built_in[] = {{2024, 2025, 176100}, {2025, 2025, 176100}, {2026, 2026, 184500}, {2031, 2026, 184500}};
    // These rows depend on the built-in file: a later year added to it, up to 2031, would change
    // the answer for 2031.
    for (const auto& c : built_in) {
        SCOPED_TRACE(c.pay_year);
        const FederalYear& y = *payroll::federal_figures(c.pay_year).value();
        EXPECT_EQ(y.year, c.figures_year);
        EXPECT_EQ(y.social_security_wage_base, c.wage_base);
        for (const FederalTable* t : {&y.withholding.single, &y.withholding.married, &y.withholding.head_of_household})
            EXPECT_EQ(t->brackets.size(), 7u);
    }
}

// The text with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // A search text that is not found fails the test, since the case would otherwise run on
    // unchanged figures.
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(FederalFigures, AFieldMissingOrMistypedFailsTheLoad) {
    // Each field renamed in turn, its first place only.
    for (const char* key : {"years", "year", "social_security_wage_base", "withholding", "single", "married",
                            "head_of_household", "standard_deduction", "brackets", "lower", "rate", "tax_at_lower"}) {
        SCOPED_TRACE(key);
        // The closing quote and the colon keep "year" from matching inside "years".
        const std::string q = fmt::format("\"{}\":", key);
        // Renaming the key leaves the JSON well formed, so the refusal comes from the missing
        // field and not from the syntax.
        auto r = payroll::read_federal_figures(replaced(kThreeYears, q, "\"other\":"));
        ASSERT_FALSE(r);
        EXPECT_THAT(r.error().message, StartsWith("The federal payroll figures do not read: "));
        EXPECT_THAT(r.error().message, HasSubstr(fmt::format("missing field `{}` at line 1 column", key)));
    }
    // The value becomes a string in valid JSON, so only its type is wrong.
    auto r = payroll::read_federal_figures(replaced(kThreeYears, "\"rate\": 0.2", "\"rate\": \"0.2\""));
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().message, HasSubstr("at line 1 column"));
}

TEST(FederalFigures, FiguresThatDoNotHoldTogetherFailTheLoad) {
    // replaced() changes the first match, so the edits land in 2020's tables: a lower bound of
    // 1000 is the single table and 3000 the head of household one. For rows not rising the tax
    // goes to 0 with the bound, because 0.1 x 0 is 0 and only the order is then wrong.
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"no year", R"({"years": []})", "no year"},
        {"years out of order", figures_text({2023, 2020}), "year 2020 follows 2023; the years must rise"},
        {"a year twice", figures_text({2023, 2023}), "year 2023 follows 2023"},
        {"no rows", replaced(kThreeYears, table_text(2020, 2), R"({"standard_deduction": 1, "brackets": []})"),
         "2020 married table: no brackets"},
        {"rows not rising",
         replaced(kThreeYears, R"("lower": 1000, "rate": 0.2, "tax_at_lower": 100)",
                  R"("lower": 0, "rate": 0.2, "tax_at_lower": 0)"),
         "2020 single table: bracket 2 does not start above bracket 1"},
        // 0.1 over 3000 is 300: a cent off is refused, half a cent let through.
        {"tax a cent off",
         replaced(kThreeYears, R"("lower": 3000, "rate": 0.2, "tax_at_lower": 300)",
                  R"("lower": 3000, "rate": 0.2, "tax_at_lower": 300.01)"),
         "2020 head of household table: bracket 2 has tax 300.01 at its lower bound where the brackets below add "
         "up to 300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = payroll::read_federal_figures(c.text);
        ASSERT_FALSE(r);
        EXPECT_THAT(r.error().message, HasSubstr(c.error));
    }
    // The counterpart of the last case: 300.004 is under half a cent from 300, so the row refused
    // at 300.01 loads.
    EXPECT_TRUE(
        payroll::read_federal_figures(replaced(kThreeYears, R"("lower": 3000, "rate": 0.2, "tax_at_lower": 300)",
                                               R"("lower": 3000, "rate": 0.2, "tax_at_lower": 300.004)")));
}

}  // namespace
}  // namespace corvanta::test::federal_figures
