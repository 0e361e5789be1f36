#pragma once
// Bank accounts linked to ledger accounts. Nothing in banking posts to
// the ledger.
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

// "Account name cannot be empty", "Institution name cannot be blank".
Status validate_bank_account(const BankAccount& account);

// Inactive accounts too; "Bank account {} not found" when there is none.
Result<BankAccount> load_bank_account(db::Database& db, std::int64_t id);

// The active accounts by name, byte-wise.
Result<std::vector<BankAccount>> list_active_bank_accounts(db::Database& db);

Result<BankAccount> create_bank_account(db::Database& db, const BankAccount& account);

// The bare "Bank account ID required" without an id.
Result<BankAccount> update_bank_account(db::Database& db, const BankAccount& account);

// Deactivates; the row, its transactions and mappings stay.
Status delete_bank_account(db::Database& db, std::int64_t id);

}  // namespace corvanta::banking
