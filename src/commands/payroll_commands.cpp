// Pay runs, their lines and states, tax payments and the payroll reports.
// All asynchronous.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/common/validators.hpp"
#include "services/payroll/payroll_reports.hpp"
#include "services/payroll/payroll_runs.hpp"

namespace corvanta::commands {

// Adds the payroll commands to the caller's table. Each entry gives a name, a mode, a handler and
// then the sources of the handler's parameters, matched by position: db fills the Database&, the
// next descriptor fills the parameter after it, and so on. Reordering one side without the other
// breaks the pairing.
void register_payroll_commands(CommandTable& t) {
    using db::Database;
    namespace p = payroll;
    const auto db = state<Database>("db");
    // Shared by the five commands whose only argument arrives under the key "id". The others spell
    // out their own keys.
    const auto id = arg<std::int64_t>("id");

    t.add(command(
        "get_pay_runs", Mode::Async, [](Database& d, const PayRunFilter& f) { return p::list_pay_runs(d, f); }, db,
        arg<PayRunFilter>("filter")));
    t.add(
        command("get_pay_run", Mode::Async, [](Database& d, std::int64_t i) { return p::load_pay_run(d, i); }, db, id));
    // A missing payFrequency or employeeIds reaches create_pay_run as nullopt, which the type
    // keeps distinct from an empty list of employees. No default is filled in here.
    t.add(command(
        "create_pay_run", Mode::Async,
        [](Database& d, const std::string& start, const std::string& end, const std::string& pay_date,
           std::optional<PayFrequency> schedule, const std::optional<std::vector<std::int64_t>>& employees) {
            return p::create_pay_run(d, start, end, pay_date, schedule, employees);
        },
        db, arg<std::string>("payPeriodStart"), arg<std::string>("payPeriodEnd"), arg<std::string>("payDate"),
        opt_arg<PayFrequency>("payFrequency"), opt_arg<std::vector<std::int64_t>>("employeeIds")));
    // Run and employee are both std::int64_t, so swapping their two descriptors would still
    // compile and would address the wrong line.
    t.add(command(
        "update_payroll_item", Mode::Async,
        [](Database& d, std::int64_t run, std::int64_t employee, const PayrollInput& in) {
            return p::update_payroll_item(d, run, employee, in);
        },
        db, arg<std::int64_t>("payRunId"), arg<std::int64_t>("employeeId"), arg<PayrollInput>("input")));
    // Approving and processing are separate commands and no order between them is enforced in this
    // table; each simply forwards the id of the run.
    t.add(command(
        "approve_pay_run", Mode::Async, [](Database& d, std::int64_t i) { return p::approve_pay_run(d, i); }, db, id));
    t.add(command(
        "process_pay_run", Mode::Async, [](Database& d, std::int64_t i) { return p::process_pay_run(d, i); }, db, id));
    t.add(command(
        "delete_pay_run", Mode::Async, [](Database& d, std::int64_t i) { return p::delete_pay_run(d, i); }, db, id));

    t.add(command(
        "get_tax_payments", Mode::Async,
        [](Database& d, const TaxPaymentFilter& f) { return p::list_tax_payments(d, f); }, db,
        arg<TaxPaymentFilter>("filter")));
    t.add(command(
        "create_tax_payment", Mode::Async,
        [](Database& d, const TaxPayment& pay) { return p::create_tax_payment(d, pay); }, db,
        arg<TaxPayment>("payment")));
    t.add(command(
        "delete_tax_payment", Mode::Async, [](Database& d, std::int64_t i) { return p::delete_tax_payment(d, i); }, db,
        id));
    t.add(command(
        "get_tax_liability_summary", Mode::Async,
        [](Database& d, std::int32_t year) { return p::tax_liability_summary(d, year); }, db,
        arg<std::int32_t>("year")));
    // The year travels as "taxYear" here but as "year" in get_tax_liability_summary, so the two
    // payloads are not interchangeable.
    t.add(command(
        "get_w2_report", Mode::Async, [](Database& d, std::int32_t year) { return p::w2_report(d, year); }, db,
        arg<std::int32_t>("taxYear")));
    t.add(command(
        "get_prevailing_wage_report", Mode::Async,
        [](Database& d, const std::string& start, const std::string& end) -> Result<PrevailingWageReport> {
            // A rejected period returns the validator's error at once and the report is not run.
            // The lambda spells out its return type because it can leave either here or with the
            // report.
            TRY(common::validate_period(start, end));
            return p::prevailing_wage_report(d, start, end);
        },
        db, arg<std::string>("startDate"), arg<std::string>("endDate")));
}

}  // namespace corvanta::commands
