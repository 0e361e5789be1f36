#pragma once
// Calendar dates: the one reader of "YYYY-MM-DD" texts, the one calendar
// (proleptic Gregorian, leap years respected) and the one "today": the
// user's day, the local calendar date of the machine. Each field that takes
// a date says which years it accepts and passes them here; the form and the
// calendar are the same everywhere.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::dates {

using Date = std::chrono::year_month_day;

// The years a field accepts, both included.
struct YearRange {
    int first;
    int last;
};
// Every year four digits write.
inline constexpr YearRange kAnyYear{0, 9999};

// Days since 1970-01-01 of the first and last day four digits write. The
// calendar types wrap a larger year into one long past, so day counts are
// held to these before they become dates.
inline constexpr std::int64_t kFirstDay = -719528;  // 0000-01-01
inline constexpr std::int64_t kLastDay = 2932896;   // 9999-12-31

// Exactly "YYYY-MM-DD" in ASCII digits (no sign, blank or other text), a
// day the calendar has, in `years`; nothing otherwise.
std::optional<Date> read_iso(std::string_view text, YearRange years = kAnyYear);

// "YYYY-MM-DD", the year in four digits.
std::string iso(Date d);

// Days since 1970-01-01, and back.
std::int64_t day_number(Date d);
Date date_of_day(std::int64_t day);

Date add_days(Date d, std::int64_t days);

// The UTC calendar day of a moment given in seconds since 1970-01-01 UTC
// (a moment before midnight falls on the day before); nothing outside the
// years four digits write.
std::optional<Date> utc_date_of_seconds(std::int64_t seconds);

// The program's clock: the system clock, or the one a test sets (nullptr
// puts the system clock back). Timers and "today" both read it.
using Clock = std::function<std::chrono::system_clock::time_point()>;
std::chrono::system_clock::time_point now();
void set_clock(Clock clock);

// The local calendar date (the TZ the process runs under) of a moment.
Date local_date_of(std::chrono::system_clock::time_point t);

// The user's day: the local calendar date of the clock's now. Every rule
// about "today" (overdue, expired, due, year to date, aging, windows,
// defaults) asks this and passes it into SQL as a parameter, never the
// database's own date('now'), which is UTC. Stored stamps stay UTC.
Date local_today();
// The same as "YYYY-MM-DD".
std::string local_today_iso();

}  // namespace corvanta::dates
