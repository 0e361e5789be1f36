#pragma once
// The pay calculation of one payroll line: federal, state and local
// withholding, FICA with its wage base, and the employer's share.

#include "core/error.hpp"
#include "core/money.hpp"
#include "db/connection.hpp"
#include "models/payroll.hpp"
#include "models/payroll_tax.hpp"
#include "services/payroll/federal_figures.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::payroll {

int periods_per_year(PayFrequency f);

// The social security wage base of a tax year's federal figures
// (federal_figures.hpp), to the cent.
Money social_security_wage_base(const FederalYear& figures);

// The pay date's first four characters as a year (an optional sign
// allowed); the local today's year when they are not a number.
std::int32_t tax_year_of_pay_date(std::string_view pay_date);

// W-4 (2020 and later) percentage method on the period's taxable wages,
// rounded to cents, by the tax year's federal tables (federal_figures.hpp);
// married filing separately uses the single table.
Money federal_withholding(const Employee& e, Money taxable_wages, const FederalYear& figures);

// The built-in flat rate of a state (code upper-cased; 5 % for a code not
// listed) on the wages, rounded to cents.
Money fallback_state_withholding(Money wages, std::string_view state_code);

// An allocation's hourly rate paid as wages (base and cash fringes), and
// the rate its plan fringes cost the employer.
double cash_rate(const WageAllocationInput& a);

double plan_rate(const WageAllocationInput& a);

// The employer's state unemployment tax of a work state: the rate and
// wage base of the user's active table for the pay year, else the
// built-in 2.7 % on 7,000.
struct SutaTerms {
    std::string state_code;
    double rate = 0.027;
    Money wage_base = Money::from_cents(700'000);
    bool from_table = false;
};

Result<SutaTerms> load_suta_terms(db::Database& db, std::string_view work_state, std::int32_t tax_year);

// The work state of a line: the one the input names, else the employee's
// work state, else the residence state ("XX" when none is known).
std::string work_state_of(const Employee& e, const PayrollInput& in);

// What the calculation reads, read once per run and state: the tax year's
// federal figures, the residence state's active table with its brackets, the work
// state's unemployment terms, and the company's entity type (empty when
// the settings cannot be read).
struct PayContext {
    const FederalYear* federal = nullptr;  // the tax year's built-in federal figures
    std::optional<StateTaxTable> state_table;
    std::vector<StateTaxBracket> brackets;
    SutaTerms suta;
    std::string entity_type;
};

Result<PayContext> load_pay_context(db::Database& db, const Employee& e, const PayrollInput& in, std::int32_t tax_year);

// The employee-paid local taxes of a line: what they come to, and what
// of it the pay covered once the taxes before them were taken.
struct LocalTaxShare {
    Money asked{};
    Money taken{};
};

// The line computed from its reads; writes nothing. The line carries no
// id, run or stamp, and no local tax rows. Net pay is never below 0: the
// taxes are taken first (federal, social security, Medicare, state, the
// local ones of `local`, then the extra withholding), then the retirement
// deferral, the premiums and the HSA in that order, each cut to what is
// left; the line's amounts are what was taken and `deductions_not_taken`
// the rest.
PayrollItem compute_pay(const Employee& e, const PayrollInput& in, const PayContext& ctx,
                        LocalTaxShare* local = nullptr);

// What the employee is paid in cash: reimbursements and gross pay, less
// the shareholder cover (paid to the insurer, not to the employee) and the
// deductions; never below 0.
Money cash_net_pay(const PayrollItem& it);

Result<PayrollItem> calculate_employee_pay(db::Database& db, const Employee& e, const PayrollInput& in,
                                           std::int32_t tax_year);

struct LocalTaxTotals {
    Money employee_paid{};
    Money employer_paid{};
};

// One local tax of a line, figured from the employee's assignment.
struct LocalTaxRow {
    std::int64_t local_tax_id = 0;
    Money tax{};
    bool employer_paid = false;
};

// The local taxes of the employee's active assignments on the line's pay
// (one per tax above 0); writes nothing.
Result<std::vector<LocalTaxRow>> figure_local_taxes(db::Database& db, std::int64_t employee_id, Money gross_pay,
                                                    Money ytd_wages);

Money employee_local_total(const std::vector<LocalTaxRow>& rows);

// Stores the rows for the line; with `employee_cover`, the employee-paid
// ones take no more than it in their order (what the pay covered).
Result<LocalTaxTotals> store_local_taxes(db::Database& db, std::int64_t payroll_item_id, Money gross_pay,
                                         const std::vector<LocalTaxRow>& rows, std::optional<Money> employee_cover);

// Stores the line's local-tax rows (one per tax above 0) for the
// employee's active assignments and gives the two totals.
Result<LocalTaxTotals> calculate_local_taxes(db::Database& db, std::int64_t payroll_item_id, std::int64_t employee_id,
                                             Money gross_pay, Money ytd_wages);

// The employee's wages of the pay year before this run: processed runs of
// that year, less pre-tax premiums (by the employee's current flag), HSA
// and shareholder cover: the social security and Medicare wages.
Result<Money> year_to_date_wages(db::Database& db, std::int64_t employee_id, std::int32_t year);

}  // namespace corvanta::payroll
