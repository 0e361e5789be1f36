#pragma once
// The federal payroll figures that change from one tax year to the next:
// the withholding tables (percentage method, W-4 of 2020 and later) and the
// social security wage base. They are built in, one set per year, from
// src/db/seed/federal_payroll.json.

#include "core/error.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace corvanta::payroll {

// A row covers annual amounts above `lower` up to the next row's lower.
struct FederalBracket {
    double lower = 0;
    double rate = 0;
    double tax_at_lower = 0;
};

struct FederalTable {
    double standard_deduction = 0;
    std::vector<FederalBracket> brackets;
};

struct FederalWithholding {
    FederalTable single, married, head_of_household;
};

struct FederalYear {
    std::int32_t year = 0;
    double social_security_wage_base = 0;
    FederalWithholding withholding;
};

// The years of a figures file, every field required. Refused, with the
// place in the text where the reader stopped, or the year and table at
// fault: a missing or mistyped field, no year at all, years not rising, a
// table without rows, lower bounds not rising, or a row whose tax at its
// lower bound is not the previous row's tax plus its rate over the previous
// row (to half a cent).
Result<std::vector<FederalYear>> read_federal_figures(std::string_view text);

// The figures of `years` (rising, not empty) for a tax year: the latest
// year not after it, else the earliest.
const FederalYear& figures_of_year(std::span<const FederalYear> years, std::int32_t year);

// figures_of_year over the built-in file, which is read once, at the first
// call. The file is part of the program: one that does not read is an
// internal error, at every call.
Result<const FederalYear*> federal_figures(std::int32_t year);

}  // namespace corvanta::payroll
