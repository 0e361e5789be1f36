/*
 * Reads and writes the timestamps timers are kept in and works out how long a timer has run. Text
 * is parsed strictly into a UTC moment, either in the database's 19-character form or as RFC 3339
 * with a zone, and anything else yields no moment. The elapsed time is computed from such texts
 * and a moment passed in by the caller. The current time comes from the clock in dates, which can
 * be replaced, so everything that asks for it here follows the same clock.
 */
#include "services/time_tracking/timer_clock.hpp"

#include "core/dates.hpp"

#include <ctime>
#include <utility>

namespace corvanta::time_tracking {

namespace {

// `n` ASCII digits at `at`, or -1.
int digits(std::string_view s, std::size_t at, std::size_t n) {
    if (at + n > s.size()) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The years a moment of the clock can hold (nanoseconds either side of
// 1970): a stamp outside them names no moment the timers can count from.
constexpr dates::YearRange kStampYears{1678, 2261};

// "YYYY-MM-DD?HH:MM:SS" at the text's start with `separator_ok` deciding
// the character between date and time; the UTC moment it names if the
// calendar day and the time of day are real.
std::optional<TimePoint> date_and_time(std::string_view s, bool (*separator_ok)(char)) {
    // The length test comes first, as it keeps the fixed positions 10, 13 and 16 inside the text.
    if (s.size() < 19 || !separator_ok(s[10]) || s[13] != ':' || s[16] != ':') return std::nullopt;
    const auto date = dates::read_iso(s.substr(0, 10), kStampYears);
    const int h = digits(s, 11, 2), mi = digits(s, 14, 2), sec = digits(s, 17, 2);
    // 23:59:59 is the last time accepted: 24:00:00 and a leap second written as :60 are both
    // refused.
    if (!date || h < 0 || mi < 0 || sec < 0 || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    return TimePoint(std::chrono::sys_days(*date)) + std::chrono::hours(h) + std::chrono::minutes(mi) +
           std::chrono::seconds(sec);
}

bool blank_only(char c) { return c == ' '; }
bool rfc3339_separator(char c) { return c == 'T' || c == 't' || c == ' '; }

std::optional<TimePoint> rfc3339(std::string_view s) {
    auto base = date_and_time(s, rfc3339_separator);
    if (!base) return std::nullopt;
    std::size_t i = 19;
    std::chrono::nanoseconds fraction{0};
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t start = i;
        // Each digit is worth a tenth of the one before, starting at 100,000,000 ns: ".25" gives
        // 200,000,000 + 50,000,000 ns. After nine digits the scale is 0, so further digits are
        // consumed but add nothing.
        std::int64_t scale = 100'000'000;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            fraction += std::chrono::nanoseconds((s[i] - '0') * scale);
            scale /= 10;
            ++i;
        }
        if (i == start) return std::nullopt;
    }
    if (i >= s.size()) return std::nullopt;  // the zone must be there
    std::chrono::minutes offset{0};
    if (s[i] == 'Z' || s[i] == 'z') {
        ++i;
    } else if (s[i] == '+' || s[i] == '-') {
        const int oh = digits(s, i + 1, 2), om = digits(s, i + 4, 2);
        if (oh < 0 || om < 0 || i + 3 >= s.size() || s[i + 3] != ':' || oh > 23 || om > 59) return std::nullopt;
        offset = std::chrono::hours(oh) + std::chrono::minutes(om);
        if (s[i] == '-') offset = -offset;
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // 09:00+02:00 is 07:00 UTC.
    return *base + fraction - offset;
}

}  // namespace

TimePoint timer_now() { return dates::now(); }

void set_timer_clock(std::function<TimePoint()> clock) { dates::set_clock(std::move(clock)); }

namespace {
// Floor, not truncation, so a moment half a second before 1970 falls in second -1 and not in
// second 0.
std::time_t whole_seconds(TimePoint t) {
    return std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
}
std::string formatted(const std::tm& tm, const char* format) {
    char buf[32];
    return {buf, std::strftime(buf, sizeof buf, format, &tm)};
}
}  // namespace

std::string format_db_timestamp(TimePoint t) {
    const std::time_t secs = whole_seconds(t);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return formatted(tm, "%Y-%m-%d %H:%M:%S");
}

// A 19-character text with a "T" fails the first form and then RFC 3339 too, because it has no
// zone.
std::optional<TimePoint> read_db_datetime(std::string_view text) {
    if (text.size() == 19)
        if (auto t = date_and_time(text, blank_only)) return t;
    if (text.size() >= 19) return rfc3339(text);
    return std::nullopt;
}

TimePoint parse_db_datetime(std::string_view text) {
    if (auto t = read_db_datetime(text)) return *t;
    return timer_now();
}

// Started at 09:00:00 with 600 s of earlier pauses, at 10:30:00 a running timer gives 5400 - 600 =
// 4800. Paused at 10:00:00 it stays at 3600 - 600 = 3000. An unreadable start counts as now, and a
// negative result becomes 0.
std::int64_t timer_elapsed_seconds(std::string_view started_at, const std::optional<std::string>& paused_at,
                                   std::int64_t total_paused_seconds, bool paused, TimePoint now) {
    auto read = [&](std::string_view text) { return read_db_datetime(text).value_or(now); };
    const TimePoint start = read(started_at);
    const TimePoint end = paused && paused_at ? read(*paused_at) : now;
    // duration_cast truncates toward zero: 2.9 s is 2 s, -2.9 s is -2 s.
    const std::int64_t span = std::chrono::duration_cast<std::chrono::seconds>(end - start).count();
    const std::int64_t elapsed = span - total_paused_seconds;
    return elapsed > 0 ? elapsed : 0;
}

// Date and time come from one conversion in the process's time zone, so they cannot fall on
// different sides of midnight.
LocalStamp local_stamp(TimePoint t) {
    const std::time_t secs = whole_seconds(t);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return {formatted(tm, "%Y-%m-%d"), formatted(tm, "%H:%M:%S")};
}

}  // namespace corvanta::time_tracking
