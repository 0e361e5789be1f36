#pragma once
// The clock of timers and the stamps they keep. Stamps are UTC texts
// "YYYY-MM-DD HH:MM:SS"; the entry a stopped timer makes is dated and timed
// on the local clock, so work stopped at 8 p.m. in New York is not dated
// the next day.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::time_tracking {

using TimePoint = std::chrono::system_clock::time_point;

// The current time of the timers: the program's one clock (`dates::now`),
// the system clock or the one a test sets (nullptr puts the system clock
// back), so a timer's day is the day "today" is.
TimePoint timer_now();
void set_timer_clock(std::function<TimePoint()> clock);

// "YYYY-MM-DD HH:MM:SS" in UTC, whole seconds.
std::string format_db_timestamp(TimePoint t);

// A stored stamp: "YYYY-MM-DD HH:MM:SS" as UTC, or an RFC 3339 date-time
// of at least 19 characters with its zone (Z or an offset, "T", "t" or a
// blank between date and time, optional fraction). Nothing when neither.
std::optional<TimePoint> read_db_datetime(std::string_view text);
// The same; a text that reads as neither stands for the current time.
TimePoint parse_db_datetime(std::string_view text);

// Whole seconds from the start to the end (the pause while paused, else
// now), the fraction dropped toward zero, less the completed pauses; never
// below 0.
std::int64_t timer_elapsed_seconds(std::string_view started_at, const std::optional<std::string>& paused_at,
                                   std::int64_t total_paused_seconds, bool paused, TimePoint now);

struct LocalStamp {
    std::string date;  // "YYYY-MM-DD"
    std::string time;  // "HH:MM:SS"
};
// The moment on the local clock (the TZ the process runs under).
LocalStamp local_stamp(TimePoint t);

}  // namespace corvanta::time_tracking
