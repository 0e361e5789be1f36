#pragma once
// Projects, with their hour and amount totals computed from their time
// entries on every read, and the employees assigned to them.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/time_tracking.hpp"

#include <cstdint>
#include <vector>

namespace corvanta::time_tracking {

// The name, the dates, and budgets and rate neither negative nor beyond
// what the books take.
Status validate_project(const Project& project);

// One page ordered by name (byte-wise), 50 by default; the page is chosen
// before the totals are summed.
Result<std::vector<Project>> list_projects(db::Database& db, const ProjectFilter& filter);
Result<Project> load_project(db::Database& db, std::int64_t id);
Result<Project> create_project(db::Database& db, const Project& project);
// Every column from the input; an id no project has changes nothing and
// answers not found.
Result<Project> update_project(db::Database& db, const Project& project);
// Refused while a time entry, mileage entry, wage allocation, bill or open
// timer names the project; its assignments go with it.
Status delete_project(db::Database& db, std::int64_t id);

// Inserts the assignment, or revives and re-rates the pair's one row
// (keeping its id and first assignment time); gives the row's id.
Result<std::int64_t> assign_employee_to_project(db::Database& db, const ProjectEmployee& assignment);
// Marks the pair's assignment removed; the row and its rate stay.
Status unassign_employee_from_project(db::Database& db, std::int64_t project_id, std::int64_t employee_id);
// The project's active assignments, by first name, then last name.
Result<std::vector<ProjectEmployee>> list_project_employees(db::Database& db, std::int64_t project_id);
// The employee's active assignments to projects whose status is 'active', by project name.
Result<std::vector<ProjectEmployee>> list_employee_projects(db::Database& db, std::int64_t employee_id);

}  // namespace corvanta::time_tracking
