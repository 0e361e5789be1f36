#include "services/common/month_passes.hpp"

#include "core/dates.hpp"

namespace corvanta::common {

PassSql DatedRows::pass(Pass p) const {
    // A date that has a month in the sums kept per month; the same words
    // as the partial indexes of the dates without one, so that each
    // serves its negation.
    const std::string monthly = fmt::format(
        "{0} GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND substr({0}, 9, 2) BETWEEN '01' AND '31'", date);
    switch (p) {
        case Pass::dated:
            return {from, fmt::format(" WHERE {0} >= ?1 AND {0} <= ?2 AND {1}", date, counted)};
        case Pass::monthly_before:
            return {from, fmt::format(" WHERE {0} >= ?1 AND {0} < ?2 AND {1} AND {2}", date, counted, monthly)};
        case Pass::monthly_after:
            return {from, fmt::format(" WHERE {0} > ?1 AND {0} <= ?2 AND {1} AND {2}", date, counted, monthly)};
        case Pass::unmonthly:
            break;
    }
    return {from_unmonthly,
            fmt::format(" WHERE NOT ({2}) AND {0} >= ?1 AND {0} <= ?2 AND {1}", date, counted, monthly)};
}

std::optional<MonthPlan> month_plan(std::string_view start_date, std::string_view end_date) {
    using namespace std::chrono;
    auto start = dates::read_iso(start_date), end = dates::read_iso(end_date);
    if (!start || !end) return std::nullopt;
    const year_month start_month{start->year(), start->month()}, end_month{end->year(), end->month()};
    MonthPlan plan{start_month, end_month};
    if (start->day() != day{1}) plan.first += months{1};
    if (end->day() != day{31}) plan.last -= months{1};
    auto days_in = [](year_month m) { return static_cast<int>(unsigned((m / std::chrono::last).day())); };
    const int start_out = static_cast<int>(unsigned(start->day())) - 1, end_in = static_cast<int>(unsigned(end->day()));
    plan.start_month_less = start_out > 0 && start_out < days_in(start_month) - start_out;
    plan.end_month_less = end_in < 31 && days_in(end_month) - end_in < end_in;
    // A period inside one or two months may be read so too: its 1st to its
    // 20th as the month less its 21st on, its 5th to its 28th as the month
    // less the days either side.
    if (plan.start_month_less) plan.first = start_month;
    if (plan.end_month_less) plan.last = end_month;
    if (plan.first > plan.last || plan.first.year() > year{9999} || plan.last.year() < year{0}) return std::nullopt;
    return plan;
}

std::string month_text(std::chrono::year_month m) {
    return fmt::format("{:04}-{:02}", int(m.year()), unsigned(m.month()));
}

}  // namespace corvanta::common
