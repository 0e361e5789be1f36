// The liability summary and the forms built on it: people counted, wages
// of their own kind, and parts that add up to what the payroll-liabilities
// account holds; the employer's plan costs booked with the run.
#include "services/payroll/payroll_reports.hpp"
#include "unit/payroll/payroll_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvanta::test {
namespace {

using namespace payroll;
using ::testing::ElementsAre;

class PayrollFormsTest : public PayrollTest {
protected:
    TaxLiabilitySummary summary(std::int32_t year) {
        auto s = tax_liability_summary(*db, year);
        EXPECT_TRUE(s) << s.error().message;
        return s.value_or(TaxLiabilitySummary{});
    }
    Money liabilities_credited() {
        return value<Money>("SELECT COALESCE(SUM(l.credit_amount - l.debit_amount), 0) FROM journal_entry_lines l "
                            "JOIN accounts a ON a.id = l.account_id WHERE a.account_number = '2300'");
    }
};

TEST_F(PayrollFormsTest, FormsCountPeopleAndWagesOfTheirKind) {
    // A: 1,200,000 a year, monthly: 100,000 a run. B: 52,000 biweekly (2,000 a run), a fixed 100 401(k)
    // deferral and a pre-tax health premium of 140 (section 125).
    store(salaried(1200000, PayFrequency::monthly), "Ann", "A");
    Employee b = salaried(52000);
    b.retirement_plan_type = "401k";
    b.retirement_contribution_type = "fixed";
    b.retirement_contribution_value = 100;
    b.health_insurance_premium = 140;
    b.health_insurance_pretax = true;
    store(b, "Bo", "B");
    processed_run("2026-01-30");
    processed_run("2026-03-27");
    processed_run("2026-04-24");
    const TaxLiabilitySummary s = summary(2026);
    const TaxLiabilityPeriod& q1 = s.quarters[0];
    const TaxLiabilityPeriod& q2 = s.quarters[1];
    const TaxLiabilityPeriod& y = s.ytd_totals;
    // Line 1: two people in two runs.
    EXPECT_EQ(q1.pay_run_count, 2);
    EXPECT_EQ(q1.employee_count, 2);
    EXPECT_EQ(q2.employee_count, 2);
    EXPECT_EQ(s.quarters[2].employee_count, 0);
    EXPECT_EQ(y.employee_count, 2);
    // Line 2, income-tax wages: A 2 x 100,000; B 2 x (2,000 - 100 - 140) = 3,520. 203,520.
    EXPECT_EQ(q1.total_gross_wages, 204000);
    EXPECT_EQ(q1.income_tax_wages, 203520);
    // Line 5a: A up to the 184,500 base; B 2 x (2,000 - 140) = 3,720. 188,220.
    // Line 5c: 200,000 + 3,720 = 203,720.
    EXPECT_EQ(q1.social_security_wages, 188220);
    EXPECT_EQ(q1.medicare_wages, 203720);
    // Q2: A is past the base (0 social security wages), B 1,860; Medicare 100,000 + 1,860.
    EXPECT_EQ(q2.income_tax_wages, 101760);
    EXPECT_EQ(q2.social_security_wages, 1860);
    EXPECT_EQ(q2.medicare_wages, 101860);
    EXPECT_EQ(y.social_security_wages, 190080);  // 184,500 + 3 x 1,860
    // 940 line 5: A 300,000 - 7,000 = 293,000 above the base; B's 6,000 never reaches it.
    // By quarter: 200,000 - 7,000 = 193,000 in Q1, all 100,000 in Q2.
    EXPECT_EQ(y.futa_excess_wages, 293000);
    EXPECT_EQ(q1.futa_excess_wages, 193000);
    EXPECT_EQ(q2.futa_excess_wages, 100000);
}

TEST_F(PayrollFormsTest, LiabilityPartsAddUpToWhatTheAccountHolds) {
    // Hourly 24, biweekly, in Texas: 80 regular hours, 40 of them at base 30 with a 5.00 pension fringe
    // to a plan; 401(k) fixed 100 with a 50 % match; pre-tax health 140; 20 extra federal withholding;
    // a city tax of 1.5 % withheld and a county tax of 0.5 % the employer pays.
    Employee e = hourly(24, PayFrequency::biweekly);
    e.retirement_plan_type = "401k";
    e.retirement_contribution_type = "fixed";
    e.retirement_contribution_value = 100;
    e.employer_match_percent = 50;
    e.health_insurance_premium = 140;
    e.health_insurance_pretax = true;
    e.additional_withholding = 20;
    const Employee stored = store(e);
    assign(*stored.id, local_tax("City", 0.015));
    assign(*stored.id, local_tax("County", 0.005, true));
    PayRun r = run("2026-03-06");
    PayrollInput in;
    in.regular_hours = 80;
    WageAllocationInput a;
    a.hours = 40;
    a.base_rate = 30;
    a.pension_rate = 5;
    in.wage_allocations = {a};
    ASSERT_TRUE(update_payroll_item(*db, *r.id, *stored.id, in));
    ASSERT_TRUE(approve_pay_run(*db, *r.id));
    ASSERT_TRUE(process_pay_run(*db, *r.id));

    // Gross 40 x 30 + 40 x 24 = 2,160.00; fringe to the plan 40 x 5 = 200.00; match 50.00.
    // Federal: (2,160 - 100 - 140) x 26 = 49,920 - 16,100 = 33,820; 1,240 + 21,420 x 0.12 = 3,810.40;
    // / 26 = 146.55, + 20 = 166.55. FICA wages 2,160 - 140 = 2,020: SS 125.24, Medicare 29.29 each side;
    // FUTA 12.12, SUTA 54.54. City 2,160 x 0.015 = 32.40; county 10.80.
    const TaxLiabilityPeriod q1 = summary(2026).quarters[0];
    EXPECT_EQ(q1.employee_federal_tax, 166.55);
    EXPECT_EQ(q1.total_federal_liability, 487.73);  // 166.55 + 2 x 125.24 + 2 x 29.29 + 12.12
    EXPECT_EQ(q1.total_state_liability, 54.54);
    EXPECT_EQ(q1.employee_local_tax, 32.40);
    EXPECT_EQ(q1.employer_local_tax, 10.80);
    EXPECT_EQ(q1.employee_plan_deductions, 240);      // 100 + 140
    EXPECT_EQ(q1.employer_plan_contributions, 250);   // 200 + 50
    // 487.73 + 54.54 + 32.40 + 10.80 + 240 + 250 = 1,075.47, what 2300 was credited.
    EXPECT_EQ(q1.total_payroll_liabilities, 1075.47);
    EXPECT_EQ(liabilities_credited(), 1075.47);

    // The entry: wages 2,160; the plans' 250 to 6000; employer taxes 125.24 + 29.29 + 12.12 + 54.54 +
    // 10.80 = 231.99 to 6100; net 2,160 - (166.55 + 125.24 + 29.29 + 240 + 32.40) = 1,566.52.
    const std::int64_t entry = value<std::int64_t>("SELECT journal_entry_id FROM pay_runs WHERE id = ?1", *r.id);
    // W-2 boxes 18 to 20: the line's 2,160 of local wages, the 32.40 withheld, the city.
    auto w2 = w2_report(*db, 2026);
    ASSERT_TRUE(w2) << w2.error().message;
    ASSERT_EQ(w2->employees.size(), 1u);
    EXPECT_EQ(w2->employees[0].box18_local_wages, 2160);
    EXPECT_EQ(w2->employees[0].box19_local_tax, 32.40);
    EXPECT_EQ(w2->employees[0].box20_locality, "City");
    EXPECT_THAT(lines_of(entry), ElementsAre("6000:2160.00:0.00", "6000:250.00:0.00", "6100:231.99:0.00",
                                             "1010:0.00:1566.52", "2300:0.00:1075.47"));
}

}  // namespace
}  // namespace corvanta::test
