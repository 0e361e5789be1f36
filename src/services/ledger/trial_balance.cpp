// The trial balance, read from per-account, per-day totals of the journal.
//
// Grouping every journal line with its entry's date costs one entry lookup
// per line (seconds on a million lines, even with covering indexes). The
// journal is append-only, so the sums per account and entry date are kept
// beside it in ledger_day_totals by triggers on the journal tables: every
// writer of journal rows, in every transaction, keeps them exact, and a
// rollback takes them back with the rows. The table is derived data, made
// at open (src/db/derived).
#include "services/ledger/trial_balance.hpp"
#include "core/money.hpp"
#include "db/money_sum.hpp"

#include <fmt/format.h>

namespace corvanta::ledger {

namespace {

// A total to the nearest cent. Totals of many amounts may pass the range
// one amount may have (Money::round_micros caps there), so they are rounded
// here and kept whole; 64 bits of cents hold any book.
Money total_in_cents(const money::Sum& s) {
    const __int128 m = s.micros(), half = 5000;
    return Money::from_cents(static_cast<std::int64_t>(m >= 0 ? (m + half) / 10000 : -((-m + half) / 10000)));
}

// One account's line: its exact net position beside the shown figures.
struct TrialBalanceLine {
    TrialBalanceEntry entry;
    money::Sum debits, credits, net;
};

// A column of the row by its name.
template <typename T>
Result<T> named(const db::Row& r, std::string_view name) {
    int i = r.column_index(name);
    if (i < 0) return fail(AppError::database(fmt::format("Trial balance row has no column {}", name)));
    return r.get<T>(i);
}

// Columns: account_number, account_name, normal_balance, and the two
// MONEY_SUM figures as debits and credits.
Result<TrialBalanceLine> trial_balance_line(const db::Row& r) {
    TrialBalanceLine l;
    l.entry.account_number = TRY(named<std::string>(r, "account_number"));
    l.entry.account_name = TRY(named<std::string>(r, "account_name"));
    auto normal = TRY(named<std::string>(r, "normal_balance"));
    l.debits = TRY(money_sum::column(r, "debits"));
    l.credits = TRY(money_sum::column(r, "credits"));
    l.net = l.debits - l.credits;
    // Shown on the side of its net, whatever the normal balance; a zero net
    // falls on the debit side of a debit account, else on the credit side.
    bool debit_side = normal == "debit" ? l.net.sign() >= 0 : l.net.sign() > 0;
    if (debit_side) l.entry.debit_balance = total_in_cents(l.net);
    else l.entry.credit_balance = total_in_cents(l.net.abs());
    return l;
}

}  // namespace

Result<TrialBalanceEntry> trial_balance_line_from_row(const db::Row& r) { return TRY(trial_balance_line(r)).entry; }

Result<TrialBalance> trial_balance(db::Database& db, std::string_view as_of_date) {
    TrialBalance tb;
    tb.as_of_date = std::string(as_of_date);
    auto g = db.lock();
    auto lines = TRY(g->query_all(
        "SELECT a.account_number, a.name AS account_name, at.normal_balance, MONEY_SUM(t.total_debits) AS debits, "
        "MONEY_SUM(t.total_credits) AS credits "
        "FROM accounts a "
        "LEFT JOIN account_types at ON a.account_type_id = at.id "
        "LEFT JOIN ledger_day_totals t ON t.account_id = a.id AND t.entry_date <= ?1 "
        "GROUP BY a.id ORDER BY a.account_number",
        trial_balance_line, as_of_date));
    // Every account with lines, active or not, or it would not balance.
    // Each side's total is the exact sum of the nets, rounded once: adding
    // up the rounded figures could drift by a cent per account.
    money::Sum debits, credits;
    for (auto& l : lines) {
        // Nothing booked as of the date. A negative correction line (a bill
        // whose total is below its lines) still counts.
        if (l.debits.sign() == 0 && l.credits.sign() == 0) continue;
        if (l.net.sign() > 0) debits += l.net;
        else credits -= l.net;
        tb.entries.push_back(std::move(l.entry));
    }
    tb.total_debits = total_in_cents(debits);
    tb.total_credits = total_in_cents(credits);
    tb.is_balanced = tb.total_debits == tb.total_credits;
    return tb;
}

}  // namespace corvanta::ledger
