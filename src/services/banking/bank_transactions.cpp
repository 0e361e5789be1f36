// Bank transactions: reads, the two edits, the reconciliation states and
// the summary by state.
#include "services/banking/bank_transactions.hpp"
#include "core/money.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/transaction.hpp"
#include "services/banking/bank_rows.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace corvanta::banking {

namespace {

// The page's ids, off the index alone, in the list's order or (`oldest
// first`) the reverse: each filter given adds its fixed condition, so every
// combination is its own statement that can use the indexes. LIMIT and
// OFFSET are the last parameters.
void add_page_ids(sql::FilteredQuery& q, const BankTransactionFilter& f, const std::optional<std::string>& pattern,
                  bool oldest_first, const db::PageRead& read) {
    // The constant condition lets each filter below append its own " AND ..." whatever came before
    // it. The alias is t because this text also runs inside a query that already calls the same
    // table bt.
    q.append("SELECT t.id FROM bank_transactions t WHERE 1=1");
    if (f.bank_account_id) q.add(" AND t.bank_account_id = ?", *f.bank_account_id);
    // Both date bounds are inclusive, so the same day in date_from and date_to lists that one day.
    if (f.date_from) q.add(" AND t.transaction_date >= ?", *f.date_from);
    if (f.date_to) q.add(" AND t.transaction_date <= ?", *f.date_to);
    if (f.reconciliation_status) q.add(" AND t.reconciliation_status = ?", *f.reconciliation_status);
    // The bounds compare the signed amount, not its size: a minimum of 10.00 leaves out a payment
    // of -50.00, and a maximum of 0 keeps money out and zero rows.
    if (f.min_amount) q.add(" AND t.amount >= ?", *f.min_amount);
    if (f.max_amount) q.add(" AND t.amount <= ?", *f.max_amount);
    // One pattern serves all three columns. A null payee or memo makes only its own LIKE null, so
    // a hit in another column still keeps the row.
    if (pattern) q.add(" AND (t.description LIKE ? OR t.payee LIKE ? OR t.memo LIKE ?)", *pattern);
    // The id settles the order within a day. Without it, rows sharing a date could move between
    // pages, and the two directions would not be exact mirrors, which reading from the end relies
    // on.
    q.append(oldest_first ? " ORDER BY t.transaction_date, t.id" : " ORDER BY t.transaction_date DESC, t.id DESC");
    q.add_page(read.limit, read.offset);
}

// Shared by the state changes that need no check first. The statement must take the transaction's
// id as its only parameter; an id without a row changes nothing and still returns success.
Status set_state(db::Database& db, const char* sql, std::int64_t transaction_id) {
    auto g = db.lock();
    TRY(g->execute(sql, transaction_id));
    return {};
}

}  // namespace

Result<BankTransaction> load_bank_transaction(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    // Built once, on the first call; the id travels as a parameter, so the text never changes.
    static const std::string sql = bank_transaction_select() + " WHERE bt.id = ?1";
    return db::load_or_not_found<BankTransaction>(g.connection(), sql, "Bank transaction", id);
}

Result<std::vector<BankTransaction>> list_bank_transactions(db::Database& db, const BankTransactionFilter& f) {
    const db::PageWindow page = db::page_window(f.page, f.per_page, db::kBankTransactionPages);
    // A search text that is refused ends the call here, before the lock is taken.
    const auto pattern = TRY(common::search_pattern(f.search));
    // Held over the count and the page together: an offset measured from the end is right only
    // while the number of rows stays the one counted.
    auto g = db.lock();
    db::PageRead read{page.limit, page.offset, false};
    if (db::may_read_from_end(page)) {
        // The rows the filter matches: an account's list, or every
        // account's, off the counts kept per account; under any other
        // filter the same ids, without a limit.
        const bool filtered =
            f.date_from || f.date_to || f.reconciliation_status || f.min_amount || f.max_amount || f.search;
        // An account id alone does not count as a filter, since the kept counts can be narrowed by
        // account. COALESCE turns the null sum of no count rows into 0.
        sql::FilteredQuery count(filtered ? "SELECT COUNT(*) FROM ("
                                          : "SELECT COALESCE(SUM(transaction_count), 0) "
                                            "FROM bank_account_transaction_counts WHERE 1=1");
        if (filtered) {
            // The page's own conditions are reused, so the count covers exactly the rows being
            // paged. A limit of -1 means no limit in SQLite.
            add_page_ids(count, f, pattern, false, {-1, 0, false});
            count.append(")");
        } else if (f.bank_account_id) {
            count.add(" AND bank_account_id = ?", *f.bank_account_id);
        }
        // With 1000 matching rows, the 50 at offset 950 are the first 50 of the reverse order, so
        // a late page need not step over all the rows before it.
        read = db::read_from_nearer_end(page, TRY(count.value<std::int64_t>(g.connection())));
    }
    // The page's rows: the joins run for the page's ids only.
    sql::FilteredQuery q(bank_transaction_select() + " WHERE bt.id IN (");
    add_page_ids(q, f, pattern, read.from_end, read);
    // IN keeps no order, so the rows are sorted again here, in the direction the ids were picked.
    q.append(read.from_end ? ") ORDER BY bt.transaction_date, bt.id"
                           : ") ORDER BY bt.transaction_date DESC, bt.id DESC");
    auto rows = TRY(q.all(g.connection(), db::read_record<BankTransaction>));
    // Rows read oldest first are turned round, so the caller gets newest first either way.
    if (read.from_end) std::reverse(rows.begin(), rows.end());
    return rows;
}

// Changes the payee alone; the bank's description, the match and the reconciliation state stay as
// they are.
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

// Repeats the conditions find_transaction_matches sets on its candidates, apart from the date
// window and score, so a proposal that has gone stale or an entry chosen by hand is still tested.
// The first failed check returns before anything is written.
Status match_bank_transaction(db::Database& db, std::int64_t transaction_id, std::int64_t journal_entry_id) {
    auto g = db.lock();
    // One write: the checks and the match cannot be parted by another match.
    return db::with_transaction(g.connection(), [&]() -> Status {
        // The ledger account the transaction's bank account keeps its money in.
        auto ledger = TRY(g->query_optional(
            "SELECT a.id, a.account_number FROM bank_transactions t JOIN bank_accounts b ON b.id = t.bank_account_id "
            "LEFT JOIN accounts a ON a.id = b.ledger_account_id WHERE t.id = ?1",
            [](const db::Row& r) -> Result<std::pair<std::optional<std::int64_t>, std::optional<std::string>>> {
                // There are two kinds of nothing here: no row means the transaction was not found,
                // while a row with a null id means its bank account has no ledger account on file,
                // which skips the account check below.
                return std::pair{TRY(r.get<std::optional<std::int64_t>>(0)), TRY(r.get<std::optional<std::string>>(1))};
            },
            transaction_id));
        if (!ledger) return fail(db::not_found_error("Bank transaction", transaction_id));
        auto posted = TRY(g->query_optional(
            "SELECT is_posted FROM journal_entries WHERE id = ?1",
            [](const db::Row& r) { return r.get<std::optional<std::int64_t>>(0); }, journal_entry_id));
        if (!posted) return fail(AppError::not_found(fmt::format("Journal entry {} not found", journal_entry_id)));
        // A null is_posted counts as not posted.
        if (posted->value_or(0) != 1)
            return fail(AppError::business_rule(fmt::format("Journal entry {} is not posted", journal_entry_id)));
        // A match says the bank's line is this entry's movement of the account.
        if (ledger->first &&
            !TRY(g->query_value<std::int64_t>(
                "SELECT EXISTS(SELECT 1 FROM journal_entry_lines WHERE journal_entry_id = ?1 AND account_id = ?2)",
                journal_entry_id, *ledger->first)))
            return fail(
                AppError::business_rule(fmt::format("Journal entry {} does not post to account {} of this bank account",
                                                    journal_entry_id, ledger->second.value_or(""))));
        // The transaction itself is left out, so matching it again to the entry it already has
        // succeeds.
        if (TRY(g->query_value<std::int64_t>("SELECT EXISTS(SELECT 1 FROM bank_transactions WHERE "
                                             "matched_journal_entry_id = ?1 AND id != ?2)",
                                             journal_entry_id, transaction_id)))
            return fail(AppError::business_rule(
                fmt::format("Journal entry {} is already matched to another bank transaction", journal_entry_id)));
        // Replaces any earlier match of this transaction, which frees the former entry, since this
        // column is what marks an entry as claimed.
        TRY(g->execute("UPDATE bank_transactions SET matched_journal_entry_id = ?1, reconciliation_status = 'matched', "
                       "updated_at = datetime('now') WHERE id = ?2",
                       journal_entry_id, transaction_id));
        return {};
    });
}

// The matched entry is kept, so it stays claimed and is not proposed for other transactions.
Status reconcile_bank_transaction(db::Database& db, std::int64_t transaction_id) {
    return set_state(db,
                     "UPDATE bank_transactions SET reconciliation_status = 'reconciled', reconciled_at = "
                     "datetime('now'), updated_at = datetime('now') WHERE id = ?1",
                     transaction_id);
}

// Clears the match, the state and the reconciliation time together. The entry can then be proposed
// again, and the amount counts as unreconciled again.
Status unmatch_bank_transaction(db::Database& db, std::int64_t transaction_id) {
    return set_state(db,
                     "UPDATE bank_transactions SET matched_journal_entry_id = NULL, reconciliation_status = "
                     "'unreconciled', reconciled_at = NULL, updated_at = datetime('now') WHERE id = ?1",
                     transaction_id);
}

// Takes the row out of the unreconciled amount but leaves its match in place; an entry matched
// before stays claimed until unmatch_bank_transaction clears it.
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
            // Added before the state is read: 5 unreconciled, 2 matched and 1 with a null state
            // give a total of 8, though the named counts add up to 7.
            s.total += n;
            // Only the exact texts have a count of their own; others are in the total.
            auto state = text ? json::enum_from_text<ReconciliationStatus>(*text) : std::nullopt;
            if (!state) return {};
            // Plain assignment is enough, as GROUP BY yields one row for each state text.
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
            // Amounts keep their sign, so the result is a net figure: 100.00 in and 30.00 out give
            // 70.00. With no unreconciled rows it keeps its starting value.
            s.unreconciled_amount += TRY(r.get<Money>(0));
            return {};
        },
        bank_account_id));
    return s;
}

}  // namespace corvanta::banking
