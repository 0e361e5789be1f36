#pragma once
// The trial balance, summed from the per-account, per-day totals kept
// beside the journal.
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

Result<TrialBalanceEntry> trial_balance_line_from_row(const db::Row& r);

// Reads the per-account, per-day totals that open_company_file makes sure
// of (company_file.hpp).
Result<TrialBalance> trial_balance(db::Database& db, std::string_view as_of_date);

// Registers MONEY_SUM, the exact sum the trial balance and the reports add
// amounts up with, on the connection.
Status register_money_sum(db::Database& db);

// A MONEY_SUM column of a row, read back by its name.
Result<money::Sum> money_sum_column(const db::Row& r, std::string_view name);

}  // namespace corvanta::ledger
