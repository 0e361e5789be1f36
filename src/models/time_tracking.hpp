/*
 * Describes project and time-keeping data as plain aggregates and gives each one a RecordTraits
 * specialisation that lists its fields by name and member pointer. Generic record code can then
 * walk a record without knowing its type. The structs hold state only: no method here checks a
 * value or keeps two fields in step, so that is up to the code that fills them. A new member has
 * to be added to both the struct and its traits.
 */
#pragma once
// Records of projects and time tracking: projects with their computed
// totals, the employees assigned to them at their own rates, time entries
// and the open timers that become entries when stopped.
// Money (budgets, totals) is whole cents; hours and hourly rates keep their
// own precision.
#include "core/money.hpp"
#include "core/record.hpp"
#include "models/enums.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace corvanta {

struct Project {
    // No value says that there is no id yet, which a 0 could not say clearly.
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> customer_id;
    std::string name;
    std::optional<std::string> description;
    ProjectStatus status = ProjectStatus::active;
    std::optional<double> budget_hours;
    std::optional<Money> budget_amount;
    std::optional<double> hourly_rate;
    std::optional<std::string> start_date;
    std::optional<std::string> end_date;
    bool is_billable = true;
    // Computed on every read: the customer's name, the entries' minutes
    // over 60, and the entries' amounts in cents summed (none without
    // entries).
    std::optional<std::string> customer_name;
    // Entries of 45 and 60 minutes make 105 minutes, read as 1.75 hours; whole hours would lose
    // the 0.75.
    std::optional<double> total_hours;
    std::optional<Money> total_amount;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct ProjectFilter {
    std::optional<std::int64_t> customer_id;
    // Plain text and not a ProjectStatus, so the type also accepts spellings that match no stored
    // status.
    std::optional<std::string> status;  // compared with the stored text as it is
    std::optional<std::string> search;  // the list screen searches its own page
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

struct ProjectEmployee {
    std::optional<std::int64_t> id;
    // Not optional, as an assignment links one project to one employee. The 0 is only a starting
    // value: both ids have to be set before the record means anything.
    std::int64_t project_id = 0;
    std::int64_t employee_id = 0;
    // With a project rate of 80.0, an assignment without a rate works at 80.0 and one at 95.5
    // works at 95.5. Note that 0.0 is a value, not none.
    std::optional<double> hourly_rate;  // none: the project's rate applies
    bool is_active = true;
    std::optional<std::string> assigned_at;
    std::optional<std::string> employee_name;
    std::optional<std::string> project_name;
};

struct TimeEntry {
    std::optional<std::int64_t> id;
    // Project, customer and employee are separate optionals, so an entry can be held with some of
    // them left out, such as time for a customer without a project.
    std::optional<std::int64_t> project_id;
    std::optional<std::int64_t> customer_id;
    std::optional<std::int64_t> employee_id;
    std::string entry_date;
    // The clock times may be absent while duration_minutes is a plain number, so hours are counted
    // from the duration and not from these two.
    std::optional<std::string> start_time;
    std::optional<std::string> end_time;
    std::int32_t duration_minutes = 0;
    std::optional<std::string> description;
    bool is_billable = true;
    // A flag of its own beside the invoice ids. The struct does not tie them together, so code
    // that changes one has to consider the others.
    bool is_billed = false;
    std::optional<double> hourly_rate;
    // Set when an invoice bills the entry, cleared when it is voided or deleted.
    std::optional<std::int64_t> invoice_id;
    std::optional<std::int64_t> invoice_line_item_id;
    std::optional<std::string> project_name;
    std::optional<std::string> customer_name;
    std::optional<std::string> employee_name;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct TimeEntryFilter {
    std::optional<std::int64_t> project_id;
    std::optional<std::int64_t> customer_id;
    std::optional<std::int64_t> employee_id;
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
    // Three states: no value, true and false. Asking for unbilled entries takes is_billed set to
    // false; leaving it empty is a different request.
    std::optional<bool> is_billable;
    std::optional<bool> is_billed;
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

struct ActiveTimer {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> project_id;
    std::optional<std::int64_t> employee_id;
    std::optional<std::string> description;
    TimerStatus status = TimerStatus::running;
    // Fixed width with the largest unit first, so stamps in this form sort as text in time order.
    std::string started_at;  // UTC, "YYYY-MM-DD HH:MM:SS"
    std::optional<std::string> paused_at;
    // Has the same 64-bit width as elapsed_seconds, so arithmetic between the two needs no
    // narrowing.
    std::int64_t total_paused_seconds = 0;
    bool is_billable = true;
    std::optional<std::string> created_at;
    std::optional<std::string> project_name;
    std::optional<std::string> employee_name;
    // Computed from the stamps whenever the timer is read.
    std::optional<std::int64_t> elapsed_seconds;
};

}  // namespace corvanta

namespace corvanta::json {

// Has to be visible before any code asks for RecordTraits<Project>, because an explicit
// specialisation must be declared ahead of its first use.
template <>
struct RecordTraits<Project> {
    static constexpr std::string_view name = "Project";
    static const auto& fields() {
        using T = Project;
        // A local static is built on the first call, once even if threads race for it, and the
        // returned reference stays valid until the program ends. status and is_billable repeat
        // their member initialisers as third argument, so a changed default has to be changed in
        // both places. The customer name and the two totals are marked joined because they are
        // computed on reading.
        static const auto f = make_fields(
            field("id", &T::id), field("customer_id", &T::customer_id), field("name", &T::name),
            field("description", &T::description), field("status", &T::status, ProjectStatus::active),
            field("budget_hours", &T::budget_hours), field("budget_amount", &T::budget_amount),
            field("hourly_rate", &T::hourly_rate), field("start_date", &T::start_date), field("end_date", &T::end_date),
            field("is_billable", &T::is_billable, true), field("customer_name", &T::customer_name).joined(),
            field("total_hours", &T::total_hours).joined(), field("total_amount", &T::total_amount).joined(),
            field("created_at", &T::created_at), field("updated_at", &T::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<ProjectFilter> {
    static constexpr std::string_view name = "ProjectFilter";
    static const auto& fields() {
        using T = ProjectFilter;
        // No defaults are passed: every member is optional, and "not set" is a state of its own.
        static const auto f =
            make_fields(field("customer_id", &T::customer_id), field("status", &T::status), field("search", &T::search),
                        field("page", &T::page), field("per_page", &T::per_page));
        return f;
    }
};

template <>
struct RecordTraits<ProjectEmployee> {
    static constexpr std::string_view name = "ProjectEmployee";
    static const auto& fields() {
        using T = ProjectEmployee;
        // The two names are marked joined because they describe the employee and the project; the
        // assignment itself holds just their ids.
        static const auto f =
            make_fields(field("id", &T::id), field("project_id", &T::project_id), field("employee_id", &T::employee_id),
                        field("hourly_rate", &T::hourly_rate), field("is_active", &T::is_active, true),
                        field("assigned_at", &T::assigned_at), field("employee_name", &T::employee_name).joined(),
                        field("project_name", &T::project_name).joined());
        return f;
    }
};

template <>
struct RecordTraits<TimeEntry> {
    static constexpr std::string_view name = "TimeEntry";
    static const auto& fields() {
        using T = TimeEntry;
        // The invoice ids carry no mark, being the entry's own data, while the three names are
        // joined.
        static const auto f = make_fields(
            field("id", &T::id), field("project_id", &T::project_id), field("customer_id", &T::customer_id),
            field("employee_id", &T::employee_id), field("entry_date", &T::entry_date),
            field("start_time", &T::start_time), field("end_time", &T::end_time),
            field("duration_minutes", &T::duration_minutes), field("description", &T::description),
            field("is_billable", &T::is_billable, true), field("is_billed", &T::is_billed, false),
            field("hourly_rate", &T::hourly_rate), field("invoice_id", &T::invoice_id),
            field("invoice_line_item_id", &T::invoice_line_item_id), field("project_name", &T::project_name).joined(),
            field("customer_name", &T::customer_name).joined(), field("employee_name", &T::employee_name).joined(),
            field("created_at", &T::created_at), field("updated_at", &T::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<TimeEntryFilter> {
    static constexpr std::string_view name = "TimeEntryFilter";
    static const auto& fields() {
        using T = TimeEntryFilter;
        // A default of false for is_billed would turn a filter that leaves it unset into a request
        // for unbilled entries.
        static const auto f =
            make_fields(field("project_id", &T::project_id), field("customer_id", &T::customer_id),
                        field("employee_id", &T::employee_id), field("date_from", &T::date_from),
                        field("date_to", &T::date_to), field("is_billable", &T::is_billable),
                        field("is_billed", &T::is_billed), field("page", &T::page), field("per_page", &T::per_page));
        return f;
    }
};

template <>
struct RecordTraits<ActiveTimer> {
    static constexpr std::string_view name = "ActiveTimer";
    static const auto& fields() {
        using T = ActiveTimer;
        // std::int64_t{0} gives the default the member's own type, where a bare 0 would be an int.
        // elapsed_seconds is marked not_stored and not joined, since it is worked out from this
        // timer's stamps and not taken from another record.
        static const auto f = make_fields(
            field("id", &T::id), field("project_id", &T::project_id), field("employee_id", &T::employee_id),
            field("description", &T::description), field("status", &T::status, TimerStatus::running),
            field("started_at", &T::started_at), field("paused_at", &T::paused_at),
            field("total_paused_seconds", &T::total_paused_seconds, std::int64_t{0}),
            field("is_billable", &T::is_billable, true), field("created_at", &T::created_at),
            field("project_name", &T::project_name).joined(), field("employee_name", &T::employee_name).joined(),
            field("elapsed_seconds", &T::elapsed_seconds).not_stored());
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using TimeTrackingRecords =
    json::RecordList<Project, ProjectFilter, ProjectEmployee, TimeEntry, TimeEntryFilter, ActiveTimer>;
}  // namespace corvanta
