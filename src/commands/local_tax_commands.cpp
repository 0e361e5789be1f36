// Local taxes: definitions, brackets, employee assignments, recorded
// amounts and the summary. All asynchronous.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/common/validators.hpp"
#include "services/payroll_tax/local_taxes.hpp"

namespace corvanta::commands {

// Definitions, their brackets, the assignment of taxes to employees and the recorded amounts are
// all served by the payroll tax service. Most lambdas only forward, but creating a definition
// chains two service calls and the summary checks its dates first. Several commands take ids of
// different things as the same integer type, so descriptor names and order carry the meaning.
void register_local_tax_commands(CommandTable& t) {
    using db::Database;
    namespace lt = payroll_tax;
    const auto db = state<Database>("db");
    // Used both for a definition's brackets and for removing an assignment, so these commands
    // agree on the name. The definition commands read the same kind of id from the argument id.
    const auto local_tax_id = arg<std::int64_t>("localTaxId");
    const auto employee_id = arg<std::int64_t>("employeeId");

    t.add(command(
        "get_local_tax_definitions", Mode::Async,
        [](Database& d, const LocalTaxFilter& f) { return lt::list_local_tax_definitions(d, f); }, db,
        arg<LocalTaxFilter>("filter")));
    t.add(command(
        "get_local_tax_definition", Mode::Async,
        [](Database& d, std::int64_t id) { return lt::load_local_tax_definition(d, id); }, db,
        arg<std::int64_t>("id")));
    t.add(command(
        "create_local_tax_definition", Mode::Async,
        [](Database& d, const LocalTaxDefinition& def) -> Result<LocalTaxDefinition> {
            // The insert yields the new id, and the definition is then loaded by it, so the caller
            // receives the record as stored and not an echo of the request. If the insert returns
            // 12, the reply is the definition loaded for 12; if it fails, its error is returned
            // and nothing is loaded.
            return lt::load_local_tax_definition(d, TRY(lt::insert_local_tax_definition(d, def)));
        },
        db, arg<LocalTaxDefinition>("definition")));
    t.add(command(
        "update_local_tax_definition", Mode::Async,
        [](Database& d, const LocalTaxDefinition& def) { return lt::update_local_tax_definition(d, def); }, db,
        arg<LocalTaxDefinition>("definition")));
    t.add(command(
        "delete_local_tax_definition", Mode::Async,
        [](Database& d, std::int64_t id) { return lt::delete_local_tax_definition(d, id); }, db,
        arg<std::int64_t>("id")));
    t.add(command(
        "get_local_tax_brackets", Mode::Async,
        [](Database& d, std::int64_t id) { return lt::list_local_tax_brackets(d, id); }, db, local_tax_id));
    t.add(command(
        "save_local_tax_brackets", Mode::Async,
        [](Database& d, std::int64_t id, const std::vector<LocalTaxBracket>& brackets) {
            // The brackets are handed over as one complete set for the definition, not added one
            // at a time, so a caller must send the ones it wants to keep as well.
            return lt::replace_local_tax_brackets(d, id, brackets);
        },
        db, local_tax_id, arg<std::vector<LocalTaxBracket>>("brackets")));
    t.add(command(
        "get_employee_local_taxes", Mode::Async,
        [](Database& d, std::int64_t id) { return lt::list_employee_local_taxes(d, id); }, db, employee_id));
    t.add(command(
        "assign_local_tax_to_employee", Mode::Async,
        [](Database& d, const EmployeeLocalTax& a) { return lt::assign_local_tax_to_employee(d, a); }, db,
        arg<EmployeeLocalTax>("assignment")));
    t.add(command(
        "remove_local_tax_from_employee", Mode::Async,
        [](Database& d, std::int64_t employee, std::int64_t tax) {
            // Employee first, tax second: employeeId 7 and localTaxId 3 call the service with (d,
            // 7, 3). Reversed descriptors would compile and address a different pair.
            return lt::remove_local_tax_from_employee(d, employee, tax);
        },
        db, employee_id, local_tax_id));
    t.add(command(
        "get_payroll_item_local_taxes", Mode::Async,
        [](Database& d, std::int64_t id) { return lt::list_payroll_item_local_taxes(d, id); }, db,
        arg<std::int64_t>("payrollItemId")));
    t.add(command(
        "get_local_tax_summary", Mode::Async,
        [](Database& d, const std::string& start, const std::string& end) -> Result<std::vector<LocalTaxSummary>> {
            // Both dates are checked together before the summary is computed, and a refused period
            // returns from here without running it.
            TRY(common::validate_period(start, end));
            return lt::local_tax_summary(d, start, end);
        },
        db, arg<std::string>("startDate"), arg<std::string>("endDate")));
}

}  // namespace corvanta::commands
