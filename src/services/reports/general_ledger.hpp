#pragma once
// The general ledger: each account's lines in date order with running
// balances, whole or a page at a time.
//
// They read the derived data beside the journal: the per-account, per-day
// totals of the trial balance (ledger_day_totals) and, for the general
// ledger's lines, each account's lines in date order (ledger_account_lines).
// open_company_file makes sure of both. Amounts are added up exactly in
// millionths and sent unrounded; dates are compared as text, unvalidated.
// Each report holds the database lock from its first query to its last, so
// it never mixes two states of the books; a failed query fails the report.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/dashboard.hpp"
#include "models/reports.hpp"
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvanta::reports {

// The page the caller asks for: none of both gives the whole report; a page
// without its size takes 500 lines. Below 1 is a validation error.
Result<GeneralLedgerPage> general_ledger_page(std::optional<std::int64_t> page, std::optional<std::int64_t> per_page);

Result<GeneralLedgerReport> general_ledger(db::Database& db, std::string_view start_date, std::string_view end_date,
                                           std::optional<std::int64_t> account_id, GeneralLedgerPage page = {});

}  // namespace corvanta::reports
