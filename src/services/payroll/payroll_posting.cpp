// The ledger side of payroll: one entry per processed pay run.
#include "db/transaction.hpp"
#include "services/ledger/journal.hpp"
#include "services/payroll/payroll_posting.hpp"
#include "core/money.hpp"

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
    // The entry is built in whole cents so that it balances exactly: a
    // residue below half a cent in the run's totals (from rounding its
    // items) would otherwise be left out of one side only.
    const double gross = money::round_cents(run.total_gross_pay);
    const double deductions = money::round_cents(run.total_deductions);
    const double net = money::round_cents(run.total_net_pay);
    const double taxes = money::round_cents(run.total_employer_taxes);
    JournalEntry e = ledger::service_entry(run.pay_date,
                                   fmt::format("Payroll - Pay Run {} ({} to {})", run.pay_run_number,
                                               run.pay_period_start, run.pay_period_end),
                                   "payroll", run.id);

    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        // Looked up whatever the amounts, so a missing 1010 fails even a
        // run without net pay.
        std::int64_t wages = TRY(account_or_fallback(db, "6000", "6100"));
        std::int64_t employer = TRY(account_or_fallback(db, "6100", "6000"));
        std::int64_t checking = TRY(ledger::find_account_id_by_number(db, "1010"));
        std::int64_t liabilities = TRY(account_or_fallback(db, "2300", "2000"));

        const std::string& n = run.pay_run_number;
        auto add = [&](std::int64_t account, std::string text, double debit, double credit) {
            e.lines.push_back(ledger::entry_line(account, std::move(text), Money::round(debit), Money::round(credit),
                                         static_cast<std::int32_t>(e.lines.size() + 1)));
        };
        if (gross > 0) add(wages, fmt::format("Wages - Pay Run {}", n), gross, 0);
        if (taxes > 0) add(employer, fmt::format("Employer Taxes - Pay Run {}", n), taxes, 0);
        // Net pay above gross less deductions is money paid back with the wages.
        double reimbursed = money::round_cents(std::max(0.0, net - (gross - deductions)));
        if (money::above(reimbursed, money::kHalfCent)) {
            std::int64_t account = TRY(account_or_fallback(db, "6900", "6000"));
            add(account, fmt::format("Employee Reimbursements - Pay Run {}", n), reimbursed, 0);
        } else {
            reimbursed = 0;
        }
        if (net > 0) add(checking, fmt::format("Net Pay - Pay Run {}", n), 0, net);
        // What is still owed follows from the lines actually written.
        double owed = money::round_cents((gross > 0 ? gross : 0) + (taxes > 0 ? taxes : 0) + reimbursed -
                                         (net > 0 ? net : 0));
        if (money::above(owed, money::kHalfCent))
            add(liabilities, fmt::format("Payroll Tax Liabilities - Pay Run {}", n), 0, owed);
        return ledger::post_journal_entry(db, e, ledger::EntryNumber::Generated);
    });
}

}  // namespace corvanta::payroll
