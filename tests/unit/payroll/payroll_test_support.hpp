/*
 * Takes a payroll test from an employee record in memory to a calculated or processed pay in a few
 * calls. The employee makers only fill in a struct; store writes it through the employee service,
 * and the record it hands back can go on to pay, while runs go through creation, approval and
 * processing in that order. Local taxes and their assignments are written straight to their tables
 * by SQL. A helper that returns a service's record reports a failure to gtest and then returns an
 * empty record.
 */
#pragma once
// A fresh company file with the seeded chart and tax tables, and helpers
// that make employees and runs through the payroll services.
#include "services/payroll/payroll_calc.hpp"
#include "services/payroll/payroll_employees.hpp"
#include "services/payroll/payroll_runs.hpp"
#include "services/payroll_tax/state_tax_seed.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvanta::test {

class PayrollTest : public LedgerTest {
protected:
    // The built-in 2026 state tables, as start-up writes them.
    void seed_tax_tables() {
        // ASSERT_TRUE returns from this helper only, so the calling test goes on after a failed
        // seed.
        auto r = payroll_tax::seed_default_tax_data(*db);
        ASSERT_TRUE(r) << r.error().message;
    }
    // A salaried employee in Texas (no state income tax), filing single.
    static Employee salaried(double yearly, PayFrequency f = PayFrequency::biweekly, std::string state = "TX") {
        Employee e;
        e.first_name = "Pat";
        e.last_name = "Doe";
        e.pay_type = PayType::salary;
        e.pay_rate = yearly;
        e.pay_frequency = f;
        e.state = std::move(state);
        return e;
    }
    static Employee hourly(double rate, PayFrequency f = PayFrequency::weekly, std::string state = "TX") {
        // The rate passes through the parameter that salaried calls yearly; the pay type set next
        // is what makes it an hourly rate.
        Employee e = salaried(rate, f, std::move(state));
        e.pay_type = PayType::hourly;
        return e;
    }
    Employee store(Employee e, std::string first = "Pat", std::string last = "Doe") {
        e.first_name = std::move(first);
        e.last_name = std::move(last);
        auto r = payroll::create_employee(*db, e);
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(Employee{});
    }
    PayrollItem pay(const Employee& e, const PayrollInput& in, std::int32_t year = 2026) {
        auto r = payroll::calculate_employee_pay(*db, e, in, year);
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(PayrollItem{});
    }
    PayRun run(const std::string& pay_date = "2026-03-06") {
        // The period is fixed at fourteen days, both ends counted, so runs made here differ by pay
        // date alone.
        auto r = payroll::create_pay_run(*db, "2026-02-16", "2026-03-01", pay_date);
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(PayRun{});
    }
    // Creates, approves and processes a run.
    PayRun processed_run(const std::string& pay_date) {
        PayRun r = run(pay_date);
        EXPECT_TRUE(payroll::approve_pay_run(*db, *r.id));
        auto p = payroll::process_pay_run(*db, *r.id);
        EXPECT_TRUE(p) << p.error().message;
        // The copy taken at creation: approval and processing got only its id, so read the run
        // again for its later state.
        return r;
    }
    std::int64_t local_tax(const std::string& name, double rate, bool employer_paid = false,
                           std::optional<double> wage_base = std::nullopt, LocalTaxType type = LocalTaxType::flat) {
        // The lock is held for both statements, so the id read back belongs to this insert.
        auto g = db->lock();
        EXPECT_TRUE(g->execute("INSERT INTO local_tax_definitions (name, tax_type, default_rate, wage_base_limit, "
                               "is_employer_paid) VALUES (?1, ?2, ?3, ?4, ?5)",
                               name, json::enum_text(type), rate, wage_base, employer_paid));
        return g->last_insert_rowid();
    }
    void assign(std::int64_t employee, std::int64_t tax, std::optional<double> override_rate = std::nullopt) {
        auto g = db->lock();
        EXPECT_TRUE(g->execute("INSERT INTO employee_local_taxes (employee_id, local_tax_id, rate_override, is_active) "
                               "VALUES (?1, ?2, ?3, 1)",
                               employee, tax, override_rate));
    }
};

}  // namespace corvanta::test
