// The withholding of one pay period by a state table, computed by hand.
#include "services/payroll_tax/state_tax_method.hpp"
#include "services/payroll_tax/state_tax_seed.hpp"
#include "unit/db_test_support.hpp"

#include <gtest/gtest.h>

using namespace corvanta;
using payroll_tax::state_tax_withholding;
using payroll_tax::WithholdingInput;

namespace {

StateTaxTable table(StateTaxType type) {
    StateTaxTable t;
    t.state_code = "ZZ";
    t.tax_year = 2026;
    t.tax_type = type;
    return t;
}

StateTaxBracket bracket(std::string status, double threshold, double rate, double base, int order) {
    return StateTaxBracket{std::nullopt, 1, std::move(status), threshold, rate, base, order};
}

const payroll_tax::BuiltinTable& builtin(std::string_view state) {
    for (const auto& t : payroll_tax::builtin_tax_data()->tables)
        if (t.table.state_code == state) return t;
    throw std::runtime_error("no built-in table");
}

WithholdingInput biweekly(double wages, FilingStatus f = FilingStatus::single, int allowances = 0) {
    return WithholdingInput{wages, 26, f, allowances};
}

TEST(StateTaxMethod, BracketedTakesTheBracketTheIncomeFallsIn) {
    StateTaxTable t = table(StateTaxType::bracketed);
    std::vector<StateTaxBracket> b = {bracket("single", 10000, 0.05, 200, 2), bracket("single", 0, 0.02, 0, 1)};
    // 30000 a year: (30000 - 10000) x 0.05 + 200 = 1200, over 26 periods.
    EXPECT_EQ(state_tax_withholding(t, b, {30000.0 / 26, 26, FilingStatus::single, 0}), 46.15);
    // No income: no bracket lies strictly below 0.
    EXPECT_EQ(state_tax_withholding(t, b, biweekly(0)), 0);
    // Exactly at a threshold the income belongs to the bracket below it.
    EXPECT_EQ(state_tax_withholding(t, b, {10000.0 / 26, 26, FilingStatus::single, 0}), 7.69);
    EXPECT_EQ(state_tax_withholding(t, {}, biweekly(2000)), 0);
}

TEST(StateTaxMethod, SeededTablesGiveThePublishedAmounts) {
    const auto& pa = builtin("PA");
    EXPECT_EQ(state_tax_withholding(pa.table, pa.brackets, biweekly(2000)), 61.40);
    const auto& ca = builtin("CA");
    // 52000 - 5706 = 46294 in the 41452 bracket: 4842 x 0.066 + 1124.21.
    EXPECT_EQ(state_tax_withholding(ca.table, ca.brackets, biweekly(2000)), 55.53);
    // One allowance takes 168.30 off the year's tax.
    EXPECT_EQ(state_tax_withholding(ca.table, ca.brackets, biweekly(2000, FilingStatus::single, 1)), 49.06);
    const auto& tx = builtin("TX");
    EXPECT_EQ(state_tax_withholding(tx.table, tx.brackets, biweekly(2000)), 0);
}

TEST(StateTaxMethod, MinimumThresholdIsMetAtItsValue) {
    StateTaxTable t = table(StateTaxType::flat_rate);
    t.flat_rate = 0.05;
    t.minimum_withholding_threshold = 26000;
    EXPECT_EQ(state_tax_withholding(t, {}, biweekly(1000)), 50.0);
    EXPECT_EQ(state_tax_withholding(t, {}, {25999.0 / 26, 26, FilingStatus::single, 0}), 0);

    StateTaxTable b = table(StateTaxType::bracketed);
    b.minimum_withholding_threshold = 26000;
    std::vector<StateTaxBracket> rows = {bracket("single", 0, 0.1, 0, 1)};
    EXPECT_EQ(state_tax_withholding(b, rows, biweekly(1000)), 100.0);
    EXPECT_EQ(state_tax_withholding(b, rows, {25999.0 / 26, 26, FilingStatus::single, 0}), 0);
}

TEST(StateTaxMethod, FlatRateAllowancesAndDeductions) {
    StateTaxTable t = table(StateTaxType::flat_rate);
    t.flat_rate = 0.04;
    t.standard_deduction_married = 2600;
    t.allowance_value = 1300;
    t.additional_exemption = 13;
    // (1000 x 26 - 2600 - 2 x 1300) x 0.04 - 2 x 13 = 806, over 26.
    EXPECT_EQ(state_tax_withholding(t, {}, biweekly(1000, FilingStatus::married_filing_jointly, 2)), 31.0);
    // Allowances below 1 count as none; a tax below 0 withholds nothing.
    EXPECT_EQ(state_tax_withholding(t, {}, biweekly(1000, FilingStatus::single, -3)), 40.0);
    t.additional_exemption = 10000;
    EXPECT_EQ(state_tax_withholding(t, {}, biweekly(1000, FilingStatus::single, 1)), 0);
    t.flat_rate.reset();
    EXPECT_EQ(state_tax_withholding(t, {}, biweekly(1000)), 0);
}

TEST(StateTaxMethod, FederalPercentageIsAShareOfThePeriodWages) {
    StateTaxTable t = table(StateTaxType::federal_percentage);
    t.flat_rate = 0.2;
    t.standard_deduction_single = 1e9;  // not applied
    EXPECT_EQ(state_tax_withholding(t, {}, biweekly(1234.56)), 246.91);
}

TEST(StateTaxMethod, FilingStatusFallbacks) {
    StateTaxTable t = table(StateTaxType::bracketed);
    const std::vector<StateTaxBracket> rows = {
        bracket("Single", 0, 0.01, 0, 1),
        bracket("married", 0, 0.02, 0, 1),
        bracket("head_of_household", 0, 0.03, 0, 1),
    };
    struct Case {
        FilingStatus status;
        std::vector<StateTaxBracket> brackets;
        double expected;  // on 2600 a period, 67600 a year
    };
    const Case cases[] = {
        // Matched case-insensitively by the status's own text.
        {FilingStatus::head_of_household, rows, 78.0},
        // Joint filers fall back on "married", the others on "single".
        {FilingStatus::married_filing_jointly, rows, 52.0},
        {FilingStatus::married_filing_separately, rows, 26.0},
        // Without "married" rows joint filers use the single ones too.
        {FilingStatus::married_filing_jointly, {rows[0], rows[2]}, 26.0},
        // Nothing to fall back on: nothing withheld.
        {FilingStatus::single, {rows[1], rows[2]}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state_tax_withholding(t, c.brackets, biweekly(2600, c.status)), c.expected)
            << json::enum_text(c.status);
}

}  // namespace
