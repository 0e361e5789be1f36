// Storage of local taxes, their brackets, assignments and recorded amounts.
#include "services/payroll_tax/local_taxes.hpp"
#include "services/payroll_tax/state_tax_tables.hpp"

#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"

#include <fmt/format.h>

namespace corvanta::payroll_tax {
namespace {

// Both reads append their own WHERE text, which relies on the alias d and the trailing space. The
// bracket count is a subquery, not a join, so a tax without brackets still gives one row with 0,
// and one with three brackets gives one row with 3.
const std::string kSelectDefinitions =
    "SELECT " + db::column_list<LocalTaxDefinition>("d") +
    ", (SELECT COUNT(*) FROM local_tax_brackets b WHERE b.local_tax_id = d.id) AS bracket_count "
    "FROM local_tax_definitions d ";

// The named columns are left out of the written ones, so whatever a record carries in them never
// reaches the table.
const db::WrittenColumns<LocalTaxDefinition> kDefinitionColumns({"id", "created_at", "updated_at"});
// Constants of one file are initialised from top to bottom, so the statements built from
// kDefinitionColumns must stay below it.
const std::string kInsertDefinition = kDefinitionColumns.insert_into("local_tax_definitions");
// updated_at is stamped by SQLite itself, in UTC, and created_at keeps its value.
const std::string kUpdateDefinition =
    kDefinitionColumns.update_by_id("local_tax_definitions", "updated_at = datetime('now')");
// Only the id is left out here: local_tax_id and display_order are written from the record, so
// they must be set before the insert.
const db::WrittenColumns<LocalTaxBracket> kLocalBracketColumns({"id"});
const std::string kInsertLocalBracket = kLocalBracketColumns.insert_into("local_tax_brackets");

}  // namespace

// ---- definitions ---------------------------------------------------------------

Result<std::vector<LocalTaxDefinition>> list_local_tax_definitions(db::Database& db, const LocalTaxFilter& filter) {
    const db::PageWindow page = db::page_window(filter.page, filter.per_page, db::kListPages);
    // WHERE 1=1 lets each filter add its own " AND ..." whether or not another came before it.
    // With only is_active set, the text becomes "WHERE 1=1 AND d.is_active = ?" followed by the
    // order and the page.
    sql::FilteredQuery q(kSelectDefinitions + "WHERE 1=1");
    // A flag the filter leaves unset adds neither text nor value. The placeholders are positional,
    // so each condition is added together with its value, and the page values come last.
    if (auto active = sql::flag_param(filter.is_active)) q.add(" AND d.is_active = ?", *active);
    if (auto employer = sql::flag_param(filter.is_employer_paid)) q.add(" AND d.is_employer_paid = ?", *employer);
    q.append(" ORDER BY d.display_order, d.name");
    q.add_page(page.limit, page.offset);
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<LocalTaxDefinition>);
}

Result<LocalTaxDefinition> load_local_tax_definition(db::Database& db, std::int64_t id) {
    static const std::string sql = kSelectDefinitions + "WHERE d.id = ?1";
    auto g = db.lock();
    return db::load_or_not_found<LocalTaxDefinition>(g.connection(), sql, "Local tax definition", id);
}

namespace {

// Insert and update both pass through here before they take the lock. The first failing check ends
// it, so a bad rate is reported ahead of a bad limit.
Status validate_definition(const LocalTaxDefinition& d) {
    TRY(validate_tax_rate(d.default_rate, "Default rate"));
    // A missing limit is accepted as it is; only one that is present, zero included, is checked.
    if (d.wage_base_limit) TRY(validate_tax_amount(*d.wage_base_limit, "Wage base limit"));
    return {};
}

// A bracket without a maximum skips both the check of that amount and the comparison of the
// bounds. The bounds are compared only once each amount has passed on its own.
Status validate_local_bracket(const LocalTaxBracket& b) {
    TRY(validate_tax_amount(b.min_income, "Minimum income"));
    if (b.max_income) {
        TRY(validate_tax_amount(*b.max_income, "Maximum income"));
        TRY(validate_bounds(b.min_income, *b.max_income, "Minimum income", "Maximum income"));
    }
    TRY(validate_tax_rate(b.rate, "Rate"));
    return validate_tax_amount(b.flat_amount, "Flat amount");
}

}  // namespace

Result<std::int64_t> insert_local_tax_definition(db::Database& db, const LocalTaxDefinition& d) {
    TRY(validate_definition(d));
    auto g = db.lock();
    TRY(kDefinitionColumns.execute(g.connection(), kInsertDefinition, d));
    // Read under the same hold of the lock as the insert; another insert on this connection in
    // between would change the answer.
    return g->last_insert_rowid();
}

Result<LocalTaxDefinition> update_local_tax_definition(db::Database& db, const LocalTaxDefinition& d) {
    TRY(db::require_id(d.id, "Local tax"));
    TRY(validate_definition(d));
    {
        auto g = db.lock();
        TRY(kDefinitionColumns.execute(g.connection(), kUpdateDefinition, d, *d.id));
    }
    // The read back also covers an id without a row: an UPDATE that matches nothing is no error in
    // SQL, and the load then answers not found.
    return load_local_tax_definition(db, *d.id);
}

Status delete_local_tax_definition(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    // Counted inside the transaction of the delete, so a pay run recorded
    // in between cannot lose its amounts to the cascade.
    return db::with_transaction(g.connection(), [&]() -> Status {
        auto used =
            TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM payroll_local_taxes WHERE local_tax_id = ?1", id));
        if (used > 0)
            return fail(AppError::business_rule(
                "Cannot delete local tax with existing payroll history. Deactivate it instead."));
        // Reached only with a count of 0. Deleting an id that has no row is no error in SQL
        // either.
        TRY(g->execute("DELETE FROM local_tax_definitions WHERE id = ?1", id));
        return {};
    });
}

Result<bool> local_tax_name_exists(db::Database& db, std::string_view name) {
    auto g = db.lock();
    // EXISTS gives exactly one row holding 0 or 1, so an unknown name is an ordinary false and not
    // a missing result.
    return TRY(g->query_value<std::int64_t>("SELECT EXISTS (SELECT 1 FROM local_tax_definitions WHERE name = ?1)",
                                            name)) != 0;
}

// ---- brackets ----------------------------------------------------------------------

Result<std::vector<LocalTaxBracket>> list_local_tax_brackets(db::Database& db, std::int64_t local_tax_id) {
    static const std::string sql =
        "SELECT " + db::column_list<LocalTaxBracket>() +
        " FROM local_tax_brackets WHERE local_tax_id = ?1 ORDER BY display_order, min_income";
    auto g = db.lock();
    return g->query_all(sql, db::read_record<LocalTaxBracket>, local_tax_id);
}

Status replace_local_tax_brackets(db::Database& db, std::int64_t local_tax_id,
                                  std::span<const LocalTaxBracket> brackets) {
    // The whole list is checked before the lock is taken, so a bad last bracket is refused before
    // any row is deleted. An empty list passes and leaves the tax without brackets.
    for (const LocalTaxBracket& b : brackets) TRY(validate_local_bracket(b));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        TRY(g->execute("DELETE FROM local_tax_brackets WHERE local_tax_id = ?1", local_tax_id));
        std::int32_t position = 0;
        // Each bracket is copied because the span is read-only and the next two lines overwrite
        // fields.
        for (LocalTaxBracket row : brackets) {
            row.local_tax_id = local_tax_id;
            // The caller's own display_order is dropped. Since list_local_tax_brackets sorts by
            // this column first, the brackets come back in the order given here, even when their
            // minimum incomes are not ascending.
            row.display_order = position++;
            TRY(kLocalBracketColumns.execute(g.connection(), kInsertLocalBracket, row));
        }
        return {};
    });
}

// ---- employee assignments ----------------------------------------------------------------

Result<std::vector<EmployeeLocalTax>> list_employee_local_taxes(db::Database& db, std::int64_t employee_id) {
    // Only is_active decides which assignments are listed; effective_date and end_date play no
    // part in the selection.
    static const std::string sql =
        "SELECT " + db::column_list<EmployeeLocalTax>("et") +
        ", d.name AS tax_name, d.jurisdiction AS tax_jurisdiction, d.default_rate AS default_rate "
        "FROM employee_local_taxes et JOIN local_tax_definitions d ON d.id = et.local_tax_id "
        "WHERE et.employee_id = ?1 AND et.is_active = 1 ORDER BY d.display_order, d.name";
    auto g = db.lock();
    return g->query_all(sql, db::read_record<EmployeeLocalTax>, employee_id);
}

// ON CONFLICT needs a unique index on (employee_id, local_tax_id); SQLite rejects the statement
// without one. Assigning a tax again after its removal reuses the inactive row under its old id,
// and is_active from the record makes it active again.
Result<std::int64_t> assign_local_tax_to_employee(db::Database& db, const EmployeeLocalTax& a) {
    if (a.rate_override) TRY(validate_tax_rate(*a.rate_override, "Custom rate"));
    auto g = db.lock();
    // The upsert answers the row's own id also when it updated an existing
    // one (the last inserted id would then name another row).
    return g->query_value<std::int64_t>(
        "INSERT INTO employee_local_taxes (employee_id, local_tax_id, rate_override, is_active, effective_date, "
        "end_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
        "ON CONFLICT (employee_id, local_tax_id) DO UPDATE SET rate_override = excluded.rate_override, "
        "is_active = excluded.is_active, effective_date = excluded.effective_date, end_date = excluded.end_date "
        "RETURNING id",
        a.employee_id, a.local_tax_id, a.rate_override, a.is_active, a.effective_date, a.end_date);
}

Status remove_local_tax_from_employee(db::Database& db, std::int64_t employee_id, std::int64_t local_tax_id) {
    auto g = db.lock();
    // A pair that was never assigned matches no row, which SQL does not treat as an error.
    TRY(g->execute("UPDATE employee_local_taxes SET is_active = 0 WHERE employee_id = ?1 AND local_tax_id = ?2",
                   employee_id, local_tax_id));
    return {};
}

// ---- recorded amounts ------------------------------------------------------------------------

Result<std::vector<PayrollLocalTax>> list_payroll_item_local_taxes(db::Database& db, std::int64_t payroll_item_id) {
    // The plain JOIN drops no amount as long as definitions are deleted through
    // delete_local_tax_definition, which refuses one that amounts still refer to.
    static const std::string sql = "SELECT " + db::column_list<PayrollLocalTax>("pt") +
                                   ", d.name AS tax_name FROM payroll_local_taxes pt "
                                   "JOIN local_tax_definitions d ON d.id = pt.local_tax_id "
                                   "WHERE pt.payroll_item_id = ?1 ORDER BY pt.id";
    auto g = db.lock();
    return g->query_all(sql, db::read_record<PayrollLocalTax>, payroll_item_id);
}

// The LEFT JOINs give a tax without amounts one row whose plt.id is null, and the first half of
// the WHERE keeps it. Dates compare as text, so both bounds must be written like the stored pay
// dates, with zero-padded parts: '2024-04-01' sorts before '2024-12-01', but '2024-4-01' sorts
// after it.
Result<std::vector<LocalTaxSummary>> local_tax_summary(db::Database& db, std::string_view start_date,
                                                       std::string_view end_date) {
    // Summed exactly, so many amounts add up to the cent they make.
    static const std::string sql =
        "SELECT d.id AS local_tax_id, d.name AS tax_name, d.jurisdiction AS jurisdiction, "
        "MONEY_SUM(plt.taxable_wages) / 1e6 AS total_taxable_wages, "
        "MONEY_SUM(plt.tax_amount) / 1e6 AS total_tax_amount, "
        "d.is_employer_paid AS is_employer_paid "
        "FROM local_tax_definitions d "
        "LEFT JOIN payroll_local_taxes plt ON plt.local_tax_id = d.id "
        "LEFT JOIN payroll_items pi ON pi.id = plt.payroll_item_id "
        "LEFT JOIN pay_runs pr ON pr.id = pi.pay_run_id "
        "WHERE plt.id IS NULL OR (pr.status = 'processed' AND pr.pay_date BETWEEN ?1 AND ?2) "
        "GROUP BY d.id ORDER BY d.display_order, d.name";
    auto g = db.lock();
    return g->query_all(sql, db::read_record<LocalTaxSummary>, start_date, end_date);
}

}  // namespace corvanta::payroll_tax
