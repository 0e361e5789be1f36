#pragma once
// Storing a parsed statement's transactions in a bank account.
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

// Stores every transaction the account does not hold yet, as unreconciled
// rows under one new batch id, and stamps the account: all or nothing. A
// transaction with an id is a duplicate when the account holds that id;
// one without is a duplicate while the account holds as many rows of its
// date, amount and description as the call has shown so far.
Result<BankImportResult> import_bank_transactions(db::Database& db, std::int64_t bank_account_id,
                                                  const std::vector<ParsedTransaction>& transactions);

}  // namespace corvanta::banking
