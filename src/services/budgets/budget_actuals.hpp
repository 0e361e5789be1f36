#pragma once
// A budget's actual amounts found in the posted journal, budget versus
// actual and the alerts that have fired.
//
// Every write, with the totals it moves and its audit row, is one
// transaction (joined when the caller has one open); a failure leaves
// nothing behind. Actual amounts are a snapshot: they change only when an
// item is written or the budget is refreshed.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/budgets.hpp"
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvanta::budgets {

// The account's posted activity from start to end (both included, compared
// as text) on its normal side: credits minus debits for a credit account,
// debits minus credits otherwise.
Result<Money> compute_account_actual(db::Database& db, std::int64_t account_id, std::string_view start_date,
                                     std::string_view end_date);

Status refresh_budget_actuals(db::Database& db, std::int64_t budget_id);

Result<BudgetVsActualReport> budget_vs_actual(db::Database& db, std::int64_t budget_id);

Result<std::vector<TriggeredAlert>> triggered_alerts(db::Database& db);

}  // namespace corvanta::budgets
