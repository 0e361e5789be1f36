// Storing the transactions of a parsed bank statement.
#include "services/banking/bank_statement_import.hpp"
#include "db/load.hpp"
#include "db/transaction.hpp"
#include "services/banking/bank_import.hpp"
#include "services/banking/incoming_transactions.hpp"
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
        for (std::size_t i = 0; i < transactions.size(); ++i) {
            TRY(common::validate_amount(transactions[i].amount, fmt::format("Transaction {} amount", i + 1)));
            // A row that is no day would fall outside every filter and match;
            // worded as the statement parsers word it.
            if (!is_real_date(transactions[i].date))
                return fail(AppError::validation(
                    fmt::format("Transaction {}: \"{}\" is not a real date", i + 1, transactions[i].date)));
        }

        // Rows without an id: how often the call has shown each one so far.
        std::map<std::tuple<std::string, std::int64_t, std::string>, std::int64_t> shown;
        for (const auto& t : transactions) {
            HeldTest test{bank_account_id, t.transaction_id, t.date, t.amount, t.description, 1};
            if (!t.transaction_id) test.nth = ++shown[{t.date, t.amount.cents(), t.description}];
            auto stored = store_unless_held(c, test, [&]() -> Result<BankTransaction> {
                BankTransaction row;
                row.bank_account_id = bank_account_id;
                row.transaction_id = t.transaction_id;
                row.transaction_date = t.date;
                row.description = t.description;
                row.original_description = t.description;
                row.amount = t.amount;
                row.transaction_type = t.transaction_type;
                row.check_number = t.check_number;
                row.memo = t.memo;
                row.reconciliation_status = ReconciliationStatus::unreconciled;
                row.import_batch_id = result.batch_id;
                return row;
            });
            if (!stored) return fail(import_failure(stored.error()));
            if (*stored == Incoming::held) ++result.duplicates_skipped;
            else ++result.imported;
        }
        TRY(c.execute("UPDATE bank_accounts SET last_synced_at = datetime('now'), updated_at = datetime('now') "
                      "WHERE id = ?1",
                      bank_account_id));
        return {};
    }));
    return result;
}

}  // namespace corvanta::banking
