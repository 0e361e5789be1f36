#pragma once
// The chart of accounts: account types, accounts, their checks and lookups.
//
// Every operation takes the re-entrant database lock itself and opens a
// transaction only in autocommit mode, so a caller's transaction is joined.

#include "core/error.hpp"
#include "core/money.hpp"
#include "db/connection.hpp"
#include "models/ledger.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::ledger {

Result<Account> account_from_row(const db::Row& r);

Result<AccountType> account_type_from_row(const db::Row& r);

Result<Account> load_account(db::Database& db, std::int64_t id);

Result<std::int64_t> insert_account(db::Database& db, const Account& account);

Result<std::vector<Account>> list_active_accounts(db::Database& db);

Result<std::vector<AccountType>> list_account_types(db::Database& db);

Status validate_account(const Account& account);

Result<Account> create_account(db::Database& db, const Account& account);

// A system account is left as it is, without an error.
Result<Account> update_account(db::Database& db, const Account& account);

}  // namespace corvanta::ledger
