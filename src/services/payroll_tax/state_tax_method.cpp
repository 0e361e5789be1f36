/*
 * Works out one period's state tax from a table and brackets the caller has loaded, with no
 * database access and no state kept between calls. For flat and bracketed tables the wages are
 * scaled up to a year, reduced by the deduction and allowances, taxed as annual income and divided
 * back to one period. Brackets are first narrowed to one filing status and sorted, because the
 * bracket search compares each one with its successor. Amounts stay doubles until the single
 * rounding at the end.
 */
#include "services/payroll_tax/state_tax_method.hpp"

#include "core/money.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace corvanta::payroll_tax {
namespace {

double standard_deduction(const StateTaxTable& t, FilingStatus f) {
    switch (f) {
        case FilingStatus::single:
            return t.standard_deduction_single;
        case FilingStatus::married_filing_jointly:
            return t.standard_deduction_married;
        case FilingStatus::married_filing_separately:
            return t.standard_deduction_married_separately;
        case FilingStatus::head_of_household:
            return t.standard_deduction_head_of_household;
    }
    return t.standard_deduction_single;
}

// The pointers refer into the caller's brackets and live no longer than they do. Only the stored
// text is lower-cased, so the status passed in must already be lower case.
std::vector<const StateTaxBracket*> brackets_of(std::span<const StateTaxBracket> all, std::string_view status) {
    std::vector<const StateTaxBracket*> out;
    for (const StateTaxBracket& b : all)
        if (text::to_lower_full(b.filing_status) == status) out.push_back(&b);
    return out;
}

// The status's brackets, or the fallbacks, in bracket order.
std::vector<const StateTaxBracket*> brackets_for(std::span<const StateTaxBracket> all, FilingStatus f) {
    auto chosen = brackets_of(all, json::enum_text(f));
    // Joint filers try "married" and then "single"; the other statuses go straight to "single".
    if (chosen.empty()) chosen = brackets_of(all, f == FilingStatus::married_filing_jointly ? "married" : "single");
    if (chosen.empty()) chosen = brackets_of(all, "single");
    std::stable_sort(chosen.begin(), chosen.end(), [](const StateTaxBracket* a, const StateTaxBracket* b) {
        return a->bracket_order < b->bracket_order;
    });
    return chosen;
}

// Tax on the annual income by progressive brackets: the first bracket whose
// threshold lies strictly below the income and whose successor's does not.
double bracket_tax(const std::vector<const StateTaxBracket*>& b, double income) {
    // With thresholds 0, 10000 and 40000, rates 0.02, 0.04 and 0.05 and base taxes 0, 200 and
    // 1400, an income of 25000 gives 15000 * 0.04 + 200 = 800. Exactly 10000 stays in the first
    // bracket and gives 200.
    for (std::size_t k = 0; k < b.size(); ++k) {
        bool above_lower = b[k]->threshold < income;
        bool within_upper = k + 1 == b.size() || income <= b[k + 1]->threshold;
        if (above_lower && within_upper) return (income - b[k]->threshold) * b[k]->rate + b[k]->base_tax;
    }
    // Reached for an income at or below the first threshold, and when there are no brackets.
    return 0;
}

}  // namespace

Money state_tax_withholding(const StateTaxTable& t, std::span<const StateTaxBracket> brackets,
                            const WithholdingInput& in) {
    if (in.periods_per_year < 1) return Money{};
    const double periods = in.periods_per_year;
    const double allowances = in.allowances < 1 ? 0 : in.allowances;
    const double rate = t.flat_rate.value_or(0);
    const double income = std::max(in.period_wages * periods - standard_deduction(t, in.filing_status), 0.0);
    double annual = 0;
    switch (t.tax_type) {
        case StateTaxType::no_tax:
            return Money{};
        case StateTaxType::federal_percentage:
            return Money::round(in.period_wages * rate);
        case StateTaxType::flat_rate:
            // The minimum is compared with income before allowances; an income equal to it is
            // still taxed.
            if (t.minimum_withholding_threshold > income) return Money{};
            // The two reliefs differ: allowance_value lowers the income, additional_exemption the
            // tax itself. Wages of 2000 over 26 periods with a deduction of 3360, a rate of 0.04
            // and no allowances give 48640 * 0.04 = 1945.60 a year, 74.83 a period.
            annual =
                std::max(income - t.allowance_value * allowances, 0.0) * rate - allowances * t.additional_exemption;
            break;
        case StateTaxType::bracketed:
            if (t.minimum_withholding_threshold > income) return Money{};
            annual = bracket_tax(brackets_for(brackets, in.filing_status),
                                 std::max(income - t.allowance_value * allowances, 0.0)) -
                     allowances * t.additional_exemption;
            break;
    }
    // Exemptions can exceed the tax, so it is held at 0 before the division.
    return Money::round(std::max(annual, 0.0) / periods);
}

}  // namespace corvanta::payroll_tax
