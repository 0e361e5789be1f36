// Bank transactions: reads, the two edits, the reconciliation states and
// the summary by state.
#include "services/banking/bank_transactions.hpp"
#include "core/money.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/transaction.hpp"
#include "services/banking/bank_rows.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace corvanta::banking {

namespace {

// The page's ids, off the index alone, in the list's order or (`oldest
// first`) the reverse: the filters given, each a fixed condition on its own
// parameter number (?7 is the search pattern, used three times), so every
// combination is its own cached statement that can use the indexes. LIMIT
// and OFFSET are the last parameters, so every variant takes all nine.
std::string page_ids(const BankTransactionFilter& f, bool oldest_first) {
    std::string sql = "SELECT t.id FROM bank_transactions t WHERE 1=1";
    if (f.bank_account_id) sql += " AND t.bank_account_id = ?1";
    if (f.date_from) sql += " AND t.transaction_date >= ?2";
    if (f.date_to) sql += " AND t.transaction_date <= ?3";
    if (f.reconciliation_status) sql += " AND t.reconciliation_status = ?4";
    if (f.min_amount) sql += " AND t.amount >= ?5";
    if (f.max_amount) sql += " AND t.amount <= ?6";
    if (f.search) sql += " AND (t.description LIKE ?7 OR t.payee LIKE ?7 OR t.memo LIKE ?7)";
    sql += oldest_first ? " ORDER BY t.transaction_date, t.id" : " ORDER BY t.transaction_date DESC, t.id DESC";
    return sql + " LIMIT ?8 OFFSET ?9";
}

// The page's rows: the joins run for the page's ids only.
std::string list_statement(const BankTransactionFilter& f, bool oldest_first) {
    return bank_transaction_select() + " WHERE bt.id IN (" + page_ids(f, oldest_first) + ")" +
           (oldest_first ? " ORDER BY bt.transaction_date, bt.id" : " ORDER BY bt.transaction_date DESC, bt.id DESC");
}

Status set_state(db::Database& db, const char* sql, std::int64_t transaction_id) {
    auto g = db.lock();
    TRY(g->execute(sql, transaction_id));
    return {};
}

}  // namespace

Result<BankTransaction> load_bank_transaction(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    static const std::string sql = bank_transaction_select() + " WHERE bt.id = ?1";
    return db::load_or_not_found<BankTransaction>(g.connection(), sql, "Bank transaction", id);
}

Result<std::vector<BankTransaction>> list_bank_transactions(db::Database& db, const BankTransactionFilter& f) {
    const db::PageWindow page = db::page_window(f.page, f.per_page, db::kBankTransactionPages);
    const auto pattern = TRY(common::search_pattern(f.search));
    auto g = db.lock();
    db::PageRead read{page.limit, page.offset, false};
    if (db::may_read_from_end(page)) {
        // The rows the filter matches: an account's list, or every
        // account's, off the counts kept per account; under any other
        // filter the same ids, without a limit.
        const bool filtered =
            f.date_from || f.date_to || f.reconciliation_status || f.min_amount || f.max_amount || f.search;
        const auto total = filtered
                               ? TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM (" + page_ids(f, false) + ")",
                                                                  f.bank_account_id, f.date_from, f.date_to,
                                                                  f.reconciliation_status, f.min_amount, f.max_amount,
                                                                  pattern, std::int64_t{-1}, std::int64_t{0}))
                               : TRY(g->query_value<std::int64_t>("SELECT COALESCE(SUM(transaction_count), 0) "
                                                                  "FROM bank_account_transaction_counts "
                                                                  "WHERE ?1 IS NULL OR bank_account_id = ?1",
                                                                  f.bank_account_id));
        read = db::read_from_nearer_end(page, total);
    }
    auto rows = TRY(g->query_all(list_statement(f, read.from_end), db::read_record<BankTransaction>, f.bank_account_id,
                                 f.date_from, f.date_to, f.reconciliation_status, f.min_amount, f.max_amount, pattern,
                                 read.limit, read.offset));
    if (read.from_end) std::reverse(rows.begin(), rows.end());
    return rows;
}

Status set_transaction_payee(db::Database& db, std::int64_t transaction_id, std::string_view payee) {
    auto g = db.lock();
    TRY(g->execute("UPDATE bank_transactions SET payee = ?1, updated_at = datetime('now') WHERE id = ?2", payee,
                   transaction_id));
    return {};
}

Status set_transaction_category(db::Database& db, std::int64_t transaction_id, std::string_view category) {
    auto g = db.lock();
    TRY(g->execute("UPDATE bank_transactions SET category = ?1, updated_at = datetime('now') WHERE id = ?2", category,
                   transaction_id));
    return {};
}

Status match_bank_transaction(db::Database& db, std::int64_t transaction_id, std::int64_t journal_entry_id) {
    auto g = db.lock();
    // One write: the checks and the match cannot be parted by another match.
    return db::with_transaction(g.connection(), [&]() -> Status {
        auto posted = TRY(g->query_optional(
            "SELECT is_posted FROM journal_entries WHERE id = ?1",
            [](const db::Row& r) { return r.get<std::optional<std::int64_t>>(0); }, journal_entry_id));
        if (!posted) return fail(AppError::not_found(fmt::format("Journal entry {} not found", journal_entry_id)));
        if (posted->value_or(0) != 1)
            return fail(AppError::validation(fmt::format("Journal entry {} is not posted", journal_entry_id)));
        if (TRY(g->query_value<std::int64_t>("SELECT EXISTS(SELECT 1 FROM bank_transactions WHERE "
                                             "matched_journal_entry_id = ?1 AND id != ?2)",
                                             journal_entry_id, transaction_id)))
            return fail(AppError::validation(
                fmt::format("Journal entry {} is already matched to another bank transaction", journal_entry_id)));
        TRY(g->execute("UPDATE bank_transactions SET matched_journal_entry_id = ?1, reconciliation_status = 'matched', "
                       "updated_at = datetime('now') WHERE id = ?2",
                       journal_entry_id, transaction_id));
        return {};
    });
}

Status reconcile_bank_transaction(db::Database& db, std::int64_t transaction_id) {
    return set_state(db,
                     "UPDATE bank_transactions SET reconciliation_status = 'reconciled', reconciled_at = "
                     "datetime('now'), updated_at = datetime('now') WHERE id = ?1",
                     transaction_id);
}

Status unmatch_bank_transaction(db::Database& db, std::int64_t transaction_id) {
    return set_state(db,
                     "UPDATE bank_transactions SET matched_journal_entry_id = NULL, reconciliation_status = "
                     "'unreconciled', reconciled_at = NULL, updated_at = datetime('now') WHERE id = ?1",
                     transaction_id);
}

Status exclude_bank_transaction(db::Database& db, std::int64_t transaction_id) {
    return set_state(db,
                     "UPDATE bank_transactions SET reconciliation_status = 'excluded', updated_at = datetime('now') "
                     "WHERE id = ?1",
                     transaction_id);
}

Result<ReconciliationSummary> reconciliation_summary(db::Database& db, std::int64_t bank_account_id) {
    ReconciliationSummary s;
    // One hold of the lock, so the counts and the sum belong together.
    auto g = db.lock();
    TRY(g->query_each(
        "SELECT reconciliation_status, COUNT(*) AS n FROM bank_transactions WHERE bank_account_id = ?1 "
        "GROUP BY reconciliation_status",
        [&](const db::Row& r) -> Status {
            auto text = TRY(r.get<std::optional<std::string_view>>(0));
            auto n = TRY(r.get<std::int32_t>(1));
            s.total += n;
            // Only the exact texts have a count of their own; others are in the total.
            auto state = text ? json::enum_from_text<ReconciliationStatus>(*text) : std::nullopt;
            if (!state) return {};
            switch (*state) {
                case ReconciliationStatus::unreconciled:
                    s.unreconciled = n;
                    break;
                case ReconciliationStatus::matched:
                    s.matched = n;
                    break;
                case ReconciliationStatus::reconciled:
                    s.reconciled = n;
                    break;
                case ReconciliationStatus::excluded:
                    s.excluded = n;
                    break;
            }
            return {};
        },
        bank_account_id));
    TRY(g->query_each(
        "SELECT amount FROM bank_transactions WHERE bank_account_id = ?1 AND reconciliation_status = 'unreconciled'",
        [&](const db::Row& r) -> Status {
            s.unreconciled_amount += TRY(r.get<Money>(0));
            return {};
        },
        bank_account_id));
    return s;
}

}  // namespace corvanta::banking
