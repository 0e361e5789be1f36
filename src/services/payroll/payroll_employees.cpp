// The employee roster: list, read, create, update, delete.
#include "services/payroll/payroll_rows.hpp"
#include "services/payroll/payroll_employees.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"

#include <fmt/format.h>

namespace corvanta::payroll {

namespace {

const std::string& employee_select() {
    static const std::string sql = "SELECT " + detail::coalesced_columns<Employee>("e") + " FROM employees e";
    return sql;
}

// The 60 stored columns creation and update write, in one order.
constexpr std::string_view kEmployeeColumns =
    "employee_number, first_name, last_name, email, phone, address_line1, address_line2, city, state, "
    "postal_code, country, hire_date, termination_date, employment_type, department, job_title, pay_type, "
    "pay_rate, pay_frequency, tax_filing_status, federal_allowances, state_allowances, additional_withholding, "
    "bank_name, bank_routing_number, bank_account_number, is_active, filing_status, multiple_jobs, "
    "dependent_credit, other_income, deductions, extra_withholding, state_filing_status, "
    "state_extra_withholding, bank_account_type, ssn_last_four, is_shareholder_owner, "
    "shareholder_health_insurance, retirement_plan_type, retirement_contribution_type, "
    "retirement_contribution_value, employer_match_percent, employer_match_limit, health_insurance_premium, "
    "health_insurance_pretax, dental_insurance_premium, vision_insurance_premium, hsa_contribution, "
    "overtime_multiplier, double_time_multiplier, overtime_rule, pto_accrual_rate, pto_accrual_period, "
    "pto_balance, pto_max_accrual, sick_balance, work_state, is_international, work_country";

std::string numbered_parameters(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += fmt::format("{}?{}", i == from ? "" : ", ", i);
    return out;
}

const std::string& insert_sql() {
    static const std::string sql = fmt::format("INSERT INTO employees ({}) VALUES ({})", kEmployeeColumns,
                                               numbered_parameters(1, 60));
    return sql;
}

const std::string& update_sql() {
    static const std::string sql = [] {
        std::string set;
        std::string_view cols = kEmployeeColumns;
        int i = 1;
        while (!cols.empty()) {
            auto comma = cols.find(',');
            std::string_view name = cols.substr(0, comma);
            set += fmt::format("{}{} = ?{}", i == 1 ? "" : ", ", name, i);
            ++i;
            cols = comma == std::string_view::npos ? std::string_view{} : cols.substr(comma + 2);
        }
        return fmt::format("UPDATE employees SET {}, updated_at = datetime('now') WHERE id = ?61", set);
    }();
    return sql;
}

std::string_view text(PayType v) { return json::enum_text(v); }
std::string_view text(PayFrequency v) { return json::enum_text(v); }
std::string_view text(EmploymentType v) { return json::enum_text(v); }
std::string_view text(FilingStatus v) { return json::enum_text(v); }

template <typename... Extra>
Result<std::int64_t> write_employee(db::Connection& c, const std::string& sql, const Employee& e,
                                    const Extra&... extra) {
    return c.execute(sql, e.employee_number, e.first_name, e.last_name, e.email, e.phone, e.address_line1,
                     e.address_line2, e.city, e.state, e.postal_code, e.country, e.hire_date, e.termination_date,
                     text(e.employment_type), e.department, e.job_title, text(e.pay_type), e.pay_rate,
                     text(e.pay_frequency), e.tax_filing_status, e.federal_allowances, e.state_allowances,
                     e.additional_withholding, e.bank_name, e.bank_routing_number, e.bank_account_number,
                     e.is_active, text(e.filing_status), e.multiple_jobs, e.dependent_credit, e.other_income,
                     e.deductions, e.extra_withholding, e.state_filing_status, e.state_extra_withholding,
                     e.bank_account_type, e.ssn_last_four, e.is_shareholder_owner, e.shareholder_health_insurance,
                     e.retirement_plan_type, e.retirement_contribution_type, e.retirement_contribution_value,
                     e.employer_match_percent, e.employer_match_limit, e.health_insurance_premium,
                     e.health_insurance_pretax, e.dental_insurance_premium, e.vision_insurance_premium,
                     e.hsa_contribution, e.overtime_multiplier, e.double_time_multiplier, e.overtime_rule,
                     e.pto_accrual_rate, e.pto_accrual_period, e.pto_balance, e.pto_max_accrual, e.sick_balance,
                     e.work_state, e.is_international, e.work_country, extra...);
}

}  // namespace

Result<std::vector<EmployeeSummary>> list_employees(db::Database& db, const EmployeeFilter& filter) {
    static const std::string sql = "SELECT " + db::column_list<EmployeeSummary>() +
                      ", first_name || ' ' || last_name AS full_name FROM employees WHERE 1=1"
        // One text for every filter shape: an absent condition is bound as NULL.
        " AND (?1 IS NULL OR first_name LIKE ?1 OR last_name LIKE ?1 OR email LIKE ?1)"
           " AND (?2 IS NULL OR department = ?2) AND (?3 IS NULL OR is_active = ?3)"
        " ORDER BY last_name, first_name LIMIT ?4 OFFSET ?5";
    const db::PageWindow page = db::page_window(filter.page, filter.per_page, db::kPayrollPages);
    std::optional<std::string> search;
    if (filter.search) search = "%" + *filter.search + "%";
    std::optional<std::int64_t> active;
    if (filter.is_active) active = *filter.is_active ? 1 : 0;
    auto g = db.lock();
    return g->query_all(sql, db::read_record<EmployeeSummary>, search, filter.department, active, page.limit,
                        page.offset);
}

Result<std::vector<Employee>> list_active_employees(db::Database& db) {
    auto g = db.lock();
    return g->query_all(employee_select() + " WHERE e.is_active = 1 ORDER BY e.last_name, e.first_name",
                        db::read_record<Employee>);
}

Result<Employee> load_employee(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<Employee>(g.connection(), employee_select() + " WHERE e.id = ?1", "Employee", id);
}

Result<Employee> create_employee(db::Database& db, const Employee& e) {
    std::int64_t id = 0;
    {
        auto g = db.lock();
        TRY(write_employee(g.connection(), insert_sql(), e));
        id = g->last_insert_rowid();
    }
    return load_employee(db, id);
}

Result<Employee> update_employee(db::Database& db, const Employee& e) {
    TRY(db::require_id(e.id, "Employee"));
    {
        auto g = db.lock();
        TRY(write_employee(g.connection(), update_sql(), e, *e.id));
    }
    return load_employee(db, *e.id);
}

Status delete_employee(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    auto history = TRY(g->query_value<std::int64_t>(
        "SELECT (SELECT COUNT(*) FROM payroll_items WHERE employee_id = ?1) + "
        "(SELECT COUNT(*) FROM time_entries WHERE employee_id = ?1)",
        id));
    if (history > 0)
        return fail(AppError::validation(
            "Cannot delete employee with existing payroll or time history. Deactivate it instead."));
    TRY(g->execute("DELETE FROM employees WHERE id = ?1", id));
    return {};
}

}  // namespace corvanta::payroll
