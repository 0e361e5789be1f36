#pragma once
// A period's sums read from sums kept per month: the whole months from the
// kept sums, the days at the period's edges (and any row dated without a
// month) from the rows themselves. The reports that keep sums per month
// (the party reports, the margin report, the sales-tax figures) read their
// periods through this one plan.
#include "core/error.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace corvanta::common {

// A period is read in passes: its whole months from the sums kept per
// month, and from the rows themselves the days before and after them and
// any row dated without a month. Each counted row is in exactly one pass.
enum class Pass { dated, monthly_before, monthly_after, unmonthly };

// A pass's FROM and WHERE; ?1 and ?2 bound the date.
struct PassSql {
    std::string_view from;
    std::string where;
};

// The rows a report counts: in `from` (or, for the dates without a month,
// through the partial index `from_unmonthly` names), dated by `date`.
struct DatedRows {
    std::string_view from, from_unmonthly, date;
    std::string counted;

    // The pass `p` of these rows.
    PassSql pass(Pass p) const;
};

// The months a period is read from, "YYYY-MM" both, and how its edges are
// read. Its whole months: from the month of its first day when that is the
// 1st, and to the month of its last day when that is the 31st (a month's
// 30th can be followed by a stored 31st, which the period would leave out).
// An edge that holds more of its month's days than it leaves out is read
// as that whole month less the days left out: on a large book a month's
// sums are fewer rows than a fortnight of documents. Nothing for a period
// with no month read whole or less its edges, or whose ends are not dates.
struct MonthPlan {
    std::chrono::year_month first, last;
    bool start_month_less = false, end_month_less = false;
};
std::optional<MonthPlan> month_plan(std::string_view start_date, std::string_view end_date);

// "YYYY-MM".
std::string month_text(std::chrono::year_month m);

// No sums kept per year: the months are read.
struct NoYears {};

// The sums kept per year: `years(first, last, sign)` adds or takes out
// those of a range of years, `odd_months(first, last)` adds those of the
// months other than 01 to 12 in a range of months (a date such as
// "2025-13-01" has one), which no year holds.
template <typename Years, typename OddMonths>
struct YearSums {
    Years years;
    OddMonths odd_months;
};

// The kept sums of the months from `first` to `last`: `months(first, last,
// sign)` adds (sign 1) or takes out (-1) those of a range of months. With
// sums per year, a year the months fill more than half of is its year's
// sums less its months outside them.
template <typename Months, typename Years>
Status add_months(std::chrono::year_month first, std::chrono::year_month last, Months months, Years kept) {
    if constexpr (std::is_same_v<Years, NoYears>) {
        return months(month_text(first), month_text(last), 1);
    } else {
        using std::chrono::December, std::chrono::January;
        for (std::chrono::year y = first.year(); y <= last.year(); ++y) {
            const std::chrono::year_month from = std::max(first, y / January), to = std::min(last, y / December);
            if ((to - from).count() < 6) {
                TRY(months(month_text(from), month_text(to), 1));
                continue;
            }
            const std::string year = fmt::format("{:04}", int(y));
            TRY(kept.years(year, year, 1));
            if (from > y / January) TRY(months(month_text(y / January), month_text(from - std::chrono::months{1}), -1));
            if (to < y / December) TRY(months(month_text(to + std::chrono::months{1}), month_text(y / December), -1));
        }
        return kept.odd_months(month_text(first), month_text(last));
    }
}

// The period from `start_date` to `end_date` in its passes: its months
// through `add_months` (with `months` and `years`), and `rows(pass, from,
// to, sign)` adds or takes out the rows of one pass dated from `from` to
// `to`.
template <typename Months, typename Years, typename Rows>
Status sum_by_months(std::string_view start_date, std::string_view end_date, Months months, Years years, Rows rows) {
    auto plan = month_plan(start_date, end_date);
    if (!plan) return rows(Pass::dated, start_date, end_date, 1);
    TRY(add_months(plan->first, plan->last, months, years));
    const std::string month_start = month_text(plan->first) + "-01", month_end = month_text(plan->last) + "-31";
    if (plan->start_month_less) TRY(rows(Pass::monthly_before, month_start, start_date, -1));
    else TRY(rows(Pass::monthly_before, start_date, month_start, 1));
    if (plan->end_month_less) TRY(rows(Pass::monthly_after, end_date, month_end, -1));
    else TRY(rows(Pass::monthly_after, month_end, end_date, 1));
    return rows(Pass::unmonthly, start_date, end_date, 1);
}

}  // namespace corvanta::common
