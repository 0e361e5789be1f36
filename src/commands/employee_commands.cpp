// The employee roster. All asynchronous.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/payroll/payroll_employees.hpp"

namespace corvanta::commands {

// Connects the roster's commands to the payroll service, one lambda per operation and without
// checks of its own. Records and filters are taken by const reference, so a service works on the
// request's value without changing it.
void register_employee_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");
    const auto id = arg<std::int64_t>("id");
    // Create and update share this descriptor, so both read the full record from the argument
    // employee; which of the two happens depends on the command name alone.
    const auto employee = arg<Employee>("employee");

    t.add(command(
        "get_employees", Mode::Async,
        [](Database& d, const EmployeeFilter& f) { return payroll::list_employees(d, f); }, db,
        arg<EmployeeFilter>("filter")));
    t.add(command(
        "get_employee", Mode::Async, [](Database& d, std::int64_t i) { return payroll::load_employee(d, i); }, db, id));
    t.add(command(
        "create_employee", Mode::Async, [](Database& d, const Employee& e) { return payroll::create_employee(d, e); },
        db, employee));
    t.add(command(
        "update_employee", Mode::Async, [](Database& d, const Employee& e) { return payroll::update_employee(d, e); },
        db, employee));
    t.add(command(
        "delete_employee", Mode::Async, [](Database& d, std::int64_t i) { return payroll::delete_employee(d, i); }, db,
        id));
}

}  // namespace corvanta::commands
