#pragma once
// Timers: rows of active_timers from their start to their stop or discard.
// Their elapsed time is always derived from the stored stamps, so a timer
// keeps counting while the program is closed.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/time_tracking.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace corvanta::time_tracking {

// A running timer started now for the record's project, employee,
// description and billable flag; its own stamps and status are not taken.
Result<std::int64_t> start_timer(db::Database& db, const ActiveTimer& timer);
// A running timer pauses now; a paused or unknown one is left as it is.
Status pause_timer(db::Database& db, std::int64_t timer_id);
// The pause in progress joins the paused total and the timer runs.
Status resume_timer(db::Database& db, std::int64_t timer_id);
// The timer's time becomes one entry (at least a minute, measured to the
// pause while paused; rate of the employee's assignment, else the
// project's) and the timer goes, in one transaction.
Result<TimeEntry> stop_timer(db::Database& db, std::int64_t timer_id);
Status discard_timer(db::Database& db, std::int64_t timer_id);
// Project, description and billable flag replaced.
Status update_timer(db::Database& db, const ActiveTimer& timer);
// Every open timer, or one employee's, latest start first.
Result<std::vector<ActiveTimer>> list_active_timers(db::Database& db, std::optional<std::int64_t> employee_id);

}  // namespace corvanta::time_tracking
