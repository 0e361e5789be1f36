// Timers on a clock the test sets, with the entries they become dated on
// the local clock of the TZ each test names.
#include "unit/time_tracking/time_tracking_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using json::Value;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using ::testing::ElementsAre;

namespace {

// Drives the timer commands from start through pause, resume and update to stop or discard, and
// checks both the live list and the time entry that a stop leaves behind. Time passes only when a
// test calls at or wait, so elapsed seconds and minutes can be compared exactly. Unless a test
// moves the clock or names a zone, it runs at 2026-03-04 09:00:00 in UTC. Some cases write
// active_timers directly, to reach stored states that the start command does not produce.
class TimersTest : public test::TimeTrackingTest {
protected:
    Value timers(const std::string& args = "{}") { return call_ok("get_active_timers", args); }
    // Expects exactly one active timer. With none, the failure is recorded and a default Value
    // returned, so an empty array is never indexed.
    Value only_timer() {
        Value all = timers();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? Value() : all[0];
    }
};

// Seconds are cut down to whole minutes with a floor of one: 119 s gives 1, 179 s gives 2, and 0 s
// still gives 1. The last case is 11130 s, or 185.5 minutes, which gives 185.
TEST_F(TimersTest, AStopMakesWholeMinutesNeverNone) {
    struct Case {
        std::int64_t run_seconds;
        int minutes;
    };
    for (const Case c : {Case{0, 1}, {59, 1}, {119, 1}, {120, 2}, {179, 2}, {3 * 3600 + 5 * 60 + 30, 185}}) {
        // The previous case moved the clock, so each one sets it back before starting its own
        // timer.
        at("2026-03-04 09:00:00");
        const std::int64_t t = start();
        wait(seconds(c.run_seconds));
        EXPECT_EQ(stop(t)["duration_minutes"], c.minutes) << c.run_seconds << " s";
    }
    // Each stop must also take its timer off the active list.
    EXPECT_EQ(timers().size(), 0u);
}

// The timer runs 09:00 to 09:10 and is stopped at 11:00 while still paused. The duration is then
// 10 minutes although start and end lie 120 minutes apart, so it cannot be derived from the two
// times.
TEST_F(TimersTest, APausedTimerIsMeasuredToItsPause) {
    const std::int64_t t = start(R"("description": "Logo", "is_billable": false)");
    wait(minutes(10));
    ASSERT_EQ(timer_call("pause_timer", t).text, "null");
    wait(minutes(110));
    Value e = stop(t);
    EXPECT_EQ(e["duration_minutes"], 10);
    EXPECT_EQ(e["start_time"], "09:00:00");
    EXPECT_EQ(e["end_time"], "11:00:00") << "the entry ends at the stop";
    EXPECT_EQ(e["entry_date"], "2026-03-04");
    EXPECT_EQ(e["description"], "Logo");
    EXPECT_EQ(e["is_billable"], false);
    EXPECT_EQ(e["is_billed"], false);
    // The timer was started without a project, so both the project and the rate must be null, not
    // 0.
    EXPECT_EQ(e["project_id"], nullptr);
    EXPECT_EQ(e["hourly_rate"], nullptr);
    EXPECT_EQ(count("audit_log"), 0) << "timers and their entries are not audited";
}

// Resuming adds the length of the pause just ended to total_paused_seconds. Elapsed time is then
// the current moment, or paused_at while paused, less started_at and less that total.
TEST_F(TimersTest, PausesAddUpAsTheyEnd) {
    // Started 09:00, paused 09:02 to 09:07 (300 s), paused again at 09:20.
    const std::int64_t t = start();
    at("2026-03-04 09:02:00");
    timer_call("pause_timer", t);
    at("2026-03-04 09:07:00");
    timer_call("resume_timer", t);
    EXPECT_EQ(only_timer()["total_paused_seconds"], 300);
    at("2026-03-04 09:20:00");
    timer_call("pause_timer", t);
    at("2026-03-04 09:25:00");
    Value paused = only_timer();
    EXPECT_EQ(paused["status"], "paused");
    // From 09:00 to the second pause at 09:20 is 1200 s, less the 300 s of the first pause. The
    // five minutes since 09:20 do not count.
    EXPECT_EQ(paused["elapsed_seconds"], 900) << "a paused timer stands still";
    at("2026-03-04 09:26:00");
    ASSERT_EQ(timer_call("pause_timer", t).text, "null");
    EXPECT_EQ(only_timer()["paused_at"], "2026-03-04 09:20:00") << "pausing again keeps the first pause";
    at("2026-03-04 09:30:00");
    timer_call("resume_timer", t);
    at("2026-03-04 09:30:10");
    Value running = only_timer();
    // The second pause adds 09:20 to 09:30, so 300 + 600 = 900. Had the repeated pause moved
    // paused_at to 09:26, the total would be only 540.
    EXPECT_EQ(running["total_paused_seconds"], 900);
    EXPECT_EQ(running["paused_at"], nullptr);
    // 09:00:00 to 09:30:10 is 1810 s, less 900 s paused.
    EXPECT_EQ(running["elapsed_seconds"], 910);
    ASSERT_EQ(timer_call("resume_timer", t).text, "null");
    // The whole record can be compared, elapsed seconds included, because the clock stands still
    // between the two reads.
    EXPECT_EQ(only_timer(), running) << "resuming a running timer changes nothing";
}

// A start keeps the project and employee it is given, but sets status, start, pause and paused
// total itself, whatever the caller sends. started_at must be present, yet its value is replaced
// by the clock's.
TEST_F(TimersTest, StartTakesOnlyWhatItShould) {
    const std::int64_t emp = employee("Pat", "Doe");
    const std::int64_t p = project("Site");
    Reply r = call("start_timer", fmt::format(R"({{"timer": {{"project_id": {}, "employee_id": {}, "status": "paused",
        "started_at": "2000-01-01 00:00:00", "paused_at": "2000-01-01 00:00:01", "total_paused_seconds": 500}}}})",
                                              p, emp));
    ASSERT_TRUE(r.ok) << r.text;
    // The reply is the bare id of the new timer, the first in a fresh table.
    EXPECT_EQ(r.text, "1");
    Value t = only_timer();
    EXPECT_EQ(t["status"], "running");
    EXPECT_EQ(t["started_at"], "2026-03-04 09:00:00");
    EXPECT_EQ(t["paused_at"], nullptr);
    EXPECT_EQ(t["total_paused_seconds"], 0);
    EXPECT_EQ(t["is_billable"], true);
    EXPECT_EQ(t["project_name"], "Site");
    EXPECT_EQ(t["employee_name"], "Pat Doe");
    EXPECT_EQ(t["elapsed_seconds"], 0);

    // Sets the first timer five seconds apart from the next two, so that the order of the list can
    // be seen.
    wait(seconds(5));
    start(fmt::format(R"("employee_id": {})", emp));  // a second timer for the same employee
    start();
    EXPECT_EQ(timers(fmt::format(R"({{"employeeId": {}}})", emp)).size(), 2u);
    // A null employeeId filters nothing, so the timer without an employee is listed too: 2 + 1 =
    // 3.
    EXPECT_EQ(timers(R"({"employeeId": null})").size(), 3u);
    EXPECT_THAT(texts(timers(), "started_at"),
                ElementsAre("2026-03-04 09:00:05", "2026-03-04 09:00:05", "2026-03-04 09:00:00"))
        << "latest start first";

    struct Case {
        std::string command, args, text;
    };
    // A malformed argument is refused in the "invalid args" form, the rest with the command's own
    // errors. The started_at of "x" is accepted as text, which lets those cases get as far as the
    // project and id checks.
    const Case refusals[] = {
        {"start_timer", R"({"timer": {}})",
         "invalid args `timer` for command `start_timer`: missing field `started_at`"},
        {"start_timer", R"({"timer": {"started_at": "x", "status": "stopped"}})",
         "invalid args `timer` for command `start_timer`: unknown variant `stopped`, expected `running` or `paused`"},
        {"start_timer", R"({"timer": {"started_at": "x", "project_id": 99}})", "Not found: Project 99 not found"},
        {"update_timer", R"({"timer": {"started_at": "x"}})", "Validation error: Timer ID required"},
        {"update_timer", R"({"timer": {"id": 1}})",
         "invalid args `timer` for command `update_timer`: missing field `started_at`"},
        {"update_timer", R"({"timer": {"id": 1, "started_at": "x", "project_id": 99}})",
         "Not found: Project 99 not found"},
        {"resume_timer", R"({"timerId": 42})", "Not found: Timer not found"},
        {"stop_timer", R"({"timerId": 42})", "Not found: Timer not found"},
        {"pause_timer", R"({"timerId": "1"})",
         "invalid args `timerId` for command `pause_timer`: invalid type: string \"1\", expected i64"},
    };
    for (const auto& c : refusals) {
        Reply f = call(c.command, c.args);
        EXPECT_FALSE(f.ok) << c.args;
        EXPECT_EQ(f.text, c.text) << c.args;
    }
    // An unknown id is no error for pause, discard and update, unlike resume and stop in the table
    // above.
    for (const char* command : {"pause_timer", "discard_timer"}) EXPECT_EQ(timer_call(command, 42).text, "null");
    EXPECT_EQ(call("update_timer", R"({"timer": {"id": 42, "started_at": "x"}})").text, "null");
    // Neither the refusals nor the calls on unknown ids may add or remove a timer.
    EXPECT_EQ(timers().size(), 3u);
    EXPECT_EQ(count("time_entries"), 0);
}

// An update replaces the editable fields as a set and does not merge them: what is left out falls
// back to its default, not to the stored value. The start stays as it was, whatever the record
// says.
TEST_F(TimersTest, UpdateReplacesProjectDescriptionAndFlag) {
    const std::int64_t p = project("Site");
    const std::int64_t t = start(R"("description": "Draft", "is_billable": false)");
    ASSERT_EQ(
        call("update_timer", fmt::format(R"({{"timer": {{"id": {}, "project_id": {}, "started_at": "x"}}}})", t, p))
            .text,
        "null");
    Value u = only_timer();
    EXPECT_EQ(u["project_id"], p);
    EXPECT_EQ(u["description"], nullptr) << "an absent description clears it";
    EXPECT_EQ(u["is_billable"], true) << "an absent flag is billable";
    EXPECT_EQ(u["started_at"], "2026-03-04 09:00:00");
    ASSERT_EQ(timer_call("discard_timer", t).text, "null");
    EXPECT_EQ(timers().size(), 0u);
    EXPECT_EQ(count("time_entries"), 0) << "a discarded timer leaves nothing";
}

// The first rate found wins: the employee's assignment, then the project, then null. A rate of 0
// on an assignment counts as found, so Pat on Bare gets 0.0 where Kim, who has no assignment
// there, gets null.
TEST_F(TimersTest, TheRateIsTheAssignmentsThenTheProjectsThenNone) {
    const std::int64_t acme = company("Acme");
    const std::int64_t pat = employee("Pat", "Doe");
    const std::int64_t kim = employee("Kim", "Ray");
    const std::int64_t rated = project("Rated", fmt::format(R"("customer_id": {}, "hourly_rate": 80)", acme));
    const std::int64_t bare = project("Bare");
    // rate is a tail of JSON with its own leading comma, so an empty string leaves hourly_rate out
    // altogether.
    auto assign = [&](std::int64_t p, std::int64_t emp, const std::string& rate) {
        sent("assign_employee_to_project", "assignment",
             fmt::format(R"({{"project_id": {}, "employee_id": {}{}}})", p, emp, rate));
    };
    assign(rated, pat, R"(, "hourly_rate": 120)");
    assign(rated, kim, "");
    assign(bare, pat, R"(, "hourly_rate": 0)");
    // Done before any timer starts, so the first case shows that a removed assignment still gives
    // its 120 and not the project's 80.
    call_ok("unassign_employee_from_project", fmt::format(R"({{"projectId": {}, "employeeId": {}}})", rated, pat));
    struct Case {
        std::string name;
        std::string fields;
        // Held as JSON values so that a case can expect null as well as a number. The customer
        // comes from the project and is null without one.
        Value rate, customer;
    };
    const Case cases[] = {
        {"the assignment's, though removed", fmt::format(R"("project_id": {}, "employee_id": {})", rated, pat), 120.0,
         acme},
        {"an assignment without a rate", fmt::format(R"("project_id": {}, "employee_id": {})", rated, kim), 80.0, acme},
        {"no employee", fmt::format(R"("project_id": {})", rated), 80.0, acme},
        {"an assignment's 0", fmt::format(R"("project_id": {}, "employee_id": {})", bare, pat), 0.0, nullptr},
        {"neither", fmt::format(R"("project_id": {}, "employee_id": {})", bare, kim), nullptr, nullptr},
        {"no project", fmt::format(R"("employee_id": {})", pat), nullptr, nullptr},
    };
    for (const auto& c : cases) {
        Value e = stop(start(c.fields));
        EXPECT_EQ(e["hourly_rate"], c.rate) << c.name;
        EXPECT_EQ(e["customer_id"], c.customer) << c.name;
    }
}

// Times of day and the date follow the zone, and the date is that of the stop: 23:30 to 00:30 is
// dated on the second day. Minutes come from the time really passed, so 01:30 to 03:30 over the
// clock change is 60, not 120.
TEST_F(TimersTest, EntriesAreDatedOnTheLocalClock) {
    use_zone("America/New_York");
    struct Case {
        std::string name, start_utc, stop_utc;
        std::string date, start_time, end_time;
        int minutes;
    };
    const Case cases[] = {
        // 8 p.m. in New York is 01:00 UTC the next day.
        {"an evening", "2026-03-05 00:00:00", "2026-03-05 01:00:00", "2026-03-04", "19:00:00", "20:00:00", 60},
        {"over local midnight", "2026-03-05 04:30:00", "2026-03-05 05:30:00", "2026-03-05", "23:30:00", "00:30:00", 60},
        // 01:30 EST to 03:30 EDT: the clocks jump an hour at 2 a.m.
        {"into summer time", "2026-03-08 06:30:00", "2026-03-08 07:30:00", "2026-03-08", "01:30:00", "03:30:00", 60},
    };
    for (const auto& c : cases) {
        at(c.start_utc);
        const std::int64_t t = start();
        at(c.stop_utc);
        Value e = stop(t);
        EXPECT_EQ(e["entry_date"], c.date) << c.name;
        EXPECT_EQ(e["start_time"], c.start_time) << c.name;
        EXPECT_EQ(e["end_time"], c.end_time) << c.name;
        EXPECT_EQ(e["duration_minutes"], c.minutes) << c.name;
    }
    // Counts the table itself, not the command's list.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM active_timers"), 0);
}

// A stop writes the entry and deletes the timer as one step: if either fails, neither may remain.
TEST_F(TimersTest, AFailedStopLeavesTheTimerAndNoEntry) {
    const std::int64_t t = start();
    // In SQLite, RAISE(ABORT) backs out only the failing DELETE. An entry inserted before it
    // disappears only if the whole stop is rolled back.
    exec("CREATE TRIGGER refuse_timer_delete BEFORE DELETE ON active_timers BEGIN SELECT RAISE(ABORT, 'kept'); END");
    Reply r = timer_call("stop_timer", t);
    EXPECT_EQ(r.text, "Database error: kept");
    EXPECT_EQ(count("time_entries"), 0) << "the entry went with the failed delete";
    EXPECT_EQ(timers().size(), 1u);
    exec("DROP TRIGGER refuse_timer_delete");
    // The clock has not moved since the start, so this is 0 s raised to the one-minute floor. It
    // also shows that the timer can still be stopped after the failure.
    EXPECT_EQ(stop(t)["duration_minutes"], 1);
    EXPECT_EQ(timer_call("stop_timer", t).text, "Not found: Timer not found") << "a timer stops once";
    EXPECT_EQ(count("time_entries"), 1);
}

// Rows are inserted directly, since a start would overwrite started_at with the clock. A start in
// the future gives 0, never a negative number, and a stamp that cannot be read gives 0 as well.
TEST_F(TimersTest, StoredStampsReadInTheirTwoForms) {
    struct Case {
        std::string started_at;
        std::int64_t elapsed;  // at 2026-03-04 09:00:00 UTC
    };
    const Case cases[] = {
        {"2026-03-04 08:50:00", 600},          // the stored form, UTC
        {"2026-03-04T08:50:00Z", 600},         // RFC 3339
        {"2026-03-04t08:50:00.900z", 599},     // a fraction counts toward the start
        {"2026-03-04 08:50:00+02:00", 7800},   // 06:50 UTC
        {"2026-03-04T10:50:00-01:00", 0},      // in the future
        {"2026-03-04T08:50:00", 0},            // no zone: unreadable, stands for now
        {"2026-03-04 08:50:00.5", 0},          // a fraction without a zone
        {"2026-02-30 08:50:00", 0},            // no such day
        {"garbage", 0},                        //
    };
    for (const auto& c : cases) {
        // Keeps one row per case, as only_timer expects.
        exec("DELETE FROM active_timers");
        {
            // The braces release the database lock before only_timer sends its command.
            auto g = db->lock();
            ASSERT_TRUE(g->execute("INSERT INTO active_timers (started_at) VALUES (?1)", c.started_at));
        }
        EXPECT_EQ(only_timer()["elapsed_seconds"], c.elapsed) << c.started_at;
    }
    // The status is compared with its case, so 'Paused' runs on: 3600 - 120 = 3480. The second row
    // is paused without a stamp and also gives 3480. The third stopped at 08:30: 1800 - 300 =
    // 1500.
    exec("DELETE FROM active_timers; INSERT INTO active_timers (started_at, status, paused_at, total_paused_seconds) "
         "VALUES ('2026-03-04 08:00:00', 'Paused', '2026-03-04 08:30:00', 120), "
         "('2026-03-04 08:00:00', 'paused', NULL, 120), ('2026-03-04 08:00:00', 'paused', '2026-03-04 08:30:00', 300)");
    // Started in the same second: the later row first.
    EXPECT_THAT(texts(timers(), "status"), ElementsAre("paused", "paused", "running"));
    std::vector<std::int64_t> elapsed;
    for (const auto& t : timers()) elapsed.push_back(t["elapsed_seconds"].get<std::int64_t>());
    EXPECT_THAT(elapsed, ElementsAre(1500, 3480, 3480)) << "only 'paused' with a pause stands still";
}

}  // namespace
