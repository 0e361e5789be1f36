#pragma once
// Bank transactions: their list, payee and category, and the
// reconciliation states. Reconciliation changes only the bank transaction.
//
// Every operation takes the re-entrant database lock itself; the writes
// that belong together (an import with its account stamp, a change with its
// audit row) run in one transaction, joined when the caller has one open.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/banking.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::banking {

// "Bank transaction {} not found" when there is no such transaction.
Result<BankTransaction> load_bank_transaction(db::Database& db, std::int64_t id);

// One page, newest date first, then the newest row.
Result<std::vector<BankTransaction>> list_bank_transactions(db::Database& db, const BankTransactionFilter& filter);

// An unknown id changes nothing and is no error.
Status set_transaction_payee(db::Database& db, std::int64_t transaction_id, std::string_view payee);

Status set_transaction_category(db::Database& db, std::int64_t transaction_id, std::string_view category);

// Each moves from any state; an unknown transaction id changes nothing.
Status match_bank_transaction(db::Database& db, std::int64_t transaction_id, std::int64_t journal_entry_id);

Status reconcile_bank_transaction(db::Database& db, std::int64_t transaction_id);

Status unmatch_bank_transaction(db::Database& db, std::int64_t transaction_id);

Status exclude_bank_transaction(db::Database& db, std::int64_t transaction_id);

// Counts by stored state and the unreconciled sum, read together.
Result<ReconciliationSummary> reconciliation_summary(db::Database& db, std::int64_t bank_account_id);

}  // namespace corvanta::banking
