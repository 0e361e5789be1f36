// Budgets, their items and alerts: reads, checked writes, and the totals
// that follow the items.
#include "services/budgets/budget_service.hpp"
#include "core/money.hpp"
#include "db/audit.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/money_sum.hpp"
#include "db/record_rows.hpp"
#include "services/common/audit_text.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

#include <cmath>

namespace corvanta::budgets {

namespace {

// The column names come from the Budget record itself, so a field added there is selected here
// without touching this text.
const std::string kBudgetById = "SELECT " + db::column_list<Budget>() + " FROM budgets WHERE id = ?1";

// The columns named here are the ones a write leaves out: the id and both stamps. The two totals
// are not among them, so a budget write stores the totals it is given, and they stand until an
// item write recomputes them.
const db::WrittenColumns<Budget> kBudgetColumns({"id", "created_at", "updated_at"});
const std::string kInsertBudget = kBudgetColumns.insert_into("budgets");
// updated_at is left out of the written columns, so the update has to set it in its own clause.
const std::string kUpdateBudget = kBudgetColumns.update_by_id("budgets", "updated_at = datetime('now')");
// An item stays in the budget it was made in.
const db::WrittenColumns<BudgetItem> kItemInsertColumns({"id", "created_at", "updated_at"});
const std::string kInsertItem = kItemInsertColumns.insert_into("budget_items");
const db::WrittenColumns<BudgetItem> kItemUpdateColumns({"id", "budget_id", "created_at", "updated_at"});
// budget_id is left out here but not in the insert list, which is what keeps an edit from moving
// an item to another budget.
const std::string kUpdateItem = kItemUpdateColumns.update_by_id("budget_items", "updated_at = datetime('now')");
// So does an alert; the time it last fired is the check's to set.
const db::WrittenColumns<BudgetAlert> kAlertInsertColumns({"id", "last_triggered_at", "created_at"});
const std::string kInsertAlert = kAlertInsertColumns.insert_into("budget_alerts");
const db::WrittenColumns<BudgetAlert> kAlertUpdateColumns({"id", "budget_id", "last_triggered_at", "created_at"});
const std::string kUpdateAlert = kAlertUpdateColumns.update_by_id("budget_alerts");

// The item as stored: its variance is always budgeted less actual.
BudgetItem item_row(const BudgetItem& item) {
    // Works on a copy, so a variance sent by the caller is ignored and the caller's item stays as
    // it was. Budgeted 500.00 with actual 620.00 stores -120.00.
    BudgetItem row = item;
    row.variance = item.budgeted_amount - item.actual_amount;
    return row;
}

// The account is an inner join because every item is shown under its account number. Type, class
// and location are left joins, so an item that lacks one of them is still listed, with that name
// null.
const std::string kBudgetItems =
    "SELECT " + db::column_list<BudgetItem>("bi") +
    ", a.account_number AS account_number, a.name AS account_name, c.name AS class_name, l.name AS location_name,"
    " at.category AS account_category"
    " FROM budget_items bi JOIN accounts a ON a.id = bi.account_id LEFT JOIN account_types at ON at.id = a.account_type_id"
    " LEFT JOIN classes c ON c.id = bi.class_id LEFT JOIN locations l ON l.id = bi.location_id"
    " WHERE bi.budget_id = ?1 ORDER BY a.account_number";

// is_enabled reads true only when it is 1, as the fired alerts judge it.
const std::string kBudgetAlerts =
    "SELECT ba.id AS id, ba.budget_id AS budget_id, ba.budget_item_id AS budget_item_id,"
    " ba.alert_type AS alert_type, ba.threshold_percent AS threshold_percent,"
    " ba.is_enabled AS is_enabled, ba.last_triggered_at AS last_triggered_at,"
    " ba.created_at AS created_at, b.name AS budget_name, a.name AS account_name"
    " FROM budget_alerts ba JOIN budgets b ON b.id = ba.budget_id"
    " LEFT JOIN budget_items bi ON bi.id = ba.budget_item_id LEFT JOIN accounts a ON a.id = bi.account_id"
    " WHERE ba.budget_id = ?1 ORDER BY ba.created_at, ba.id";

// The WHERE 1=1 gives the filters something to follow, as each is added as " AND ...". Counting in
// a subquery keeps one row per budget and gives 0 for a budget without items.
const std::string kListBudgets =
    "SELECT " + db::column_list<BudgetSummary>("b") +
    ", (SELECT COUNT(*) FROM budget_items WHERE budget_id = b.id) AS item_count FROM budgets b WHERE 1=1";

// Variance and percent are worked out from the two totals on each read. With 1000.00 budgeted and
// 250.00 spent, the variance is 750.00 and the percent 75.0, the share still unspent. An overspent
// budget gives negative figures.
Result<BudgetSummary> budget_summary_from_row(const db::Row& r) {
    BudgetSummary s = TRY(db::read_record<BudgetSummary>(r));
    s.variance = s.total_budgeted - s.total_spent;
    s.variance_percent = percent_of(s.variance, s.total_budgeted);
    return s;
}

// Names the budget by year and name only, so a change to its dates or totals does not show in the
// audit text.
std::string budget_audit(const Budget& b) {
    json::Value v = json::Value::object();
    v["fiscal_year"] = b.fiscal_year;
    v["name"] = b.name;
    return audit::text(v);
}

}  // namespace

// An exact match, case included. The SQL in recompute_budget_totals spells out the same word, so
// the two have to change together.
bool is_income(std::string_view account_category) { return account_category == "revenue"; }

Status recompute_budget_totals(db::Connection& c, std::int64_t budget_id) {
    // Added up exactly, so the totals are whole cents as the items are. The
    // budget's totals are its spending: revenue items stay out.
    auto totals = TRY(c.query_row(
        "SELECT MONEY_SUM(bi.budgeted_amount) AS budgeted, MONEY_SUM(bi.actual_amount) AS spent FROM budget_items bi"
        " JOIN accounts a ON a.id = bi.account_id JOIN account_types at ON at.id = a.account_type_id"
        " WHERE bi.budget_id = ?1 AND at.category <> 'revenue'",
        [](const db::Row& r) -> Result<std::pair<Money, Money>> {
            // A sum without GROUP BY returns one row even when no item matches, so an empty budget
            // still reaches the update. A sum that cannot be read as money returns an error here,
            // before the budget is touched.
            return std::pair{TRY(money_sum::column(r, "budgeted")).money(), TRY(money_sum::column(r, "spent")).money()};
        },
        budget_id));
    TRY(c.execute(
        "UPDATE budgets SET total_budgeted = ?2, total_spent = ?3, updated_at = datetime('now') WHERE id = ?1",
        budget_id, totals.first, totals.second));
    return {};
}

// Dividing cents by cents cancels the unit: 2500 of 10000 cents is 25.0. The result is neither
// rounded nor capped, so a part above the base passes 100 and a negative part gives a negative
// percent. The sign test also keeps a zero base from being divided by.
double percent_of(Money part, Money base) {
    return base.sign() > 0 ? static_cast<double>(part.cents()) / static_cast<double>(base.cents()) * 100.0 : 0.0;
}

// The first check that fails ends the validation, so the order decides which message is returned.
// Nothing here needs the database, and callers run it before they open a transaction.
Status validate_budget(const Budget& b) {
    TRY(common::validate_not_empty(b.name, "Budget name"));
    TRY(common::validate_date(b.start_date, "Start date"));
    TRY(common::validate_date(b.end_date, "End date"));
    TRY(common::validate_non_negative_amount(b.total_budgeted, "Total budgeted"));
    TRY(common::validate_amount(b.total_spent, "Total spent"));
    return {};
}

// The variance is not checked because item_row replaces it before the item is stored.
Status validate_budget_item(const BudgetItem& item) {
    TRY(common::validate_date(item.period_start, "Period start"));
    TRY(common::validate_date(item.period_end, "Period end"));
    TRY(common::validate_non_negative_amount(item.budgeted_amount, "Budgeted amount"));
    TRY(common::validate_amount(item.actual_amount, "Actual amount"));
    return {};
}

// Covers only what the alert itself can show. Whether its item belongs to its budget needs a
// query, which check_alert_item makes inside the write.
Status validate_budget_alert(const BudgetAlert& alert) {
    return common::validate_percent(alert.threshold_percent, "Threshold percent");
}

// Takes the lock itself and is also called by functions here that already hold it, so the lock
// must be one that the same thread can take again.
Result<Budget> load_budget(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<Budget>(g.connection(), kBudgetById, "Budget", id);
}

// A filter that is absent adds no condition, so an empty filter lists every budget. The search
// pattern is settled before the lock is taken, and a failure there returns without a query.
Result<std::vector<BudgetSummary>> list_budgets(db::Database& db, const BudgetFilter& f) {
    const auto pattern = TRY(common::search_pattern(f.search));
    sql::FilteredQuery q(kListBudgets);
    // Each value is bound to a plain ? by position, so a condition and its value have to be added
    // in the same call.
    if (f.fiscal_year) q.add(" AND b.fiscal_year = ?", std::int64_t{*f.fiscal_year});
    // The unary + keeps SQLite from using this condition for an index, which leaves that choice to
    // the other conditions, such as the fiscal year. The status filter below does the same.
    if (f.budget_type) q.add(" AND +b.budget_type = ?", *f.budget_type);
    if (f.status) q.add(" AND +b.status = ?", *f.status);
    if (pattern) q.add(" AND b.name LIKE ?", *pattern);
    q.append(" ORDER BY b.fiscal_year DESC, b.start_date DESC");
    auto g = db.lock();
    return q.all(g.connection(), budget_summary_from_row);
}

Result<std::vector<BudgetItem>> list_budget_items(db::Database& db, std::int64_t budget_id) {
    auto g = db.lock();
    // The variance as the report works it out, whatever an older file stored.
    return g->query_all(
        kBudgetItems,
        [](const db::Row& r) -> Result<BudgetItem> {
            BudgetItem item = TRY(db::read_record<BudgetItem>(r));
            item.variance = item.budgeted_amount - item.actual_amount;
            return item;
        },
        budget_id);
}

Result<std::vector<BudgetAlert>> list_budget_alerts(db::Database& db, std::int64_t budget_id) {
    auto g = db.lock();
    return g->query_all(kBudgetAlerts, db::read_record<BudgetAlert>, budget_id);
}

Result<BudgetWithItems> load_budget_with_items(db::Database& db, std::int64_t id) {
    auto g = db.lock();  // one state of the budget for all three parts
    BudgetWithItems out;
    // An unknown id ends here with "not found". The two lists below would only come back empty for
    // it, so this load has to be one of the steps.
    out.budget = TRY(load_budget(db, id));
    out.items = TRY(list_budget_items(db, id));
    out.alerts = TRY(list_budget_alerts(db, id));
    return out;
}

Result<std::vector<std::int32_t>> list_fiscal_years(db::Database& db) {
    auto g = db.lock();
    return g->query_all("SELECT DISTINCT fiscal_year FROM budgets ORDER BY fiscal_year DESC",
                        [](const db::Row& r) { return r.get<std::int32_t>(0); });
}

Result<std::int64_t> create_budget(db::Database& db, const Budget& b) {
    TRY(validate_budget(b));
    return db::audited_insert(db, "budgets", budget_audit(b), [&]() -> Result<std::int64_t> {
        auto g = db.lock();
        TRY(kBudgetColumns.execute(g.connection(), kInsertBudget, b));
        // Read under the same lock, straight after the insert. A later insert on this connection,
        // such as the audit row, would replace the value.
        return g->last_insert_rowid();
    });
}

Status update_budget(db::Database& db, const Budget& b) {
    TRY(validate_budget(b));
    // Has to come before the id is dereferenced below.
    TRY(db::require_id(b.id, "Budget"));
    auto g = db.lock();
    // The result is not passed through TRY on purpose: a budget that cannot be loaded leaves the
    // old text empty and the update goes on, matching no row for an unknown id. The lock above
    // spans this read and the write, so the old text describes the row being replaced.
    auto before = load_budget(db, *b.id);
    return db::audited_write(db, "budgets", *b.id, "UPDATE", before ? budget_audit(*before) : std::string(),
                             budget_audit(b), [&]() -> Status {
                                 TRY(kBudgetColumns.execute(g.connection(), kUpdateBudget, b, *b.id));
                                 return {};
                             });
}

Status delete_budget(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    // Loaded before the delete because the audit text needs the year and name, which are gone
    // afterwards. Unlike an update, an unknown id fails here.
    Budget before = TRY(load_budget(db, id));
    return db::audited_delete(db, "budgets", id, budget_audit(before), [&]() -> Status {
        // Items and alerts go with it by cascade.
        TRY(g->execute("DELETE FROM budgets WHERE id = ?1", id));
        return {};
    });
}

// The item is inserted first and the totals are summed after it; the other way round, the new
// amounts would be missing from them. If the sum fails, the insert is undone with it.
Result<std::int64_t> create_budget_item(db::Database& db, const BudgetItem& item) {
    TRY(validate_budget_item(item));
    json::Value v = json::Value::object();
    v["account_id"] = item.account_id;
    v["budget_id"] = item.budget_id;
    return db::audited_insert(db, "budget_items", audit::text(v), [&]() -> Result<std::int64_t> {
        auto g = db.lock();
        TRY(kItemInsertColumns.execute(g.connection(), kInsertItem, item_row(item)));
        std::int64_t id = g->last_insert_rowid();
        TRY(recompute_budget_totals(g.connection(), item.budget_id));
        return id;
    });
}

// If the item is stored in budget 3 and the page sends budget 5, the item stays in 3, the totals
// of 3 are recomputed and those of 5 are left alone.
Status update_budget_item(db::Database& db, const BudgetItem& item) {
    TRY(validate_budget_item(item));
    TRY(db::require_id(item.id, "Budget item"));
    json::Value v = json::Value::object();
    v["budget_id"] = item.budget_id;
    v["budgeted_amount"] = item.budgeted_amount.units();
    auto g = db.lock();
    return db::audited_write(db, "budget_items", *item.id, "UPDATE", std::string(), audit::text(v), [&]() -> Status {
        // The item stays in its budget: that budget's totals move, whatever
        // budget the page sent.
        auto stored = TRY(g->query_optional(
            "SELECT budget_id FROM budget_items WHERE id = ?1", [](const db::Row& r) { return r.get<std::int64_t>(0); },
            *item.id));
        // Without a stored row there is no budget to recompute, so this ends before any write and
        // counts as success.
        if (!stored) return {};
        TRY(kItemUpdateColumns.execute(g.connection(), kUpdateItem, item_row(item), *item.id));
        return recompute_budget_totals(g.connection(), *stored);
    });
}

Status delete_budget_item(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    // The item row is the only link to its budget, so the budget id must be read before the row is
    // deleted; the totals are then summed without it.
    const std::int64_t budget = TRY(db::load_or_not_found<std::int64_t>(
        g.connection(), "SELECT budget_id FROM budget_items WHERE id = ?1", "Budget item", id,
        [](const db::Row& r) { return r.get<std::int64_t>(0); }));
    return db::audited_delete(db, "budget_items", id, std::string(), [&]() -> Status {
        TRY(g->execute("DELETE FROM budget_items WHERE id = ?1", id));
        return recompute_budget_totals(g.connection(), budget);
    });
}

namespace {

// An alert watches an item of its own budget, or the whole budget: one of
// another budget's would be judged against figures the alert's budget does
// not hold, and would vanish with that budget.
Status check_alert_item(db::Connection& c, std::int64_t budget_id, std::optional<std::int64_t> item_id) {
    // An alert without an item watches the whole budget, so there is nothing to look up.
    if (!item_id) return {};
    auto owner = TRY(c.query_optional(
        "SELECT budget_id FROM budget_items WHERE id = ?1", [](const db::Row& r) { return r.get<std::int64_t>(0); },
        *item_id));
    // owner is empty when no such item exists, and an empty optional is unequal to any id, so an
    // unknown item fails with the same message as one from another budget.
    if (owner != budget_id)
        return fail(AppError::validation(fmt::format("Budget item {} is not in budget {}", *item_id, budget_id)));
    return {};
}

}  // namespace

// The item check runs inside the transaction and under the lock, so the item cannot be deleted
// between the check and the insert.
Result<std::int64_t> create_budget_alert(db::Database& db, const BudgetAlert& alert) {
    TRY(validate_budget_alert(alert));
    json::Value v = json::Value::object();
    v["alert_type"] = alert.alert_type;
    v["budget_id"] = alert.budget_id;
    return db::audited_insert(db, "budget_alerts", audit::text(v), [&]() -> Result<std::int64_t> {
        auto g = db.lock();
        TRY(check_alert_item(g.connection(), alert.budget_id, alert.budget_item_id));
        TRY(kAlertInsertColumns.execute(g.connection(), kInsertAlert, alert));
        return g->last_insert_rowid();
    });
}

// last_triggered_at is not among the written columns, so editing an alert keeps the time it last
// fired.
Status update_budget_alert(db::Database& db, const BudgetAlert& alert) {
    TRY(validate_budget_alert(alert));
    TRY(db::require_id(alert.id, "Alert"));
    json::Value v = json::Value::object();
    v["budget_id"] = alert.budget_id;
    v["threshold_percent"] = audit::number(alert.threshold_percent);
    auto g = db.lock();
    return db::audited_write(db, "budget_alerts", *alert.id, "UPDATE", std::string(), audit::text(v), [&]() -> Status {
        // The alert stays in the budget it was made in.
        auto stored = TRY(g->query_optional(
            "SELECT budget_id FROM budget_alerts WHERE id = ?1",
            [](const db::Row& r) { return r.get<std::int64_t>(0); }, *alert.id));
        // The item is of the budget the edit names, as a new alert's must be.
        TRY(check_alert_item(g.connection(), alert.budget_id, alert.budget_item_id));
        // With the alert stored in budget 3 and an edit that names budget 5 and an item of 5, the
        // check above passes and this one fails. An item is therefore accepted only if it also
        // belongs to the budget the alert stays in.
        if (stored) TRY(check_alert_item(g.connection(), *stored, alert.budget_item_id));
        TRY(kAlertUpdateColumns.execute(g.connection(), kUpdateAlert, alert, *alert.id));
        return {};
    });
}

// No total depends on an alert, so nothing is recomputed. The row is not looked up first, and a
// delete that matches nothing is no error in this step.
Status delete_budget_alert(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::audited_delete(db, "budget_alerts", id, std::string(), [&]() -> Status {
        TRY(g->execute("DELETE FROM budget_alerts WHERE id = ?1", id));
        return {};
    });
}

}  // namespace corvanta::budgets
