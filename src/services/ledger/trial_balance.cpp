// The trial balance, read from per-account, per-day totals of the journal.
//
// Grouping every journal line with its entry's date costs one entry lookup
// per line (seconds on a million lines, even with covering indexes). The
// journal is append-only, so the sums per account and entry date are kept
// beside it in ledger_day_totals by triggers on the journal tables: every
// writer of journal rows, in every transaction, keeps them exact, and a
// rollback takes them back with the rows. The table is derived data: it is
// filled from the journal when it is first created, and rebuilt whenever
// one of its parts is missing (a backup restored from before it existed).
#include "db/transaction.hpp"
#include "services/ledger/trial_balance.hpp"
#include "core/money.hpp"

#include <fmt/format.h>

#include <cstring>

namespace corvanta::ledger {

namespace {

// The per-day totals' table, its five triggers, its filling and its
// removal, for a table of every entry's lines or of posted entries' only.
// The texts are made from the program's own constants (the table's name
// and the fixed posted conditions), never from outside input.
struct DayTotalsText {
    std::string schema, fill, drop, parts;
};

DayTotalsText day_totals_text(std::string_view table, bool posted_only) {
    // The conditions a posted-only table adds; empty for every entry.
    const std::string_view je_posted = posted_only ? " AND je.is_posted = 1" : "";
    const std::string_view posted = posted_only ? " AND is_posted = 1" : "";
    const std::string_view old_posted = posted_only ? " OLD.is_posted = 1 AND" : "";
    const std::string_view new_posted = posted_only ? " AND NEW.is_posted = 1" : "";
    const std::string_view watched = posted_only ? "entry_date, is_posted" : "entry_date";
    const std::string_view changed =
        posted_only ? "OLD.entry_date IS NOT NEW.entry_date OR OLD.is_posted IS NOT NEW.is_posted"
                    : "OLD.entry_date IS NOT NEW.entry_date";
    const std::string add_conflict = fmt::format(
        " ON CONFLICT (account_id, entry_date) DO UPDATE SET total_debits = total_debits + excluded.total_debits,"
        " total_credits = total_credits + excluded.total_credits, line_count = line_count + excluded.line_count;");
    // The NEW line on its entry's date.
    const std::string add_new_line = fmt::format(
        " INSERT INTO {0} (account_id, entry_date, total_debits, total_credits, line_count)"
        " SELECT NEW.account_id, je.entry_date, COALESCE(NEW.debit_amount, 0), COALESCE(NEW.credit_amount, 0), 1"
        " FROM journal_entries je WHERE je.id = NEW.journal_entry_id{1}{2}",
        table, je_posted, add_conflict);
    // The OLD line out while its entry still exists (in a cascade from the
    // entry, the entry is gone here and its own trigger has done it).
    const std::string take_old_line = fmt::format(
        " UPDATE {0} SET total_debits = total_debits - COALESCE(OLD.debit_amount, 0),"
        " total_credits = total_credits - COALESCE(OLD.credit_amount, 0), line_count = line_count - 1"
        " WHERE account_id = OLD.account_id"
        " AND entry_date = (SELECT entry_date FROM journal_entries WHERE id = OLD.journal_entry_id{1});"
        " DELETE FROM {0} WHERE account_id = OLD.account_id AND line_count <= 0;",
        table, posted);
    // Every line of the OLD entry out of its date.
    auto of_old_entry = [&](std::string_view column, std::string_view what) {
        return fmt::format(" {0} = {0} - (SELECT {1} FROM journal_entry_lines l"
                           " WHERE l.journal_entry_id = OLD.id AND l.account_id = {2}.account_id)",
                           column, what, table);
    };
    const std::string take_old_entry = fmt::format(
        " UPDATE {0} SET{1},{2},{3} WHERE{4} entry_date = OLD.entry_date"
        " AND account_id IN (SELECT account_id FROM journal_entry_lines WHERE journal_entry_id = OLD.id);"
        " DELETE FROM {0} WHERE entry_date = OLD.entry_date AND line_count <= 0;",
        table, of_old_entry("total_debits", "COALESCE(SUM(l.debit_amount), 0)"),
        of_old_entry("total_credits", "COALESCE(SUM(l.credit_amount), 0)"), of_old_entry("line_count", "COUNT(*)"),
        old_posted);
    DayTotalsText t;
    t.schema = fmt::format(
        "CREATE TABLE IF NOT EXISTS {0} ("
        " account_id INTEGER NOT NULL, entry_date TEXT NOT NULL,"
        " total_debits REAL NOT NULL DEFAULT 0, total_credits REAL NOT NULL DEFAULT 0,"
        " line_count INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (account_id, entry_date)) WITHOUT ROWID;"
        "CREATE TRIGGER IF NOT EXISTS {0}_line_insert AFTER INSERT ON journal_entry_lines BEGIN{1} END;"
        "CREATE TRIGGER IF NOT EXISTS {0}_line_delete AFTER DELETE ON journal_entry_lines BEGIN{2} END;"
        "CREATE TRIGGER IF NOT EXISTS {0}_line_update"
        " AFTER UPDATE OF journal_entry_id, account_id, debit_amount, credit_amount ON journal_entry_lines"
        " BEGIN{2}{1} END;"
        "CREATE TRIGGER IF NOT EXISTS {0}_entry_delete BEFORE DELETE ON journal_entries BEGIN{3} END;"
        "CREATE TRIGGER IF NOT EXISTS {0}_entry_redate AFTER UPDATE OF {4} ON journal_entries WHEN {5}"
        " BEGIN{3} INSERT INTO {0} (account_id, entry_date, total_debits, total_credits, line_count)"
        " SELECT l.account_id, NEW.entry_date, COALESCE(SUM(l.debit_amount), 0), COALESCE(SUM(l.credit_amount), 0),"
        " COUNT(*) FROM journal_entry_lines l WHERE l.journal_entry_id = NEW.id{6} GROUP BY l.account_id{7} END;",
        table, add_new_line, take_old_line, take_old_entry, watched, changed, new_posted, add_conflict);
    t.fill = fmt::format(
        "DELETE FROM {0};"
        "INSERT INTO {0} (account_id, entry_date, total_debits, total_credits, line_count)"
        " SELECT l.account_id, je.entry_date, COALESCE(SUM(l.debit_amount), 0), COALESCE(SUM(l.credit_amount), 0),"
        " COUNT(*) FROM journal_entry_lines l JOIN journal_entries je ON je.id = l.journal_entry_id"
        " WHERE 1 = 1{1} GROUP BY l.account_id, je.entry_date;",
        table, je_posted);
    static constexpr std::string_view kTriggers[] = {"line_insert", "line_delete", "line_update", "entry_delete",
                                                     "entry_redate"};
    t.parts = fmt::format("'{}'", table);
    for (auto trigger : kTriggers) {
        t.drop += fmt::format("DROP TRIGGER IF EXISTS {}_{};", table, trigger);
        t.parts += fmt::format(", '{}_{}'", table, trigger);
    }
    t.drop += fmt::format("DROP TABLE IF EXISTS {};", table);
    return t;
}

constexpr std::int64_t kDayTotalsParts = 6;  // the table and its five triggers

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
    if (debit_side) l.entry.debit_balance = l.net.rounded();
    else l.entry.credit_balance = l.net.abs().rounded();
    return l;
}

}  // namespace

Result<money::Sum> money_sum_column(const db::Row& r, std::string_view name) {
    return money_sum_from_text(TRY(named<std::string_view>(r, name)));
}

Status ensure_day_totals_table(db::Database& db, std::string_view table, bool posted_only) {
    auto g = db.lock();
    const DayTotalsText text = day_totals_text(table, posted_only);
    auto parts =
        TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name IN (" + text.parts + ")"));
    if (parts == kDayTotalsParts) return {};
    return db::with_transaction(g.connection(), [&]() -> Status {
        // A partial set may have missed writes: build it all again.
        TRY(g->execute_batch(text.drop));
        TRY(g->execute_batch(text.schema));
        TRY(g->execute_batch(text.fill));
        return {};
    });
}

Status ensure_day_totals(db::Database& db) {
    {
        auto g = db.lock();
        int rc = sqlite3_create_function_v2(g->handle(), "MONEY_SUM", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                            nullptr, &money_sum_step, &money_sum_final, nullptr);
        if (rc != SQLITE_OK) return fail(db::app_error_from_db(g->handle(), rc));
    }
    return ensure_day_totals_table(db, "ledger_day_totals", false);
}

Result<TrialBalanceEntry> trial_balance_line_from_row(const db::Row& r) {
    return TRY(trial_balance_line(r)).entry;
}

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
        if (l.debits.sign() <= 0 && l.credits.sign() <= 0) continue;  // nothing booked as of the date
        if (l.net.sign() > 0) debits += l.net;
        else credits -= l.net;
        tb.entries.push_back(std::move(l.entry));
    }
    tb.total_debits = debits.rounded();
    tb.total_credits = credits.rounded();
    tb.is_balanced = debits.closer_than(credits, money::kCent);
    return tb;
}

}  // namespace corvanta::ledger
