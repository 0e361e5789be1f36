// Pay-run posting.
#include "services/payroll/payroll_posting.hpp"
#include "services/ledger/journal.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

// Posts hand-built pay runs and compares the resulting journal lines, written as
// account:debit:credit, with the expected ones in order. The run's totals come from an object in
// memory, but its reimbursements are read from the payroll items stored under the same run id. A
// case that expects money on 6900 must therefore store that line first and pass a net pay that
// already includes it. Other cases switch accounts off to show which account takes over and which
// refusal results when none can.
class PayRunPostingTest : public test::LedgerTest {
protected:
    // The totals are taken as given and no items are filled in. Id 5 must match the run that
    // reimburse() stores, or the reimbursements would not be found.
    static PayRun run(double gross, double deductions, double net, double employer) {
        PayRun r;
        r.id = 5;
        r.pay_run_number = "PR-1A2B3C4D";
        r.pay_period_start = "2025-06-01";
        r.pay_period_end = "2025-06-15";
        r.pay_date = "2025-06-20";
        r.total_gross_pay = Money::round(gross);
        r.total_deductions = Money::round(deductions);
        r.total_net_pay = Money::round(net);
        r.total_employer_taxes = Money::round(employer);
        return r;
    }
    // The stored run 5 with one line that pays `amount` back with the wages.
    void reimburse(double amount) {
        // The run goes first so the insert below can use id 5 again. A later call has to replace
        // the earlier amount: after 100 and then 0, nothing may reach 6900.
        exec("DELETE FROM pay_runs WHERE id = 5");
        exec("INSERT OR IGNORE INTO employees (id, first_name, last_name, pay_rate) VALUES (1, 'Ada', 'Byron', 20)");
        exec("INSERT INTO pay_runs (id, pay_run_number, pay_period_start, pay_period_end, pay_date) "
             "VALUES (5, 'PR-1A2B3C4D', '2025-06-01', '2025-06-15', '2025-06-20')");
        exec(fmt::format("INSERT INTO payroll_items (pay_run_id, employee_id, reimbursements) VALUES (5, 1, {})",
                         amount));
    }
    // A failed posting is recorded and gives an empty list, so the error is not dereferenced and
    // the caller's comparison fails too.
    std::vector<std::string> post(const PayRun& r) {
        auto id = payroll::post_pay_run(*db, r);
        EXPECT_TRUE(id) << id.error().message;
        return id ? lines_of(*id) : std::vector<std::string>{};
    }
};

TEST_F(PayRunPostingTest, OneEntryPerRun) {
    // Debits 5,000 + 400 = 5,400; less 3,800 net pay leaves 1,600 for 2300, which is the 1,200
    // withheld plus the 400 the employer owes.
    auto id = payroll::post_pay_run(*db, run(5000, 1200, 3800, 400));
    ASSERT_TRUE(id) << id.error().message;
    EXPECT_THAT(lines_of(*id),
                ElementsAre("6000:5000.00:0.00", "6100:400.00:0.00", "1010:0.00:3800.00", "2300:0.00:1600.00"));
    auto e = ledger::load_journal_entry(*db, *id);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->description, "Payroll - Pay Run PR-1A2B3C4D (2025-06-01 to 2025-06-15)");
    EXPECT_EQ(e->entry_date, "2025-06-20");
    EXPECT_EQ(e->source_type, "payroll");
    EXPECT_EQ(e->source_id, 5);
    std::vector<std::string> texts;
    for (const auto& l : e->lines) texts.push_back(std::to_string(l.line_order) + " " + l.description.value_or(""));
    EXPECT_THAT(texts,
                ElementsAre("1 Wages - Pay Run PR-1A2B3C4D", "2 Employer Taxes - Pay Run PR-1A2B3C4D",
                            "3 Net Pay - Pay Run PR-1A2B3C4D", "4 Payroll Tax Liabilities - Pay Run PR-1A2B3C4D"));
}

TEST_F(PayRunPostingTest, ReimbursementsComeFromTheLines) {
    // The lines' reimbursements go to 6900 and the net pay carries them.
    reimburse(100);
    EXPECT_THAT(post(run(5000, 1200, 3900, 400)),
                ElementsAre("6000:5000.00:0.00", "6100:400.00:0.00", "6900:100.00:0.00", "1010:0.00:3900.00",
                            "2300:0.00:1600.00"));
    // Nobody reimbursed: nothing goes to 6900, whatever the totals' difference.
    reimburse(0);
    // Net pay is a cent above 5,000 - 1,200. The liability line takes what is left, 5,400 -
    // 3,800.01 = 1,599.99, so the entry still balances.
    EXPECT_THAT(post(run(5000, 1200, 3800.01, 400)),
                ElementsAre("6000:5000.00:0.00", "6100:400.00:0.00", "1010:0.00:3800.01", "2300:0.00:1599.99"));
}

TEST_F(PayRunPostingTest, AccountsFallBack) {
    struct Case {
        std::vector<std::string> inactive;
        std::vector<std::string> booked;
    };
    const Case cases[] = {
        {{"2300"},
         {"6000:5000.00:0.00", "6100:400.00:0.00", "6900:100.00:0.00", "1010:0.00:3900.00", "2000:0.00:1600.00"}},
        {{"6900"},
         {"6000:5000.00:0.00", "6100:400.00:0.00", "6000:100.00:0.00", "1010:0.00:3900.00", "2300:0.00:1600.00"}},
        {{"6000"},
         {"6100:5000.00:0.00", "6100:400.00:0.00", "6900:100.00:0.00", "1010:0.00:3900.00", "2300:0.00:1600.00"}},
        {{"6100"},
         {"6000:5000.00:0.00", "6000:400.00:0.00", "6900:100.00:0.00", "1010:0.00:3900.00", "2300:0.00:1600.00"}},
    };
    reimburse(100);
    for (const auto& c : cases) {
        // Every account is switched on again first, so each case sees only its own accounts
        // missing.
        exec("UPDATE accounts SET is_active = 1");
        for (const auto& n : c.inactive) deactivate(n);
        EXPECT_EQ(post(run(5000, 1200, 3900, 400)), c.booked) << c.inactive[0];
    }
}

TEST_F(PayRunPostingTest, RefusalsLeaveNothing) {
    struct Case {
        std::vector<std::string> inactive;
        PayRun run;
        double reimbursed;
        std::string text;
    };
    // The error names the last account tried. Falling back is a single step: in the fourth case
    // wages can move from 6000 to 6100, but the reimbursement goes from 6900 to 6000 and stops
    // there.
    const Case cases[] = {
        {{"2300", "2000"}, run(5000, 1200, 3800, 400), 0, "Not found: Account 2000 not found"},
        {{"6000", "6100"}, run(5000, 1200, 3800, 400), 0, "Not found: Account 6100 not found"},
        {{"1010"}, run(0, 0, 0, 100), 0, "Not found: Account 1010 not found"},  // looked up whatever the amounts
        {{"6900", "6000"}, run(100, 0, 150, 0), 50, "Not found: Account 6000 not found"},
        {{}, run(0, 0, 0, 0), 0, "Validation error: Journal entry must have at least one line"},
    };
    for (const auto& c : cases) {
        reimburse(c.reimbursed);
        exec("UPDATE accounts SET is_active = 1");
        for (const auto& n : c.inactive) deactivate(n);
        auto r = payroll::post_pay_run(*db, c.run);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.text);
    }
    // Checked once after all the cases, so an entry left behind by any of them would show.
    EXPECT_EQ(count("journal_entries"), 0);
}

}  // namespace
