#pragma once
// The pay calculation of one payroll line: federal, state and local
// withholding, FICA with its wage base, and the employer's share.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/payroll.hpp"
#include "models/payroll_tax.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::payroll {

int periods_per_year(PayFrequency f);

// The social security wage base of a tax year, from the built-in federal
// figures (federal_figures.hpp).
double social_security_wage_base(std::int32_t year);

// The pay date's first four characters as a year (an optional sign
// allowed); the UTC clock's year when they are not a number.
std::int32_t tax_year_of_pay_date(std::string_view pay_date);

// W-4 (2020 and later) percentage method on the period's taxable wages,
// rounded to cents, by the tax year's built-in tables (federal_figures.hpp);
// married filing separately uses the single table.
double federal_withholding(const Employee& e, double taxable_wages, std::int32_t tax_year);

// The built-in flat rate of a state (code upper-cased; 5 % for a code not
// listed) on the wages, rounded to cents.
double fallback_state_withholding(double wages, std::string_view state_code);

// An allocation's hourly rate paid as wages (base and cash fringes), and
// the rate its plan fringes cost the employer.
double cash_rate(const WageAllocationInput& a);

double plan_rate(const WageAllocationInput& a);

// What the calculation reads from the database, read once per run and
// state: the residence state's active table with its brackets, and the
// company's entity type (empty when the settings cannot be read).
struct PayContext {
    std::optional<StateTaxTable> state_table;
    std::vector<StateTaxBracket> brackets;
    std::string entity_type;
};

Result<PayContext> load_pay_context(db::Database& db, const Employee& e);

// The line computed from its reads; writes nothing. The line carries no
// id, run or stamp, and no local taxes yet.
PayrollItem compute_pay(const Employee& e, const PayrollInput& in, std::int32_t tax_year, const PayContext& ctx);

Result<PayrollItem> calculate_employee_pay(db::Database& db, const Employee& e, const PayrollInput& in,
                                           std::int32_t tax_year);

struct LocalTaxTotals {
    double employee_paid = 0;
    double employer_paid = 0;
};

// Stores the line's local-tax rows (one per tax above 0) for the
// employee's active assignments and gives the two totals.
Result<LocalTaxTotals> calculate_local_taxes(db::Database& db, std::int64_t payroll_item_id,
                                             std::int64_t employee_id, double gross_pay, double ytd_wages);

// The employee's wages of the pay year before this run: processed runs of
// that year, less pre-tax premiums (by the employee's current flag) and HSA.
Result<double> year_to_date_wages(db::Database& db, std::int64_t employee_id, std::int32_t year);

}  // namespace corvanta::payroll
