// Timers and the entries they become.
#include "services/time_tracking/timers.hpp"

#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/time_tracking/time_entries.hpp"
#include "services/time_tracking/timer_clock.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace corvanta::time_tracking {

namespace {

// The entry a stopped timer leaves: not billed yet, on no invoice.
const db::WrittenColumns<TimeEntry> kStoppedEntry({"id", "is_billed", "invoice_id", "invoice_line_item_id",
                                                   "created_at", "updated_at"});
// Built after kStoppedEntry because objects at namespace scope in one file are initialised from
// top to bottom; moved above it, this would read a column list that does not exist yet.
const std::string kInsertStoppedEntry = kStoppedEntry.insert_into("time_entries");

// Both joins are LEFT joins, so a timer with no project, or whose project or employee row is gone,
// is still returned with a null name. The stop and the lists append their own WHERE and ORDER BY
// to this text, so it must end where such a clause can follow.
const std::string kTimerSelect = "SELECT " + db::column_list<ActiveTimer>("t") +
                                 ", pr.name AS project_name, e.first_name || ' ' || e.last_name AS employee_name"
                                 " FROM active_timers t LEFT JOIN projects pr ON pr.id = t.project_id"
                                 " LEFT JOIN employees e ON e.id = t.employee_id";

AppError timer_not_found() { return AppError::not_found("Timer not found"); }

// The caller passes the moment in, so every row of one listing is measured against the same
// instant and a stop uses the instant it also dates the entry with.
Result<ActiveTimer> read_timer(const db::Row& row, TimePoint now) {
    ActiveTimer t = TRY(db::read_record<ActiveTimer>(row));
    // Started at 10:00:00 with 60 paused seconds in total, a running timer read at 10:05:00 shows
    // 240; one paused at 10:03:00 shows 120, whenever it is read.
    t.elapsed_seconds =
        timer_elapsed_seconds(t.started_at, t.paused_at, t.total_paused_seconds, t.status == TimerStatus::paused, now);
    return t;
}

// Either part may be empty on its own: a project can have a customer and no rate, or the reverse.
struct CustomerAndRate {
    std::optional<std::int64_t> customer_id;
    std::optional<double> rate;
};

// The project's customer, and the rate of the employee's assignment to it
// (removed or not) when it has one, else the project's. Nothing when the
// project cannot be read.
CustomerAndRate customer_and_rate(db::Connection& c, const ActiveTimer& t) {
    if (!t.project_id) return {};
    // An assignment whose own rate is null falls through COALESCE to the project's rate, just as a
    // missing assignment does.
    auto row = c.query_optional(
        "SELECT p.customer_id, COALESCE((SELECT pe.hourly_rate FROM project_employees pe "
        "WHERE pe.project_id = p.id AND pe.employee_id = ?2), p.hourly_rate) FROM projects p WHERE p.id = ?1",
        [](const db::Row& r) -> Result<CustomerAndRate> {
            return CustomerAndRate{TRY(r.get<std::optional<std::int64_t>>(0)), TRY(r.get<std::optional<double>>(1))};
        },
        *t.project_id, t.employee_id);
    // The outer test catches a failed query and the inner one a project row that is not there.
    // Both give an empty result, so the stop goes on and the entry is saved without customer and
    // rate.
    if (!row || !*row) return {};
    return **row;
}

// The time of day of a stored stamp on the local clock; nothing when the
// stamp does not read.
std::optional<std::string> local_time_of(std::string_view stamp) {
    // Uses the strict reader and not parse_db_datetime, which would put the current time in place
    // of an unreadable stamp and so invent a start time.
    auto t = read_db_datetime(stamp);
    if (!t) return std::nullopt;
    return local_stamp(*t).time;
}

}  // namespace

Result<std::int64_t> start_timer(db::Database& db, const ActiveTimer& t) {
    auto g = db.lock();
    TRY(g->execute("INSERT INTO active_timers (project_id, employee_id, description, status, started_at, is_billable) "
                   "VALUES (?1, ?2, ?3, 'running', ?4, ?5)",
                   t.project_id, t.employee_id, t.description, format_db_timestamp(timer_now()), t.is_billable));
    // Read under the same guard as the INSERT, since another insert on this connection would
    // change the value.
    return g->last_insert_rowid();
}

Status pause_timer(db::Database& db, std::int64_t timer_id) {
    auto g = db.lock();
    // The status test keeps the first paused_at when a pause is asked for twice; overwriting it
    // would count the time between the two requests as work. Matching no row is still a success.
    TRY(g->execute("UPDATE active_timers SET status = 'paused', paused_at = ?1 WHERE id = ?2 AND status = 'running'",
                   format_db_timestamp(timer_now()), timer_id));
    return {};
}

Status resume_timer(db::Database& db, std::int64_t timer_id) {
    struct Pause {
        std::optional<std::string> paused_at;
        std::int64_t total;
    };
    auto g = db.lock();
    auto pause = g->query_optional(
        "SELECT paused_at, total_paused_seconds FROM active_timers WHERE id = ?1",
        [](const db::Row& r) -> Result<Pause> {
            return Pause{TRY(r.get<std::optional<std::string>>(0)), TRY(r.get<std::int64_t>(1))};
        },
        timer_id);
    if (!pause || !*pause) return fail(timer_not_found());
    const auto& [paused_at, total] = **pause;
    // With no pause stamp there is no interval to add, so only the status is set and the paused
    // total stays as it was.
    if (!paused_at) {
        TRY(g->execute("UPDATE active_timers SET status = 'running', paused_at = NULL WHERE id = ?1", timer_id));
        return {};
    }
    const TimePoint now = timer_now();
    // Paused at 12:00:00 and resumed at 12:10:30 gives 630 seconds; with 60 already in the total,
    // 690 is stored. A stamp that does not read counts as the current time, so such a pause adds
    // nothing.
    const std::int64_t paused_for =
        std::chrono::duration_cast<std::chrono::seconds>(now - parse_db_datetime(*paused_at)).count();
    // Clearing paused_at and raising the total happen in one statement, so a pause is never both
    // open and already counted.
    TRY(g->execute("UPDATE active_timers SET status = 'running', paused_at = NULL, total_paused_seconds = ?1 "
                   "WHERE id = ?2",
                   total + paused_for, timer_id));
    return {};
}

Result<TimeEntry> stop_timer(db::Database& db, std::int64_t timer_id) {
    static const std::string by_id = kTimerSelect + " WHERE t.id = ?1";
    // Declared outside the locked block because the new id is needed after the commit, when the
    // entry is read back.
    std::int64_t entry_id = 0;
    {
        auto g = db.lock();
        // The entry and the timer's removal are one commit: never an entry
        // beside a timer still open, nor a timer gone without its entry.
        TRY(db::with_transaction(g.connection(), [&]() -> Status {
            // One reading of the clock serves the elapsed time, the entry's date and its end time,
            // so they cannot disagree across a second or a midnight.
            const TimePoint now = timer_now();
            auto timer = g->query_optional(by_id, [&](const db::Row& r) { return read_timer(r, now); }, timer_id);
            if (!timer || !*timer) return fail(timer_not_found());
            const ActiveTimer& t = **timer;
            // Whole minutes, rounded down but at least one: 45 seconds gives 1 and 179 seconds
            // gives 2. The division is safe to dereference because read_timer sets elapsed_seconds
            // on every timer it returns.
            const std::int64_t minutes = std::max<std::int64_t>(1, *t.elapsed_seconds / 60);
            TimeEntry e;
            e.project_id = t.project_id;
            e.employee_id = t.employee_id;
            const auto [customer_id, rate] = customer_and_rate(g.connection(), t);
            e.customer_id = customer_id;
            e.hourly_rate = rate;
            // Dated and timed on the local clock: an evening stop is not
            // dated the next day.
            const LocalStamp stop = local_stamp(now);
            e.entry_date = stop.date;
            e.end_time = stop.time;
            // Only the time of day is kept, and the date is that of the stop: a timer run from
            // 23:30 to 00:15 is dated the second day with a start of 23:30 and 45 minutes. With
            // pauses, the duration is shorter than the span from start to end.
            e.start_time = local_time_of(t.started_at);
            // The limit is applied in 64 bits before the cast, so a very long timer stops at the
            // largest 32-bit value and does not wrap.
            e.duration_minutes =
                static_cast<std::int32_t>(std::min<std::int64_t>(minutes, std::numeric_limits<std::int32_t>::max()));
            e.description = t.description;
            e.is_billable = t.is_billable;
            TRY(kStoppedEntry.execute(g.connection(), kInsertStoppedEntry, e));
            entry_id = g->last_insert_rowid();
            TRY(g->execute("DELETE FROM active_timers WHERE id = ?1", timer_id));
            return {};
        }));
    }
    return load_time_entry(db, entry_id);
}

Status discard_timer(db::Database& db, std::int64_t timer_id) {
    auto g = db.lock();
    // No entry is made, so the time is dropped. An id with no row deletes nothing and still
    // succeeds.
    TRY(g->execute("DELETE FROM active_timers WHERE id = ?1", timer_id));
    return {};
}

Status update_timer(db::Database& db, const ActiveTimer& t) {
    if (!t.id) return fail(AppError::validation("Timer ID required"));
    auto g = db.lock();
    // Stamps, status and paused total are left out, so an edit never alters the measured time,
    // even while the timer runs. The employee cannot be changed here either.
    TRY(g->execute("UPDATE active_timers SET project_id = ?1, description = ?2, is_billable = ?3 WHERE id = ?4",
                   t.project_id, t.description, t.is_billable, *t.id));
    return {};
}

Result<std::vector<ActiveTimer>> list_active_timers(db::Database& db, std::optional<std::int64_t> employee_id) {
    // Stamps of one fixed width sort as text in time order, and the id settles timers started in
    // the same second.
    static const std::string all = kTimerSelect + " ORDER BY t.started_at DESC, t.id DESC";
    static const std::string one = kTimerSelect + " WHERE t.employee_id = ?1 ORDER BY t.started_at DESC, t.id DESC";
    auto g = db.lock();
    auto read = [now = timer_now()](const db::Row& r) { return read_timer(r, now); };
    if (employee_id) return g->query_all(one, read, *employee_id);
    return g->query_all(all, read);
}

}  // namespace corvanta::time_tracking
