// What a pay line pays and withholds agrees with the stub, the ledger and
// the W-2: every regular hour is paid, a shareholder's health cover is no
// cash, and extra withholding is income tax withheld.
#include "services/payroll/payroll_reports.hpp"
#include "unit/payroll/payroll_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvanta::test {
namespace {

using namespace payroll;
using ::testing::ElementsAre;

class PayrollPaidTest : public PayrollTest {
protected:
    static WageAllocationInput share(double hours, double base_rate) {
        WageAllocationInput a;
        a.hours = hours;
        a.base_rate = base_rate;
        return a;
    }
    W2Line w2_of(std::int32_t year) {
        auto r = w2_report(*db, year);
        EXPECT_TRUE(r) << r.error().message;
        EXPECT_EQ(r ? r->employees.size() : 0u, 1u);
        return r && !r->employees.empty() ? r->employees[0] : W2Line{};
    }
};

TEST_F(PayrollPaidTest, EveryRegularHourIsPaid) {
    Employee e = store(hourly(24, PayFrequency::biweekly));
    PayRun r = run();
    PayrollInput in;
    in.regular_hours = 88;
    in.wage_allocations = {share(40, 32.40)};
    // 40 prevailing-wage hours at 32.40 = 1,296.00, the other 48 at 24.00 = 1,152.00: 2,448.00.
    auto item = update_payroll_item(*db, *r.id, *e.id, in);
    ASSERT_TRUE(item) << item.error().message;
    EXPECT_EQ(item->regular_pay, 2448);
    EXPECT_EQ(item->gross_pay, 2448);
    EXPECT_DOUBLE_EQ(item->allocated_hours, 40);
    EXPECT_DOUBLE_EQ(item->own_rate_hours, 48);
    // The row read back shows the same split.
    PayRun stored = *load_pay_run(*db, *r.id);
    ASSERT_EQ(stored.items.size(), 1u);
    EXPECT_DOUBLE_EQ(stored.items[0].regular_hours, 88);
    EXPECT_DOUBLE_EQ(stored.items[0].allocated_hours, 40);
    EXPECT_DOUBLE_EQ(stored.items[0].own_rate_hours, 48);
    EXPECT_EQ(stored.total_gross_pay, 2448);

    // Allocations of 50 + 40 = 90 hours over 88 regular ones are refused and change nothing.
    in.wage_allocations = {share(50, 32.40), share(40, 30)};
    auto over = update_payroll_item(*db, *r.id, *e.id, in);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().display(),
              "Validation error: Wage allocation hours (90) cannot exceed the regular hours (88)");
    EXPECT_EQ(load_pay_run(*db, *r.id)->total_gross_pay, 2448);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM payroll_wage_allocations"), 1);

    // All 88 hours allocated: nothing at the own rate (88 x 30 = 2,640.00).
    in.wage_allocations = {share(88, 30)};
    item = update_payroll_item(*db, *r.id, *e.id, in);
    ASSERT_TRUE(item) << item.error().message;
    EXPECT_EQ(item->regular_pay, 2640);
    EXPECT_DOUBLE_EQ(item->own_rate_hours, 0);
}

TEST_F(PayrollPaidTest, ASalariedLineTakesNoWageAllocation) {
    // 40 hours at base 38.50 with health and welfare 9.00 and pension 6.25 to plans would be booked
    // nowhere on a salary: refused, the line as it was, and the report shows nothing for the month.
    Employee e = store(salaried(52000));
    PayRun r = run();
    PayrollInput in;
    in.regular_hours = 80;
    WageAllocationInput a = share(40, 38.50);
    a.health_welfare_rate = 9;
    a.pension_rate = 6.25;
    in.wage_allocations = {a};
    auto refused = update_payroll_item(*db, *r.id, *e.id, in);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "Validation error: Wage allocations can only be made for hourly employees");
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM payroll_wage_allocations"), 0);
    // An allocation an older file kept on a salaried line is no prevailing wage paid.
    const std::int64_t item = value<std::int64_t>("SELECT id FROM payroll_items WHERE pay_run_id = ?1", *r.id);
    exec("INSERT INTO payroll_wage_allocations (payroll_item_id, hours, rate, amount, base_rate) VALUES (" +
         std::to_string(item) + ", 40, 53.75, 2150, 38.50)");
    ASSERT_TRUE(approve_pay_run(*db, *r.id));
    ASSERT_TRUE(process_pay_run(*db, *r.id));
    auto report = prevailing_wage_report(*db, "2026-01-01", "2026-12-31");
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_TRUE(report->employees.empty());
    EXPECT_EQ(report->totals.total_package, 0);
}

TEST_F(PayrollPaidTest, ShareholderCoverIsWagesButNoCash) {
    exec("UPDATE company_settings SET entity_type = 's_corp'");
    Employee owner = salaried(60000, PayFrequency::monthly);
    owner.is_shareholder_owner = true;
    owner.shareholder_health_insurance = 600;
    const Employee stored = store(owner);
    PayRun r = processed_run("2026-03-06");
    ASSERT_EQ(r.items.size(), 1u);
    const PayrollItem& it = r.items[0];
    // Gross 5,000 + 600 cover = 5,600, all income-tax wages: 67,200 - 16,100 = 51,100 a year;
    // 5,800 + (51,100 - 50,400) x 0.22 = 5,954.00; / 12 = 496.17. FICA on 5,000: SS 310.00, Medicare 72.50.
    EXPECT_EQ(it.gross_pay, 5600);
    EXPECT_EQ(it.federal_tax, 496.17);
    EXPECT_EQ(it.social_security, 310);
    EXPECT_EQ(it.medicare, 72.50);
    EXPECT_EQ(it.total_deductions, 878.67);  // 496.17 + 310 + 72.50
    // The cover went to the insurer: net 5,600 - 600 - 878.67 = 4,121.33 is what leaves the bank.
    EXPECT_EQ(it.net_pay, 4121.33);
    EXPECT_EQ(r.total_net_pay, 4121.33);
    // The run's totals foot with the cover as their own figure: 5,600 - 878.67 - 600 = 4,121.33.
    EXPECT_EQ(r.total_shareholder_cover, 600);
    // Employer: SS 310 + Medicare 72.50 + FUTA 5,000 x 0.006 = 30 + SUTA 5,000 x 0.027 = 135 = 547.50.
    // 2300 holds 878.67 withheld + 547.50 = 1,426.17; wages cost 5,000 (the cover was booked when paid).
    const std::int64_t entry = value<std::int64_t>("SELECT journal_entry_id FROM pay_runs WHERE id = ?1", *r.id);
    EXPECT_THAT(lines_of(entry),
                ElementsAre("6000:5000.00:0.00", "6100:547.50:0.00", "1010:0.00:4121.33", "2300:0.00:1426.17"));
    // W-2: box 1 carries the cover, boxes 3 and 5 do not.
    const W2Line w = w2_of(2026);
    EXPECT_EQ(w.box1_wages, 5600);
    EXPECT_EQ(w.box3_ss_wages, 5000);
    EXPECT_EQ(w.box5_medicare_wages, 5000);
    EXPECT_EQ(w.box2_federal_tax, 496.17);
    // The next run's social security wages to date leave the cover out: 5,000.
    EXPECT_EQ(*year_to_date_wages(*db, *stored.id, 2026), 5000);
    // The line keeps its cover: the owner no longer being one changes no box. A line stored before
    // lines kept it has it worked out from its parts of pay (5,600 - 5,000).
    exec("UPDATE employees SET is_shareholder_owner = 0");
    EXPECT_EQ(w2_of(2026).box3_ss_wages, 5000);
    exec("UPDATE employees SET is_shareholder_owner = 1");
    exec("UPDATE payroll_items SET shareholder_health = NULL");
    EXPECT_EQ(w2_of(2026).box5_medicare_wages, 5000);
}

TEST_F(PayrollPaidTest, ExtraWithholdingIsIncomeTaxWithheld) {
    Employee e = salaried(52000);
    e.additional_withholding = 20;
    e.state_extra_withholding = 10;
    store(e);
    PayRun r = processed_run("2026-03-06");
    ASSERT_EQ(r.items.size(), 1u);
    const PayrollItem& it = r.items[0];
    // Federal 2026 single on 2,000 biweekly: 156.15 (35,900 taxed: 1,240 + 23,500 x 0.12 = 4,060; / 26),
    // plus 20.00 asked for = 176.15. Texas has no income tax: 0 + 10.00 asked for = 10.00.
    EXPECT_EQ(it.federal_tax, 176.15);
    EXPECT_EQ(it.state_tax, 10);
    EXPECT_EQ(it.other_deductions, 0);
    // Net 2,000 - 176.15 - 10 - 124 - 29 = 1,660.85: the employee's pay is what it was.
    EXPECT_EQ(it.net_pay, 1660.85);
    const W2Line w = w2_of(2026);
    EXPECT_EQ(w.box2_federal_tax, 176.15);
    EXPECT_EQ(w.box17_state_tax, 10);
    auto s = tax_liability_summary(*db, 2026);
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->quarters[0].employee_federal_tax, 176.15);
    EXPECT_EQ(s->quarters[0].employee_state_tax, 10);
    // State liability 10 withheld + SUTA 2,000 x 0.027 = 54: 64.00.
    EXPECT_EQ(s->quarters[0].total_state_liability, 64);
}

TEST_F(PayrollPaidTest, DeductionsBeyondThePayAreTakenInOrderAndReportedAsTaken) {
    // 32.00 an hour, weekly, paid for 5 hours: gross 160.00. Asked for: 401(k) 100, pre-tax health
    // 140, HSA 50, extra federal 25 and extra state 10, 325.00 in all.
    Employee e = hourly(32);
    e.retirement_plan_type = "401k";
    e.retirement_contribution_type = "fixed";
    e.retirement_contribution_value = 100;
    e.health_insurance_premium = 140;
    e.hsa_contribution = 50;
    e.additional_withholding = 25;
    e.state_extra_withholding = 10;
    const Employee stored = store(e);
    PayRun r = run();
    PayrollInput in;
    in.regular_hours = 5;
    ASSERT_TRUE(update_payroll_item(*db, *r.id, *stored.id, in));
    ASSERT_TRUE(approve_pay_run(*db, *r.id));
    ASSERT_TRUE(process_pay_run(*db, *r.id));
    const PayrollItem it = load_pay_run(*db, *r.id)->items.at(0);
    // By hand, the taxes first, then the plans, each round on the pre-tax deductions the last one took
    // (income tax: at most 60 x 52 = 3,120 a year, under the 16,100 deduction, so only the 25 and 10):
    //   all taken: FICA wages 0; 160 - 35 = 125 left: 401(k) 100, health 25, HSA 0.
    //   health 25: FICA wages 135, SS 8.37, Medicare 1.96; 114.67 left: health 14.67.
    //   health 14.67: FICA wages 145.33, SS 9.01, Medicare 2.11; health 13.88.
    //   health 13.88: FICA wages 146.12, SS 9.06, Medicare 2.12; health 13.82.
    //   health 13.82: FICA wages 146.18, SS 9.06, Medicare 2.12; health 13.82, settled.
    EXPECT_EQ(it.gross_pay, 160);
    EXPECT_EQ(it.federal_tax, 25);
    EXPECT_EQ(it.state_tax, 10);
    EXPECT_EQ(it.social_security, 9.06);
    EXPECT_EQ(it.medicare, 2.12);
    EXPECT_EQ(it.retirement_employee, 100);
    EXPECT_EQ(it.health_insurance, 13.82);
    EXPECT_EQ(it.hsa_contribution, 0);
    EXPECT_EQ(it.total_deductions, 160);  // 25 + 10 + 9.06 + 2.12 + 100 + 13.82
    EXPECT_EQ(it.net_pay, 0);
    EXPECT_EQ(it.deductions_not_taken, 176.18);  // health 140 - 13.82 = 126.18, HSA 50
    // Employer: SS 9.06, Medicare 2.12, FUTA 146.18 x 0.006 = 0.88, SUTA 146.18 x 0.027 = 3.95: 16.01.
    // 2300 holds the 160.00 taken and the 16.01: 176.01; no cash leaves.
    const std::int64_t entry = value<std::int64_t>("SELECT journal_entry_id FROM pay_runs WHERE id = ?1", *r.id);
    EXPECT_THAT(lines_of(entry), ElementsAre("6000:160.00:0.00", "6100:16.01:0.00", "2300:0.00:176.01"));
    auto s = tax_liability_summary(*db, 2026);
    ASSERT_TRUE(s) << s.error().message;
    const TaxLiabilityPeriod& q1 = s->quarters[0];
    EXPECT_EQ(q1.employee_federal_tax, 25);
    EXPECT_EQ(q1.employee_state_tax, 10);
    EXPECT_EQ(q1.employee_plan_deductions, 113.82);
    EXPECT_EQ(q1.total_payroll_liabilities, 176.01);
    // W-2: box 1 160 - 100 - 13.82 = 46.18; boxes 3 and 5 the FICA wages 146.18.
    const W2Line w = w2_of(2026);
    EXPECT_EQ(w.box1_wages, 46.18);
    EXPECT_EQ(w.box2_federal_tax, 25);
    EXPECT_EQ(w.box3_ss_wages, 146.18);
    EXPECT_EQ(w.box4_ss_tax, 9.06);
    EXPECT_EQ(w.box17_state_tax, 10);
}

}  // namespace
}  // namespace corvanta::test
