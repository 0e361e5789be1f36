#pragma once
// The state income-tax withholding of one pay period by a stored table:
// the four kinds of table (no tax, flat rate, brackets, a percentage) in
// one pure function. Payroll finds the table (find_active_state_tax_table)
// and its brackets and calls this for each employee line.
#include "core/money.hpp"
#include "models/enums.hpp"
#include "models/payroll_tax.hpp"

#include <span>

namespace corvanta::payroll_tax {

struct WithholdingInput {
    double period_wages = 0;     // the period's taxable wages
    int periods_per_year = 26;   // 52, 26, 24 or 12
    FilingStatus filing_status = FilingStatus::single;
    int allowances = 0;          // the employee's state allowances; below 1 counts as 0
};

// The period's withholding, rounded to cents (halves away from zero).
// Brackets are those of the table, in any order: the filing status's own
// (its text lower-cased), else "married" for joint filers or "single" for
// the others, else "single"; taken in bracket order.
Money state_tax_withholding(const StateTaxTable& table, std::span<const StateTaxBracket> brackets,
                            const WithholdingInput& in);

}  // namespace corvanta::payroll_tax
