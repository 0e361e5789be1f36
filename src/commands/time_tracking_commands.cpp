// Projects, project employees, time entries and timers. All asynchronous.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/time_tracking/projects.hpp"
#include "services/time_tracking/time_entries.hpp"
#include "services/time_tracking/timers.hpp"

namespace corvanta::commands {

// Registers four groups in turn: projects, their employees, time entries and timers. Handlers hold
// no logic of their own; each passes its arguments to a time_tracking function and returns what
// that gives back, so rules about valid records belong in the services.
void register_time_tracking_commands(CommandTable& t) {
    using db::Database;
    namespace tt = time_tracking;
    const auto db = state<Database>("db");
    // Projects and time entries share this source. The number does not say which kind it belongs
    // to; the command name alone decides which service reads it.
    const auto id = arg<std::int64_t>("id");
    const auto project = arg<Project>("project");
    const auto entry = arg<TimeEntry>("entry");
    const auto timer = arg<ActiveTimer>("timer");
    // Pausing, resuming, stopping and discarding read the timer's id from "timerId", not from the
    // "id" used for projects and entries.
    const auto timer_id = arg<std::int64_t>("timerId");
    const auto project_id = arg<std::int64_t>("projectId");
    const auto employee_id = arg<std::int64_t>("employeeId");

    // The filter is a required argument of its own type, so the page sends one even when it wants
    // an unrestricted list.
    t.add(command(
        "get_projects", Mode::Async, [](Database& d, const ProjectFilter& f) { return tt::list_projects(d, f); }, db,
        arg<ProjectFilter>("filter")));
    t.add(command(
        "get_project", Mode::Async, [](Database& d, std::int64_t i) { return tt::load_project(d, i); }, db, id));
    t.add(command(
        "create_project", Mode::Async, [](Database& d, const Project& p) { return tt::create_project(d, p); }, db,
        project));
    t.add(command(
        "update_project", Mode::Async, [](Database& d, const Project& p) { return tt::update_project(d, p); }, db,
        project));
    t.add(command(
        "delete_project", Mode::Async, [](Database& d, std::int64_t i) { return tt::delete_project(d, i); }, db, id));

    // This and the next command read the same assignments from opposite ends: employees by project
    // here, projects by employee there.
    t.add(command(
        "get_project_employees", Mode::Async,
        [](Database& d, std::int64_t p) { return tt::list_project_employees(d, p); }, db, project_id));
    t.add(command(
        "get_employee_projects", Mode::Async,
        [](Database& d, std::int64_t e) { return tt::list_employee_projects(d, e); }, db, employee_id));
    // Assigning takes a whole ProjectEmployee record under "assignment", while unassigning below
    // needs just the two ids.
    t.add(command(
        "assign_employee_to_project", Mode::Async,
        [](Database& d, const ProjectEmployee& a) { return tt::assign_employee_to_project(d, a); }, db,
        arg<ProjectEmployee>("assignment")));
    // Both ids are 64-bit integers, so the compiler would not notice them swapped. The project
    // comes first and the employee second, in the handler, in the call and in the source list.
    t.add(command(
        "unassign_employee_from_project", Mode::Async,
        [](Database& d, std::int64_t p, std::int64_t e) { return tt::unassign_employee_from_project(d, p, e); }, db,
        project_id, employee_id));

    t.add(command(
        "get_time_entries", Mode::Async,
        [](Database& d, const TimeEntryFilter& f) { return tt::list_time_entries(d, f); }, db,
        arg<TimeEntryFilter>("filter")));
    t.add(command(
        "get_time_entry", Mode::Async, [](Database& d, std::int64_t i) { return tt::load_time_entry(d, i); }, db, id));
    t.add(command(
        "create_time_entry", Mode::Async, [](Database& d, const TimeEntry& e) { return tt::create_time_entry(d, e); },
        db, entry));
    // Create and update read the same "entry" argument as a complete TimeEntry, so the page sends
    // the record and not a set of changed fields.
    t.add(command(
        "update_time_entry", Mode::Async, [](Database& d, const TimeEntry& e) { return tt::update_time_entry(d, e); },
        db, entry));
    t.add(command(
        "delete_time_entry", Mode::Async, [](Database& d, std::int64_t i) { return tt::delete_time_entry(d, i); }, db,
        id));

    // Here "employeeId" may be left out, so the required employee_id source above cannot be used.
    // A missing value reaches the service as an empty optional, which it must tell apart from a
    // real id.
    t.add(command(
        "get_active_timers", Mode::Async,
        [](Database& d, std::optional<std::int64_t> e) { return tt::list_active_timers(d, e); }, db,
        opt_arg<std::int64_t>("employeeId")));
    t.add(command(
        "start_timer", Mode::Async, [](Database& d, const ActiveTimer& a) { return tt::start_timer(d, a); }, db,
        timer));
    t.add(command(
        "pause_timer", Mode::Async, [](Database& d, std::int64_t i) { return tt::pause_timer(d, i); }, db, timer_id));
    t.add(command(
        "resume_timer", Mode::Async, [](Database& d, std::int64_t i) { return tt::resume_timer(d, i); }, db, timer_id));
    t.add(command(
        "stop_timer", Mode::Async, [](Database& d, std::int64_t i) { return tt::stop_timer(d, i); }, db, timer_id));
    t.add(command(
        "discard_timer", Mode::Async, [](Database& d, std::int64_t i) { return tt::discard_timer(d, i); }, db,
        timer_id));
    // Takes a full ActiveTimer, as starting does, where the commands between them take an id
    // alone.
    t.add(command(
        "update_timer", Mode::Async, [](Database& d, const ActiveTimer& a) { return tt::update_timer(d, a); }, db,
        timer));
}

}  // namespace corvanta::commands
