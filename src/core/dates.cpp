/*
 * Converts between ISO text, calendar dates and day counts, and supplies the current time. Date
 * arithmetic goes through the day count since 1970-01-01. The current day comes from now(), which
 * asks a replaceable clock kept under a mutex, so a clock set there also moves local_today.
 */
#include "core/dates.hpp"

#include <fmt/format.h>

#include <ctime>
#include <mutex>

namespace corvanta::dates {

namespace {

static_assert(std::chrono::sys_days{std::chrono::year{0} / 1 / 1}.time_since_epoch().count() == kFirstDay);
static_assert(std::chrono::sys_days{std::chrono::year{9999} / 12 / 31}.time_since_epoch().count() == kLastDay);

// `n` ASCII digits at `at` as a number, or -1.
int digits(std::string_view t, std::size_t at, std::size_t n) {
    int v = 0;
    // Does no bounds check; read_iso tests the length before calling.
    for (std::size_t i = at; i < at + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return -1;
        v = v * 10 + (t[i] - '0');
    }
    return v;
}

}  // namespace

std::optional<Date> read_iso(std::string_view t, YearRange years) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    const int y = digits(t, 0, 4), m = digits(t, 5, 2), d = digits(t, 8, 2);
    if (y < 0 || m < 0 || d < 0 || y < years.first || y > years.last) return std::nullopt;
    const Date date{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                    std::chrono::day{static_cast<unsigned>(d)}};
    // Catches days the month lacks, such as 2023-02-29, and a month or day of 00.
    if (!date.ok()) return std::nullopt;
    return date;
}

std::string iso(Date d) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                       static_cast<unsigned>(d.day()));
}

std::int64_t day_number(Date d) { return std::chrono::sys_days{d}.time_since_epoch().count(); }

Date date_of_day(std::int64_t day) { return Date{std::chrono::sys_days{std::chrono::days{day}}}; }

// Month ends and leap days come out right: 2024-02-28 plus 2 is 2024-03-01. The result is not held
// to the four-digit years.
Date add_days(Date d, std::int64_t days) { return date_of_day(day_number(d) + days); }

std::optional<Date> utc_date_of_seconds(std::int64_t seconds) {
    // Floor division: -1 s is the last second of 1969-12-31.
    std::int64_t day = seconds / 86400;
    // C++ division truncates towards zero: -1 / 86400 is 0 with remainder -1, so the day becomes
    // -1. For -86400 the remainder is 0 and -1 stands.
    if (seconds % 86400 < 0) --day;
    if (day < kFirstDay || day > kLastDay) return std::nullopt;
    return date_of_day(day);
}

namespace {
std::mutex g_clock_mutex;
Clock g_clock;  // guarded by g_clock_mutex
}  // namespace

std::chrono::system_clock::time_point now() {
    Clock clock;
    {
        std::lock_guard lock(g_clock_mutex);
        // Copied under the lock but called after it is released, so a clock that itself calls
        // now() or set_clock cannot deadlock.
        clock = g_clock;
    }
    return clock ? clock() : std::chrono::system_clock::now();
}

void set_clock(Clock clock) {
    std::lock_guard lock(g_clock_mutex);
    g_clock = std::move(clock);
}

Date local_date_of(std::chrono::system_clock::time_point t) {
    // Floors first, so a fraction of a second before 1970 rounds down.
    const std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    localtime_r(&secs, &tm);
    // tm counts years from 1900 and months from 0.
    return Date{std::chrono::year{tm.tm_year + 1900}, std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

Date local_today() { return local_date_of(now()); }

std::string local_today_iso() { return iso(local_today()); }

}  // namespace corvanta::dates
