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

TEST_F(PayrollFormsTest, TheFormsLinesFollowTheForms) {
    // An S corporation in Texas paying biweekly, runs paid 2026-07-17, 08-07 and 08-28.
    // Cal: 13,001.30 a year (500.05 a run), 401(k) 40, pre-tax health 60, HSA 20, 10 extra federal.
    // Owen, the owner: 78,000 a year (3,000 a run) and health cover of 130 a month (130 x 12 / 26 = 60).
    exec("UPDATE company_settings SET entity_type = 's_corp'");
    Employee cal = salaried(13001.30);
    cal.retirement_plan_type = "401k";
    cal.retirement_contribution_type = "fixed";
    cal.retirement_contribution_value = 40;
    cal.health_insurance_premium = 60;
    cal.hsa_contribution = 20;
    cal.additional_withholding = 10;
    store(cal, "Cal", "Carter");
    Employee owen = salaried(78000);
    owen.is_shareholder_owner = true;
    owen.shareholder_health_insurance = 130;
    store(owen, "Owen", "Owner");
    for (const char* date : {"2026-07-17", "2026-08-07", "2026-08-28"}) processed_run(date);
    const TaxLiabilitySummary s = summary(2026);
    const TaxLiabilityPeriod& q3 = s.quarters[2];
    const TaxLiabilityPeriod& y = s.ytd_totals;

    // Each run by hand. Cal: income-tax wages 500.05 - 120 = 380.05 (x 26 = 9,881.30, under the
    // 16,100 deduction): federal 10.00; FICA wages 500.05 - 80 = 420.05: SS 26.04, Medicare 6.09;
    // FUTA 2.52. Owen: gross 3,060; (3,060 x 26 = 79,560) - 16,100 = 63,460; 5,800 + 13,060 x 0.22 =
    // 8,673.20 / 26 = 333.58; FICA wages 3,000: SS 186.00, Medicare 43.50; FUTA on the first 7,000:
    // 18.00, 18.00, 6.00.
    // Form 940. Line 3: 3 x (500.05 + 3,060) = 10,680.15. Line 4: 3 x (60 + 20) + 3 x 60 = 420.00.
    // Line 5: Owen's FUTA wages 9,000 - 7,000 = 2,000.00 (Cal's 1,260.15 stay under). Line 6: 2,420.00.
    // Line 7: 10,680.15 - 2,420 = 8,260.15. Line 8: x 0.006 = 49.56 (= 3 x 2.52 + 18 + 18 + 6).
    EXPECT_EQ(y.total_gross_wages, 10680.15);
    EXPECT_EQ(y.futa_exempt_payments, 420);
    EXPECT_EQ(y.futa_excess_wages, 2000);
    EXPECT_EQ(y.futa_taxable_wages, 8260.15);
    EXPECT_EQ(y.futa_tax_before_adjustments, 49.56);
    EXPECT_EQ(y.futa, 49.56);

    // Form 941 for Q3. Line 3: 3 x 10 + 3 x 333.58 = 1,030.74. 5a and 5c: wages 1,260.15 + 9,000 =
    // 10,260.15; x 0.124 = 1,272.26; x 0.029 = 297.54. Line 6: 2,600.54. Withheld and owed: social
    // security 2 x (3 x 26.04 + 3 x 186) = 1,272.24, Medicare 2 x (3 x 6.09 + 3 x 43.50) = 297.54;
    // line 10 = 1,030.74 + 1,272.24 + 297.54 = 2,600.52, line 7 = -0.02, line 12 = line 10.
    EXPECT_EQ(q3.employee_federal_tax, 1030.74);
    EXPECT_EQ(q3.social_security_tax, 1272.26);
    EXPECT_EQ(q3.medicare_tax, 297.54);
    EXPECT_EQ(q3.total_taxes_before_adjustments, 2600.54);
    EXPECT_EQ(q3.fractions_of_cents, -0.02);
    EXPECT_EQ(q3.total_taxes_after_adjustments, 2600.52);
    EXPECT_EQ(q3.total_taxes_after_credits, 2600.52);
    // Line 16: each run owes 10 + 2 x 26.04 + 2 x 6.09 + 333.58 + 2 x 186 + 2 x 43.50 = 866.84;
    // July one run, August two, September none: together line 12.
    EXPECT_EQ(q3.month1_liability, 866.84);
    EXPECT_EQ(q3.month2_liability, 1733.68);
    EXPECT_EQ(q3.month3_liability, 0);

    // W-2 box 12: Cal's 401(k) deferrals 3 x 40 = 120.00 (code D) and HSA 3 x 20 = 60.00 (code W);
    // box 1 = 1,500.15 - 120 - 180 - 60 = 1,140.15 under box 3's 1,260.15. Owen has none. The code
    // follows the plan: a 403(b) is E.
    auto box12 = [&](const std::string& last) {
        std::vector<std::string> out;
        auto w2 = w2_report(*db, 2026);
        EXPECT_TRUE(w2) << w2.error().message;
        for (const W2Line& l : w2->employees)
            if (l.employee_last_name == last)
                for (const W2Box12& b : l.box12) out.push_back(b.code + ":" + b.amount.text());
        return out;
    };
    EXPECT_THAT(box12("Carter"), ElementsAre("D:120.00", "W:60.00"));
    EXPECT_TRUE(box12("Owner").empty());
    exec("UPDATE employees SET retirement_plan_type = '403b' WHERE last_name = 'Carter'");
    EXPECT_THAT(box12("Carter"), ElementsAre("E:120.00", "W:60.00"));
}

TEST_F(PayrollFormsTest, AnEmployerPaidLocalTaxIsNoLocalWithholdingOnTheW2) {
    // 52,000 biweekly (2,000 a run) with only a county tax of 0.5 % the employer pays (10.00).
    const Employee e = store(salaried(52000));
    assign(*e.id, local_tax("County", 0.005, true));
    processed_run("2026-03-06");
    EXPECT_EQ(summary(2026).quarters[0].employer_local_tax, 10);
    auto w2 = w2_report(*db, 2026);
    ASSERT_TRUE(w2) << w2.error().message;
    ASSERT_EQ(w2->employees.size(), 1u);
    EXPECT_EQ(w2->employees[0].box18_local_wages, 0);
    EXPECT_EQ(w2->employees[0].box19_local_tax, 0);
    EXPECT_EQ(w2->employees[0].box20_locality, std::nullopt);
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
