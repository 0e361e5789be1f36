#pragma once
// The ledger statements: profit and loss, balance sheet, the trial
// balance report and cash flow, all summed from the journal (never from an
// account's stored balance), every entry counted whatever its posted flag.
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

Result<ProfitLossReport> profit_loss(db::Database& db, std::string_view start_date, std::string_view end_date);

Result<BalanceSheetReport> balance_sheet(db::Database& db, std::string_view as_of_date);

Result<TrialBalanceReport> trial_balance_report(db::Database& db, std::string_view as_of_date);

Result<CashFlowStatement> cash_flow(db::Database& db, std::string_view start_date, std::string_view end_date);

}  // namespace corvanta::reports
