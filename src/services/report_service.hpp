#pragma once
// The ledger reports: statements, trial balance, general ledger and cash
// flow, all summed from the journal (never from an account's stored
// balance), every entry counted whatever its posted flag.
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

// The page the caller asks for: none of both gives the whole report; a page
// without its size takes 500 lines. Below 1 is a validation error.
Result<GeneralLedgerPage> general_ledger_page(std::optional<std::int64_t> page, std::optional<std::int64_t> per_page);
Result<GeneralLedgerReport> general_ledger(db::Database& db, std::string_view start_date, std::string_view end_date,
                                           std::optional<std::int64_t> account_id, GeneralLedgerPage page = {});

// ---- aging --------------------------------------------------------------
// Open balances per customer or vendor by days past due on the date,
// largest total first.
Result<AgingReport> receivable_aging(db::Database& db, std::string_view as_of_date);
Result<AgingReport> payable_aging(db::Database& db, std::string_view as_of_date);
// The same buckets over all open invoices or bills (the caller holds the lock).
Result<AgingBuckets> open_invoice_buckets(db::Connection& c, std::string_view as_of_date);
Result<AgingBuckets> open_bill_buckets(db::Connection& c, std::string_view as_of_date);

// ---- dashboard ------------------------------------------------------------
// The year's figures (the UTC year when none is given) and the open
// documents' balances and counts.
Result<DashboardStats> dashboard_stats(db::Database& db, std::optional<std::int32_t> year);
// Open balances due from today to 30, 60 and 90 days on.
Result<std::vector<CashFlowProjectionPeriod>> cash_flow_projection(db::Database& db);
// The newest invoices and bills, latest document date first; a negative
// limit lists them all. A failed statement fails with the engine's words.
Result<std::vector<RecentActivity>> recent_activity(db::Database& db, std::int32_t limit);
// The three parts; one that fails is written to stderr and sent as null.
DashboardData dashboard_data(db::Database& db);
// Twelve months of revenue and expenses, and the aging of all open
// documents on the local date.
Result<DashboardChartData> dashboard_chart(db::Database& db);

// The partial indexes of open documents and the creation-order indexes the
// dashboard and the aging reports read; made by open_company_file.
Status ensure_report_indexes(db::Database& db);

// Creates (and fills, when new) ledger_account_lines and the triggers that
// keep it in step with the journal.
Status ensure_account_lines(db::Database& db);

}  // namespace corvanta::reports
