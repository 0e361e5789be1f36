/*
 * Defines plain data records for budgets and, for each of them, a RecordTraits specialisation that
 * gives the JSON layer a record name and a list pairing text keys with member pointers. No
 * arithmetic happens here: variances, percentages, totals and flags are ordinary members that hold
 * what the filling code puts in them. Small records nest in larger ones, so a budget travels with
 * its items and alerts, and a report with its lines. A struct and its field list are kept in step
 * by hand, because a member left out of the list still compiles. The closing RecordList gathers
 * the record types under one name.
 */
#pragma once
// Budgets with their items and alerts, the list filter and summary, and the
// budget-versus-actual and triggered-alert results.
#include "core/money.hpp"
#include "core/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// A budget's heading row. The id is optional, so a budget that has not been given one differs from
// a budget whose id is 0. The two totals are members of their own, and nothing in the struct
// recalculates them when items change.
struct Budget {
    std::optional<std::int64_t> id;
    std::string name;
    std::int32_t fiscal_year = 0;
    // Dates are held as text. The struct checks neither their format nor that the start comes
    // before the end, so code that fills it has to do so.
    std::string start_date;
    std::string end_date;
    // Type and status are free text rather than enums, so the compiler will not catch a misspelt
    // value and comparisons depend on the exact spelling.
    std::string budget_type;
    std::string status;
    Money total_budgeted;
    Money total_spent;
    std::optional<std::string> notes;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

// One budgeted amount for an account over a period, tied to its budget by budget_id. The class and
// location are optional and may be set independently. The period has its own two dates, and
// nothing here forces them to lie within the budget's start and end.
struct BudgetItem {
    std::optional<std::int64_t> id;
    std::int64_t budget_id = 0;
    std::int64_t account_id = 0;
    std::optional<std::int64_t> class_id;
    std::optional<std::int64_t> location_id;
    std::string period_start;
    std::string period_end;
    Money budgeted_amount;
    Money actual_amount;
    // Held beside the two amounts and not derived on reading, so changing either amount leaves the
    // old variance in place until it is set again. Its field entry is a plain one, whereas the
    // summary and the report line mark theirs not_stored().
    Money variance;
    std::optional<std::string> notes;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    // Filled when items are read for display; ignored when written.
    std::optional<std::string> account_number;
    // This and the other display names are optional because an item may be built without them, and
    // because an item with no class or location has no such name to show.
    std::optional<std::string> account_name;
    std::optional<std::string> class_name;
    std::optional<std::string> location_name;
    // The category of the account's type: a revenue item budgets income,
    // which is totalled apart from the spending.
    std::optional<std::string> account_category;
};

// A rule that watches a whole budget or one item of it. Its budget_name and account_name are
// display copies like the names on BudgetItem: budget_id and budget_item_id are what identify the
// target.
struct BudgetAlert {
    std::optional<std::int64_t> id;
    std::int64_t budget_id = 0;
    std::optional<std::int64_t> budget_item_id;  // none: the whole budget
    std::string alert_type;
    double threshold_percent = 0;
    // Starts as false, so an alert built from defaults is off until something turns it on.
    bool is_enabled = false;
    // Empty means that no triggering has been recorded, which a made-up early date could not
    // express as clearly.
    std::optional<std::string> last_triggered_at;
    std::optional<std::string> created_at;
    std::optional<std::string> budget_name;
    std::optional<std::string> account_name;
};

// Search criteria for the budget list. Every member is optional, so a criterion that was not given
// can be told apart from one given as an empty string or as year 0. Test for presence before using
// the value.
struct BudgetFilter {
    std::optional<std::int32_t> fiscal_year;
    std::optional<std::string> budget_type;
    std::optional<std::string> status;
    std::optional<std::string> search;
};

// A list row: the budget's heading without its notes and timestamps, plus variance figures and an
// item count. The id is not optional here, since a row stands for a budget that already has one.
struct BudgetSummary {
    std::int64_t id = 0;
    std::string name;
    std::int32_t fiscal_year = 0;
    std::string start_date;
    std::string end_date;
    std::string budget_type;
    std::string status;
    Money total_budgeted;
    Money total_spent;
    Money variance;
    // A percentage needs a base other than zero, so code that fills this must treat a zero budget
    // as a separate case. The initial 0 cannot be told apart from a calculated result of 0.
    double variance_percent = 0;
    std::int32_t item_count = 0;
};

// Owns its parts by value, so copying it copies both vectors as well. An empty vector means there
// are no items or alerts. Nothing checks that the budget_id inside the parts matches budget.id.
struct BudgetWithItems {
    Budget budget;
    std::vector<BudgetItem> items;
    std::vector<BudgetAlert> alerts;
};

// A comparison line identified by its account. It has no item id, period, class or location, so
// items that differ in those respects cannot be told apart once their amounts are in a line.
struct BudgetVsActualLine {
    std::int64_t account_id = 0;
    std::string account_number;
    std::string account_name;
    // Decides which report totals the line counts towards, so it is a plain string here although
    // BudgetItem has it as optional. With spending lines budgeted at 100 and 50 and a revenue line
    // at 400, total_budgeted is 150 and income_budgeted is 400.
    std::string account_category;
    Money budgeted_amount;
    Money actual_amount;
    Money variance;
    double variance_percent = 0;
    // A separate flag, not a test made on reading. Whoever changes the amounts must set it again
    // together with the variance.
    bool is_over_budget = false;
};

// The budget's heading is copied in beside the lines, so the report can be shown without loading
// the Budget. The lines in items include the revenue ones, so adding them all up does not give the
// spending totals.
struct BudgetVsActualReport {
    std::int64_t budget_id = 0;
    std::string budget_name;
    std::int32_t fiscal_year = 0;
    std::string start_date;
    std::string end_date;
    std::vector<BudgetVsActualLine> items;
    // The spending: every line but the revenue ones.
    Money total_budgeted;
    Money total_actual;
    // Belongs with the two spending totals above it, so revenue lines must stay out of it and out
    // of the percentage below.
    Money total_variance;
    double total_variance_percent = 0;
    // The revenue lines apart: income is never added to spending.
    Money income_budgeted;
    // Income has no variance member of its own. A reader who needs one has to work it out from the
    // two income amounts.
    Money income_actual;
};

// A flat result for an alert that fired, with the rule's threshold next to the amounts it was
// judged on. As in BudgetAlert, an empty budget_item_id stands for the whole budget, which has no
// single account to name.
struct TriggeredAlert {
    std::int64_t alert_id = 0;
    std::int64_t budget_id = 0;
    std::string budget_name;
    std::optional<std::int64_t> budget_item_id;
    std::optional<std::string> account_name;
    std::string alert_type;
    double threshold_percent = 0;
    Money budgeted_amount;
    Money actual_amount;
    // Must be on the same scale as threshold_percent, since the two are meant to be read against
    // each other.
    double current_percent = 0;
};

}  // namespace corvanta

namespace corvanta::json {

// Specialisations have to sit in the template's own namespace, which is why corvanta::json is
// opened here. Each must also be declared before anything instantiates RecordTraits for its type.
template <>
struct RecordTraits<Budget> {
    static constexpr std::string_view name = "Budget";
    // The return type is deduced because the list's type depends on its fields and is impractical
    // to write out. The body therefore has to be visible wherever the function is called, which
    // keeps it in the header.
    static const auto& fields() {
        // A function-local static is built once, on the first call, and that step is thread-safe.
        // Later calls return a reference to the same list, which stays valid until static objects
        // are destroyed at program exit.
        static const auto f =
            make_fields(field("id", &Budget::id), field("name", &Budget::name),
                        field("fiscal_year", &Budget::fiscal_year), field("start_date", &Budget::start_date),
                        field("end_date", &Budget::end_date), field("budget_type", &Budget::budget_type),
                        field("status", &Budget::status), field("total_budgeted", &Budget::total_budgeted),
                        field("total_spent", &Budget::total_spent), field("notes", &Budget::notes),
                        field("created_at", &Budget::created_at), field("updated_at", &Budget::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<BudgetItem> {
    static constexpr std::string_view name = "BudgetItem";
    static const auto& fields() {
        // The last five entries are marked joined(). They are the members filled for display and
        // ignored on writing, so a new display-only member needs the same mark.
        static const auto f = make_fields(
            field("id", &BudgetItem::id), field("budget_id", &BudgetItem::budget_id),
            field("account_id", &BudgetItem::account_id), field("class_id", &BudgetItem::class_id),
            field("location_id", &BudgetItem::location_id), field("period_start", &BudgetItem::period_start),
            field("period_end", &BudgetItem::period_end), field("budgeted_amount", &BudgetItem::budgeted_amount),
            field("actual_amount", &BudgetItem::actual_amount), field("variance", &BudgetItem::variance),
            field("notes", &BudgetItem::notes), field("created_at", &BudgetItem::created_at),
            field("updated_at", &BudgetItem::updated_at), field("account_number", &BudgetItem::account_number).joined(),
            field("account_name", &BudgetItem::account_name).joined(),
            field("class_name", &BudgetItem::class_name).joined(),
            field("location_name", &BudgetItem::location_name).joined(),
            field("account_category", &BudgetItem::account_category).joined());
        return f;
    }
};

template <>
struct RecordTraits<BudgetAlert> {
    static constexpr std::string_view name = "BudgetAlert";
    static const auto& fields() {
        // The two names at the end are marked joined() because they belong to the budget and the
        // account, not to the alert itself.
        static const auto f = make_fields(
            field("id", &BudgetAlert::id), field("budget_id", &BudgetAlert::budget_id),
            field("budget_item_id", &BudgetAlert::budget_item_id), field("alert_type", &BudgetAlert::alert_type),
            field("threshold_percent", &BudgetAlert::threshold_percent), field("is_enabled", &BudgetAlert::is_enabled),
            field("last_triggered_at", &BudgetAlert::last_triggered_at), field("created_at", &BudgetAlert::created_at),
            field("budget_name", &BudgetAlert::budget_name).joined(),
            field("account_name", &BudgetAlert::account_name).joined());
        return f;
    }
};

template <>
struct RecordTraits<BudgetFilter> {
    static constexpr std::string_view name = "BudgetFilter";
    static const auto& fields() {
        static const auto f = make_fields(
            field("fiscal_year", &BudgetFilter::fiscal_year), field("budget_type", &BudgetFilter::budget_type),
            field("status", &BudgetFilter::status), field("search", &BudgetFilter::search));
        return f;
    }
};

template <>
struct RecordTraits<BudgetSummary> {
    static constexpr std::string_view name = "BudgetSummary";
    static const auto& fields() {
        // The variance figures are marked not_stored() and the item count joined(), while
        // total_budgeted and total_spent are plain entries. The marks separate derived figures
        // from the budget's own values.
        static const auto f = make_fields(
            field("id", &BudgetSummary::id), field("name", &BudgetSummary::name),
            field("fiscal_year", &BudgetSummary::fiscal_year), field("start_date", &BudgetSummary::start_date),
            field("end_date", &BudgetSummary::end_date), field("budget_type", &BudgetSummary::budget_type),
            field("status", &BudgetSummary::status), field("total_budgeted", &BudgetSummary::total_budgeted),
            field("total_spent", &BudgetSummary::total_spent), field("variance", &BudgetSummary::variance).not_stored(),
            field("variance_percent", &BudgetSummary::variance_percent).not_stored(),
            field("item_count", &BudgetSummary::item_count).joined());
        return f;
    }
};

template <>
struct RecordTraits<BudgetWithItems> {
    static constexpr std::string_view name = "BudgetWithItems";
    static const auto& fields() {
        // The entries refer to nested records and vectors of records, whose own RecordTraits
        // specialisations stand above this one.
        static const auto f =
            make_fields(field("budget", &BudgetWithItems::budget), field("items", &BudgetWithItems::items),
                        field("alerts", &BudgetWithItems::alerts));
        return f;
    }
};

template <>
struct RecordTraits<BudgetVsActualLine> {
    static constexpr std::string_view name = "BudgetVsActualLine";
    static const auto& fields() {
        // The three figures that follow from the two amounts are marked not_stored(): the
        // variance, its percentage and the over-budget flag.
        static const auto f = make_fields(field("account_id", &BudgetVsActualLine::account_id),
                                          field("account_number", &BudgetVsActualLine::account_number),
                                          field("account_name", &BudgetVsActualLine::account_name),
                                          field("account_category", &BudgetVsActualLine::account_category),
                                          field("budgeted_amount", &BudgetVsActualLine::budgeted_amount),
                                          field("actual_amount", &BudgetVsActualLine::actual_amount),
                                          field("variance", &BudgetVsActualLine::variance).not_stored(),
                                          field("variance_percent", &BudgetVsActualLine::variance_percent).not_stored(),
                                          field("is_over_budget", &BudgetVsActualLine::is_over_budget).not_stored());
        return f;
    }
};

template <>
struct RecordTraits<BudgetVsActualReport> {
    static constexpr std::string_view name = "BudgetVsActualReport";
    static const auto& fields() {
        // The key "items" holds BudgetVsActualLine records here but BudgetItem records in
        // BudgetWithItems, so a reader cannot treat the two lists alike.
        static const auto f = make_fields(
            field("budget_id", &BudgetVsActualReport::budget_id),
            field("budget_name", &BudgetVsActualReport::budget_name),
            field("fiscal_year", &BudgetVsActualReport::fiscal_year),
            field("start_date", &BudgetVsActualReport::start_date), field("end_date", &BudgetVsActualReport::end_date),
            field("items", &BudgetVsActualReport::items),
            field("total_budgeted", &BudgetVsActualReport::total_budgeted),
            field("total_actual", &BudgetVsActualReport::total_actual),
            field("total_variance", &BudgetVsActualReport::total_variance),
            field("total_variance_percent", &BudgetVsActualReport::total_variance_percent),
            field("income_budgeted", &BudgetVsActualReport::income_budgeted),
            field("income_actual", &BudgetVsActualReport::income_actual));
        return f;
    }
};

template <>
struct RecordTraits<TriggeredAlert> {
    static constexpr std::string_view name = "TriggeredAlert";
    static const auto& fields() {
        // Only the calculated current_percent is marked not_stored(). The threshold and both
        // amounts are plain entries.
        static const auto f = make_fields(
            field("alert_id", &TriggeredAlert::alert_id), field("budget_id", &TriggeredAlert::budget_id),
            field("budget_name", &TriggeredAlert::budget_name),
            field("budget_item_id", &TriggeredAlert::budget_item_id),
            field("account_name", &TriggeredAlert::account_name), field("alert_type", &TriggeredAlert::alert_type),
            field("threshold_percent", &TriggeredAlert::threshold_percent),
            field("budgeted_amount", &TriggeredAlert::budgeted_amount),
            field("actual_amount", &TriggeredAlert::actual_amount),
            field("current_percent", &TriggeredAlert::current_percent).not_stored());
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using BudgetRecords = json::RecordList<Budget, BudgetItem, BudgetAlert, BudgetFilter, BudgetSummary, BudgetWithItems,
                                       BudgetVsActualLine, BudgetVsActualReport, TriggeredAlert>;
}  // namespace corvanta
