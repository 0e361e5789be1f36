// Storing the transactions of a parsed bank statement.
#include "services/banking/bank_statement_import.hpp"
#include "db/load.hpp"
#include "db/transaction.hpp"
#include "services/common/files.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

#include <map>
#include <tuple>

namespace corvanta::banking {

namespace {

std::string new_batch_id() { return files::new_uuid(); }

// A failed test or insert ends the whole import, rolled back.
AppError import_failure(AppError e) {
    e.message = fmt::format("Failed to import transaction: {}", e.message);
    return std::move(e).as_bare();
}

}  // namespace

Result<BankImportResult> import_bank_transactions(db::Database& db, std::int64_t bank_account_id,
                                                  const std::vector<ParsedTransaction>& transactions) {
    BankImportResult result;
    result.total_transactions = static_cast<std::int64_t>(transactions.size());
    result.batch_id = new_batch_id();

    auto g = db.lock();
    auto& c = g.connection();
    TRY(db::with_transaction(c, [&]() -> Status {
        // Inside the transaction, so the account cannot go between the
        // check and the rows.
        TRY(db::load_or_not_found<std::int64_t>(c, "SELECT id FROM bank_accounts WHERE id = ?1", "Bank account",
                                                bank_account_id,
                                                [](const db::Row& r) { return r.get<std::int64_t>(0); }));
        for (std::size_t i = 0; i < transactions.size(); ++i)
            TRY(common::validate_amount(transactions[i].amount, fmt::format("Transaction {} amount", i + 1)));

        // Rows without an id: how often the call has shown each one so far.
        std::map<std::tuple<std::string, std::int64_t, std::string>, std::int64_t> shown;
        for (const auto& t : transactions) {
            bool duplicate = false;
            if (t.transaction_id) {
                // "+" keeps the engine on the transaction-id index: the
                // account's own index would walk all its rows per lookup.
                auto held = c.query_optional(
                    "SELECT 1 FROM bank_transactions WHERE transaction_id = ?2 AND +bank_account_id = ?1",
                    [](const db::Row& r) { return r.get<std::int64_t>(0); }, bank_account_id, *t.transaction_id);
                if (!held) return fail(import_failure(held.error()));
                duplicate = held->has_value();
            } else {
                // Two equal payments on one day are two rows: a row is a
                // duplicate only while the account holds as many like it as
                // the file has shown.
                std::int64_t nth = ++shown[{t.date, t.amount.cents(), t.description}];
                auto held = c.query_value<std::int64_t>(
                    "SELECT COUNT(*) FROM bank_transactions WHERE transaction_date = ?2 AND +bank_account_id = ?1 "
                    "AND amount = ?3 AND description = ?4",
                    bank_account_id, t.date, t.amount, t.description);
                if (!held) return fail(import_failure(held.error()));
                duplicate = *held >= nth;
            }
            if (duplicate) {
                ++result.duplicates_skipped;
                continue;
            }
            auto inserted = c.execute(
                "INSERT INTO bank_transactions (bank_account_id, transaction_id, transaction_date, description, "
                "original_description, amount, transaction_type, check_number, memo, reconciliation_status, "
                "import_batch_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'unreconciled', ?10)",
                bank_account_id, t.transaction_id, t.date, t.description, t.description, t.amount, t.transaction_type,
                t.check_number, t.memo, result.batch_id);
            if (!inserted) return fail(import_failure(inserted.error()));
            ++result.imported;
        }
        TRY(c.execute("UPDATE bank_accounts SET last_synced_at = datetime('now'), updated_at = datetime('now') "
                      "WHERE id = ?1",
                      bank_account_id));
        return {};
    }));
    return result;
}

}  // namespace corvanta::banking
