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

}  // namespace
}  // namespace corvanta::test
