/*
 * Turns strict YYYY-MM-DD text into calendar dates, moves them by whole days and writes them back
 * in the same form. Parsing gives no value for malformed text or a day the calendar lacks, so
 * callers test the result before using it.
 */
#include "services/collections/collection_dates.hpp"

#include <fmt/format.h>

#include <charconv>

namespace corvanta::collections {

std::optional<std::chrono::year_month_day> parse_date(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    int y = 0;
    unsigned m = 0, d = 0;
    auto digits = [&](std::size_t at, std::size_t n, auto& out) {
        // from_chars alone would accept a minus sign in the year and stop quietly at a stray
        // letter.
        for (std::size_t i = at; i < at + n; ++i)
            if (t[i] < '0' || t[i] > '9') return false;
        return std::from_chars(t.data() + at, t.data() + at + n, out).ec == std::errc{};
    };
    if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    // Refuses dates such as 2023-02-29.
    if (!ymd.ok()) return std::nullopt;
    return ymd;
}

std::string format_date(std::chrono::year_month_day d) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                       static_cast<unsigned>(d.day()));
}

std::chrono::year_month_day add_days(std::chrono::year_month_day d, long long days) {
    // Counting in days carries over month ends: 2024-02-28 plus 2 is 2024-03-01.
    return std::chrono::year_month_day{std::chrono::sys_days{d} + std::chrono::days{days}};
}

}  // namespace corvanta::collections
