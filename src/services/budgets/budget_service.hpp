#pragma once
// Budgets: their items and alerts, and the totals that follow the items.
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

Status validate_budget(const Budget& b);

Status validate_budget_item(const BudgetItem& item);

Status validate_budget_alert(const BudgetAlert& alert);

// "Budget {} not found" for an unknown id.
Result<Budget> load_budget(db::Database& db, std::int64_t id);

Result<std::vector<BudgetSummary>> list_budgets(db::Database& db, const BudgetFilter& filter);

Result<std::vector<BudgetItem>> list_budget_items(db::Database& db, std::int64_t budget_id);

Result<std::vector<BudgetAlert>> list_budget_alerts(db::Database& db, std::int64_t budget_id);

Result<BudgetWithItems> load_budget_with_items(db::Database& db, std::int64_t id);

Result<std::vector<std::int32_t>> list_fiscal_years(db::Database& db);

Result<std::int64_t> create_budget(db::Database& db, const Budget& b);

// An id without a row changes nothing and succeeds.
Status update_budget(db::Database& db, const Budget& b);

Status delete_budget(db::Database& db, std::int64_t id);

Result<std::int64_t> create_budget_item(db::Database& db, const BudgetItem& item);

// Recomputes the totals of the budget the stored item belongs to; an id
// without a row changes nothing and succeeds.
Status update_budget_item(db::Database& db, const BudgetItem& item);

Status delete_budget_item(db::Database& db, std::int64_t id);

// Sets the budget's totals to the sums of its spending items, every one but
// the revenue ones (0 without items).
Status recompute_budget_totals(db::Connection& c, std::int64_t budget_id);
// A revenue account's item budgets income, kept apart from the spending.
bool is_income(std::string_view account_category);

// `part` in percent of `base` when the base is above 0, else 0.
double percent_of(Money part, Money base);

Result<std::int64_t> create_budget_alert(db::Database& db, const BudgetAlert& alert);

Status update_budget_alert(db::Database& db, const BudgetAlert& alert);

Status delete_budget_alert(db::Database& db, std::int64_t id);

}  // namespace corvanta::budgets
