// The actual side of budgets: what was posted to an account over a period,
// stored into a budget's items on request, compared with the budgeted
// amounts, and the alerts whose threshold has been reached.
//
// Budget actuals count posted entries only, which the trial balance's day
// totals (every entry) cannot tell apart; summing an account's lines with
// their entries' flags costs an entry lookup per line (over a tenth of a
// second for a busy account on a large book, per item). So the posted
// lines are also totalled per account and day, in ledger_posted_day_totals,
// kept exact by triggers on the journal tables, the posted flag included.
#include "services/budgets/budget_actuals.hpp"
#include "core/money.hpp"
#include "db/money_sum.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/budgets/budget_service.hpp"

#include <fmt/format.h>

#include <cmath>

namespace corvanta::budgets {

namespace {

// The actual as an exact sum; callers round nothing.
Result<money::Sum> account_actual(db::Connection& c, std::int64_t account_id, std::string_view start,
                                  std::string_view end) {
    auto net = TRY(c.query_row(
        "SELECT MONEY_SUM(total_debits) AS debits, MONEY_SUM(total_credits) AS credits FROM ledger_posted_day_totals"
        " WHERE account_id = ?1 AND entry_date >= ?2 AND entry_date <= ?3",
        [](const db::Row& r) -> Result<money::Sum> {
            return TRY(money_sum::column(r, "debits")) - TRY(money_sum::column(r, "credits"));
        },
        account_id, start, end));
    // An account without a row has no lines either; its actual is 0 on
    // either side.
    auto normal = TRY(c.query_optional(
        "SELECT at.normal_balance FROM accounts a JOIN account_types at ON at.id = a.account_type_id WHERE a.id = ?1",
        [](const db::Row& r) { return r.get<std::string>(0); }, account_id));
    if (normal && *normal != "debit") return money::Sum{} - net;
    return net;
}

// An alert fires when the actual is at least the threshold's share of the
// budget, judged in whole numbers (cents, and millionths of a percent), so
// 570 of 1000 (56.99999999999999 % in binary) reaches a threshold of 57.
bool reaches(Money actual, Money budgeted, double threshold_percent) {
    const __int128 threshold = std::llround(threshold_percent * 1e6);
    return static_cast<__int128>(actual.cents()) * 100'000'000 >= threshold * budgeted.cents();
}

Result<TriggeredAlert> triggered_from_row(const db::Row& r) {
    TriggeredAlert a;
    a.alert_id = TRY(r.get<std::int64_t>(r.column_index("alert_id")));
    a.budget_id = TRY(r.get<std::int64_t>(r.column_index("budget_id")));
    a.budget_name = TRY(r.get<std::string>(r.column_index("budget_name")));
    a.budget_item_id = TRY(r.get<std::optional<std::int64_t>>(r.column_index("budget_item_id")));
    a.account_name = TRY(r.get<std::optional<std::string>>(r.column_index("account_name")));
    a.alert_type = TRY(r.get<std::string>(r.column_index("alert_type")));
    a.threshold_percent = TRY(r.get<double>(r.column_index("threshold_percent")));
    a.budgeted_amount = TRY(r.get<Money>(r.column_index("budgeted_amount")));
    a.actual_amount = TRY(r.get<Money>(r.column_index("actual_amount")));
    a.current_percent = percent_of(a.actual_amount, a.budgeted_amount);
    return a;
}

}  // namespace

Result<Money> compute_account_actual(db::Database& db, std::int64_t account_id, std::string_view start_date,
                                     std::string_view end_date) {
    auto g = db.lock();
    return TRY(account_actual(g.connection(), account_id, start_date, end_date)).money();
}

Status refresh_budget_actuals(db::Database& db, std::int64_t budget_id) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        auto items = TRY(list_budget_items(db, budget_id));
        for (const auto& item : items) {
            money::Sum actual =
                TRY(account_actual(g.connection(), item.account_id, item.period_start, item.period_end));
            // The actual keeps its sign (refunds beyond spending are less
            // than nothing spent), so every screen works out the one
            // variance, budgeted less actual, from what is stored.
            TRY(g->execute("UPDATE budget_items SET actual_amount = ?1, variance = ?2, updated_at = datetime('now') "
                           "WHERE id = ?3",
                           actual.money(), item.budgeted_amount - actual.money(), *item.id));
        }
        return recompute_budget_totals(g.connection(), budget_id);
    });
}

Result<BudgetVsActualReport> budget_vs_actual(db::Database& db, std::int64_t budget_id) {
    auto g = db.lock();
    Budget b = TRY(load_budget(db, budget_id));
    BudgetVsActualReport r;
    r.budget_id = budget_id;
    r.budget_name = b.name;
    r.fiscal_year = b.fiscal_year;
    r.start_date = b.start_date;
    r.end_date = b.end_date;
    r.items = TRY(g->query_all(
        "SELECT bi.account_id AS account_id, a.account_number AS account_number, a.name AS account_name,"
        " at.category AS account_category, bi.budgeted_amount AS budgeted_amount, bi.actual_amount AS actual_amount"
        " FROM budget_items bi JOIN accounts a ON a.id = bi.account_id JOIN account_types at ON at.id = a.account_type_id"
        " WHERE bi.budget_id = ?1 ORDER BY a.account_number",
        [](const db::Row& row) -> Result<BudgetVsActualLine> {
            auto l = TRY(db::read_record<BudgetVsActualLine>(row));
            l.variance = l.budgeted_amount - l.actual_amount;
            l.variance_percent = percent_of(l.variance, l.budgeted_amount);
            l.is_over_budget = l.actual_amount > l.budgeted_amount;
            return l;
        },
        budget_id));
    for (const auto& l : r.items) {
        if (is_income(l.account_category)) {
            r.income_budgeted += l.budgeted_amount;
            r.income_actual += l.actual_amount;
        } else {
            r.total_budgeted += l.budgeted_amount;
            r.total_actual += l.actual_amount;
        }
    }
    r.total_variance = r.total_budgeted - r.total_actual;
    r.total_variance_percent = percent_of(r.total_variance, r.total_budgeted);
    return r;
}

Result<std::vector<TriggeredAlert>> triggered_alerts(db::Database& db) {
    auto g = db.lock();
    // Whole-budget alerts first, then item alerts.
    auto rows = TRY(g->query_all(
        "SELECT ba.id AS alert_id, ba.budget_id AS budget_id, b.name AS budget_name,"
        " ba.budget_item_id AS budget_item_id, NULL AS account_name, ba.alert_type AS alert_type,"
        " ba.threshold_percent AS threshold_percent, b.total_budgeted AS budgeted_amount,"
        " b.total_spent AS actual_amount, 0 AS pass"
        " FROM budget_alerts ba JOIN budgets b ON b.id = ba.budget_id"
        " WHERE ba.is_enabled = 1 AND ba.budget_item_id IS NULL AND b.status = 'active' AND b.total_budgeted > 0"
        " UNION ALL "
        "SELECT ba.id, ba.budget_id, b.name, ba.budget_item_id, a.name, ba.alert_type, ba.threshold_percent,"
        " bi.budgeted_amount, bi.actual_amount, 1"
        " FROM budget_alerts ba JOIN budget_items bi ON bi.id = ba.budget_item_id"
        " JOIN accounts a ON a.id = bi.account_id JOIN budgets b ON b.id = ba.budget_id"
        " WHERE ba.is_enabled = 1 AND b.status = 'active' AND bi.budgeted_amount > 0"
        " ORDER BY pass, alert_id",
        triggered_from_row));
    std::vector<TriggeredAlert> out;
    for (auto& a : rows)
        if (reaches(a.actual_amount, a.budgeted_amount, a.threshold_percent)) out.push_back(std::move(a));
    return out;
}

}  // namespace corvanta::budgets
