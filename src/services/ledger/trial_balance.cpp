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

#include <fmt/format.h>

#include <cstring>

namespace corvanta::ledger {

namespace {

// MONEY_SUM(x): the amounts of a group added up exactly, each as whole
// millionths of a unit (as money::Sum takes them), in 128 bits; the total
// in millionths as decimal text, "0" for a group of nothing but NULLs.
// SUM over REAL would add the group in binary floating point (figures such
// as 145740298.35000026 on a large book), SUM over integers fails once the
// total passes 64 bits; this costs the same as the built-in SUM.
// The engine's aggregate buffer is aligned for 8 bytes only, a Sum needs 16:
// it is copied in and out rather than used in place.
void money_sum_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
    void* slot = sqlite3_aggregate_context(ctx, sizeof(money::Sum));
    if (!slot) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
    money::Sum total;
    std::memcpy(&total, slot, sizeof total);  // zero bytes on the first row: an empty Sum
    total.add(sqlite3_value_double(argv[0]));
    std::memcpy(slot, &total, sizeof total);
}

void money_sum_final(sqlite3_context* ctx) {
    void* slot = sqlite3_aggregate_context(ctx, 0);
    money::Sum total;
    if (slot) std::memcpy(&total, slot, sizeof total);
    __int128 m = total.micros();
    char buf[48];
    char* p = buf + sizeof buf;
    const bool negative = m < 0;
    unsigned __int128 u = negative ? -static_cast<unsigned __int128>(m) : static_cast<unsigned __int128>(m);
    do {
        *--p = static_cast<char>('0' + static_cast<int>(u % 10));
        u /= 10;
    } while (u != 0);
    if (negative) *--p = '-';
    sqlite3_result_text(ctx, p, static_cast<int>(buf + sizeof buf - p), SQLITE_TRANSIENT);
}

// A MONEY_SUM result read back.
Result<money::Sum> money_sum_from_text(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 38)
        return fail(AppError::database(fmt::format("Invalid money sum: {}", text)));
    __int128 m = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return fail(AppError::database(fmt::format("Invalid money sum: {}", text)));
        m = m * 10 + (c - '0');
    }
    return money::Sum::of_micros(negative ? -m : m);
}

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
    l.debits = TRY(money_sum_column(r, "debits"));
    l.credits = TRY(money_sum_column(r, "credits"));
    l.net = l.debits - l.credits;
    // Shown on the side of its net, whatever the normal balance; a zero net
    // falls on the debit side of a debit account, else on the credit side.
    bool debit_side = normal == "debit" ? l.net.sign() >= 0 : l.net.sign() > 0;
    if (debit_side) l.entry.debit_balance = total_in_cents(l.net);
    else l.entry.credit_balance = total_in_cents(l.net.abs());
    return l;
}

}  // namespace

Result<money::Sum> money_sum_column(const db::Row& r, std::string_view name) {
    return money_sum_from_text(TRY(named<std::string_view>(r, name)));
}

Status register_money_sum(db::Database& db) {
    auto g = db.lock();
    int rc = sqlite3_create_function_v2(g->handle(), "MONEY_SUM", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                        nullptr, &money_sum_step, &money_sum_final, nullptr);
    if (rc != SQLITE_OK) return fail(db::app_error_from_db(g->handle(), rc));
    return {};
}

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
        "WHERE a.is_active = 1 GROUP BY a.id ORDER BY a.account_number",
        trial_balance_line, as_of_date));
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
