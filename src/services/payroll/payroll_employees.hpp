#pragma once
// Employees: checks, storage and list.
//
// Every write of several statements (a run's creation, a line's update, a
// state change) runs in one transaction under one hold of the database
// lock, and tests the run's status inside it, so two overlapping calls
// cannot both pass the test.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/payroll.hpp"
#include "models/payroll_tax.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::payroll {

// One page (50 rows unless the filter says), by last then first name.
Result<std::vector<EmployeeSummary>> list_employees(db::Database& db, const EmployeeFilter& filter);

// Every active employee, in list order.
Result<std::vector<Employee>> list_active_employees(db::Database& db);

// "Employee {} not found" when there is no such employee.
Result<Employee> load_employee(db::Database& db, std::int64_t id);

Result<Employee> create_employee(db::Database& db, const Employee& e);

// "Employee ID required" without an id.
Result<Employee> update_employee(db::Database& db, const Employee& e);

// Refused while pay lines or time entries name the employee.
Status delete_employee(db::Database& db, std::int64_t id);

}  // namespace corvanta::payroll
