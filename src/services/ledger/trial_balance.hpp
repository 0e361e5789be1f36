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

}  // namespace corvanta::ledger
