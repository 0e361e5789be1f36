// The ledger side of payroll: one entry per processed pay run.
#include "services/payroll/payroll_posting.hpp"
#include "core/money.hpp"
#include "db/transaction.hpp"
#include "services/ledger/fixed_accounts.hpp"
#include "services/ledger/journal.hpp"
#include "services/payroll/payroll_rows.hpp"

#include <fmt/format.h>

namespace corvanta::payroll {

namespace {

// The account by number, else its fallback; the fallback's own error when
// neither is active. Only a missing account falls back, never a failed read.
Result<std::int64_t> account_or_fallback(db::Database& db, std::string_view number, std::string_view fallback) {
    auto id = ledger::find_account_id_by_number(db, number);
    if (id || id.error().kind != AppError::Kind::NotFound) return id;
    return ledger::find_account_id_by_number(db, fallback);
}

}  // namespace

Result<std::int64_t> post_pay_run(db::Database& db, const PayRun& run) {
    // The run's totals are sums of whole-cent lines, so the entry balances
    // exactly: what is still owed is what the other lines leave.
    const Money gross = run.total_gross_pay;
    const Money net = run.total_net_pay;
    const Money taxes = run.total_employer_taxes;
    JournalEntry e = ledger::service_entry(
        run.pay_date,
        fmt::format("Payroll - Pay Run {} ({} to {})", run.pay_run_number, run.pay_period_start, run.pay_period_end),
        "payroll", run.id);

    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        // Looked up whatever the amounts, so a missing 1010 fails even a
        // run without net pay.
        std::int64_t wages = TRY(account_or_fallback(db, fixed_accounts::kWages, fixed_accounts::kPayrollTaxes));
        std::int64_t employer = TRY(account_or_fallback(db, fixed_accounts::kPayrollTaxes, fixed_accounts::kWages));
        std::int64_t checking = TRY(ledger::find_account_id_by_number(db, fixed_accounts::kChecking));
        std::int64_t liabilities =
            TRY(account_or_fallback(db, fixed_accounts::kPayrollLiabilities, fixed_accounts::kPayables));
        // Paid back with the wages: the lines' own reimbursements, never a
        // difference of the totals.
        const Money reimbursed = TRY(g->query_value<Money>(
            "SELECT MONEY_SUM(reimbursements) / 1e6 FROM payroll_items WHERE pay_run_id = ?1", run.id));
        // A shareholder's health cover counts in gross pay for income tax
        // only: the premium was paid (and booked) when the insurer was
        // paid, so it is no wage cost of the run and no cash.
        static const std::string cover_sql = "SELECT MONEY_SUM(" + detail::shareholder_cover_sql("pi", "e") +
                                             ") / 1e6 FROM payroll_items pi LEFT JOIN employees e "
                                             "ON e.id = pi.employee_id WHERE pi.pay_run_id = ?1";
        const Money cover = TRY(g->query_value<Money>(cover_sql, run.id));
        const Money wage_cost = gross - cover;
        // What the employer owes plans beside the wages: prevailing-wage
        // fringes paid to plans and the retirement match.
        const Money benefits = TRY(g->query_value<Money>(
            "SELECT MONEY_SUM(COALESCE(employer_fringe_cost, 0) + COALESCE(retirement_employer, 0)) / 1e6 "
            "FROM payroll_items WHERE pay_run_id = ?1",
            run.id));

        const std::string& n = run.pay_run_number;
        Money debits, credits;
        auto add = [&](std::int64_t account, std::string text, Money debit, Money credit) {
            debits += debit;
            credits += credit;
            e.lines.push_back(ledger::entry_line(account, std::move(text), debit, credit,
                                                 static_cast<std::int32_t>(e.lines.size() + 1)));
        };
        if (wage_cost.sign() > 0) add(wages, fmt::format("Wages - Pay Run {}", n), wage_cost, Money{});
        if (benefits.sign() > 0)
            add(wages, fmt::format("Employer Benefit Contributions - Pay Run {}", n), benefits, Money{});
        if (taxes.sign() > 0) add(employer, fmt::format("Employer Taxes - Pay Run {}", n), taxes, Money{});
        if (reimbursed.sign() > 0) {
            std::int64_t account =
                TRY(account_or_fallback(db, fixed_accounts::kEmployeeReimbursements, fixed_accounts::kWages));
            add(account, fmt::format("Employee Reimbursements - Pay Run {}", n), reimbursed, Money{});
        }
        if (net.sign() > 0) add(checking, fmt::format("Net Pay - Pay Run {}", n), Money{}, net);
        // What is still owed follows from the lines actually written.
        const Money owed = debits - credits;
        const std::string text = fmt::format("Payroll Tax Liabilities - Pay Run {}", n);
        if (owed.sign() > 0) add(liabilities, text, Money{}, owed);
        else if (owed.sign() < 0) add(liabilities, text, -owed, Money{});
        return ledger::post_journal_entry(db, e, ledger::EntryNumber::Generated);
    });
}

}  // namespace corvanta::payroll
