// The employee roster: list, read, create, update, delete.
#include "services/payroll/payroll_employees.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "services/common/validators.hpp"
#include "services/payroll/payroll_rows.hpp"

#include <fmt/format.h>

#include <cmath>
#include <utility>

namespace corvanta::payroll {

namespace {

// Keeps the rows of the employees table, with the pay figures checked before anything is written.
// Creating and updating follow one path: validate_employee_amounts first, then the statement under
// the database lock, then load_employee to hand back the row as stored, under a second hold of the
// lock. The SELECT built here on first use serves the reads of whole records, which add their own
// WHERE clause. Deleting counts the employee's history and removes the row within a single hold.
const std::string& employee_select() {
    static const std::string sql = "SELECT " + detail::coalesced_columns<Employee>("e") + " FROM employees e";
    return sql;
}

// Creation and update write every stored column but the id and the stamps.
const db::WrittenColumns<Employee> kEmployeeWritten({"id", "created_at", "updated_at"});
// Both statements are built from kEmployeeWritten when the program starts, so it must stay defined
// above them: objects in one file are initialized in the order they appear.
const std::string kInsertEmployee = kEmployeeWritten.insert_into("employees");
const std::string kUpdateEmployee = kEmployeeWritten.update_by_id("employees", "updated_at = datetime('now')");

// The pay rate and the extra withholding an employee asks for are never
// negative and within the books' range; benefit amounts are never negative.
Status validate_employee_amounts(const Employee& e) {
    // The first pair fixes the element type for the bare braces after it. The loop stops at the
    // first figure that fails, so the error names one field.
    for (const auto& [value, label] : {std::pair{e.pay_rate, "Pay rate"},
                                       {e.extra_withholding, "Extra withholding"},
                                       {e.additional_withholding, "Additional withholding"},
                                       {e.state_extra_withholding, "Extra state withholding"}}) {
        TRY(common::validate_non_negative(value, label));
        TRY(common::validate_amount(value, label));
    }
    // A negative benefit would pay the employee more than gross and book
    // the difference as owed.
    for (const auto& [value, label] : {std::pair{e.health_insurance_premium, "Health insurance premium"},
                                       {e.dental_insurance_premium, "Dental insurance premium"},
                                       {e.vision_insurance_premium, "Vision insurance premium"},
                                       {e.hsa_contribution, "HSA contribution"},
                                       {e.retirement_contribution_value, "Retirement contribution"},
                                       {e.employer_match_percent, "Employer match percent"},
                                       {e.employer_match_limit, "Employer match limit"},
                                       {e.shareholder_health_insurance, "Shareholder health insurance"}})
        TRY(common::validate_non_negative(value, label));
    // A share of gross pay above all of it, or overtime paid below the
    // regular rate, is a slip: -1 paid overtime as a deduction.
    if (e.retirement_contribution_type == "percent")
        TRY(common::validate_percent(e.retirement_contribution_value, "Retirement contribution"));
    // Written as a negated test so that NaN fails too, since NaN >= 1 is false. 1 and 1.5 pass;
    // 0.99 and infinity do not.
    if (!(e.overtime_multiplier >= 1 && std::isfinite(e.overtime_multiplier)))
        return fail(AppError::validation("Overtime multiplier must be at least 1"));
    return {};
}

}  // namespace

Result<std::vector<EmployeeSummary>> list_employees(db::Database& db, const EmployeeFilter& filter) {
    // WHERE 1=1 lets each optional filter start with AND, whichever of them are set.
    static const std::string head = "SELECT " + db::column_list<EmployeeSummary>() +
                                    ", first_name || ' ' || last_name AS full_name FROM employees WHERE 1=1";
    const db::PageWindow page = db::page_window(filter.page, filter.per_page, db::kPayrollPages);
    const auto search = TRY(common::search_pattern(filter.search));
    sql::FilteredQuery q(head);
    if (search) q.add(" AND (first_name LIKE ? OR last_name LIKE ? OR email LIKE ?)", *search);
    if (filter.department) q.add(" AND department = ?", *filter.department);
    // The unary plus keeps SQLite from choosing an index on is_active for this term.
    if (auto active = sql::flag_param(filter.is_active)) q.add(" AND +is_active = ?", *active);
    q.append(" ORDER BY last_name, first_name");
    q.add_page(page.limit, page.offset);
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<EmployeeSummary>);
}

Result<std::vector<Employee>> list_active_employees(db::Database& db) {
    auto g = db.lock();
    // Not paged, unlike list_employees. A flag that is null or 0 leaves the employee out.
    return g->query_all(employee_select() + " WHERE e.is_active = 1 ORDER BY e.last_name, e.first_name",
                        db::read_record<Employee>);
}

Result<Employee> load_employee(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<Employee>(g.connection(), employee_select() + " WHERE e.id = ?1", "Employee", id);
}

Result<Employee> create_employee(db::Database& db, const Employee& e) {
    TRY(validate_employee_amounts(e));
    std::int64_t id = 0;
    {
        auto g = db.lock();
        TRY(kEmployeeWritten.execute(g.connection(), kInsertEmployee, e));
        // Read under the same hold as the insert, since another insert on this connection would
        // replace the value.
        id = g->last_insert_rowid();
    }
    return load_employee(db, id);
}

Result<Employee> update_employee(db::Database& db, const Employee& e) {
    // Must come before the dereferences of e.id below.
    TRY(db::require_id(e.id, "Employee"));
    TRY(validate_employee_amounts(e));
    {
        auto g = db.lock();
        // The id is passed apart from the record because kEmployeeWritten leaves it out. SQLite
        // sees no error in an UPDATE that matches no row; the reload reports an unknown id.
        TRY(kEmployeeWritten.execute(g.connection(), kUpdateEmployee, e, *e.id));
    }
    return load_employee(db, *e.id);
}

Status delete_employee(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    // Both counts come back as one number: 3 pay lines and 2 time entries give 5, and anything
    // above 0 refuses the delete.
    auto history =
        TRY(g->query_value<std::int64_t>("SELECT (SELECT COUNT(*) FROM payroll_items WHERE employee_id = ?1) + "
                                         "(SELECT COUNT(*) FROM time_entries WHERE employee_id = ?1)",
                                         id));
    if (history > 0)
        return fail(AppError::business_rule(
            "Cannot delete employee with existing payroll or time history. Deactivate it instead."));
    TRY(g->execute("DELETE FROM employees WHERE id = ?1", id));
    return {};
}

}  // namespace corvanta::payroll
