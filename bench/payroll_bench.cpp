// Payroll on a book of its own: 500 active employees (salaried and hourly,
// some with benefits, retirement and local taxes, in taxed and untaxed
// states) and 26 processed biweekly runs, through the real dispatcher.
// Targets: create + approve + process of a run under 1 s; one line update
// under 5 ms; the W-2 report and the liability summary over the 26 runs
// (13,000 lines) under 50 ms.
#include "app/command_line.hpp"
#include "db/connection.hpp"
#include "services/payroll/payroll_employees.hpp"
#include "services/payroll/payroll_runs.hpp"

#include "temp_folder.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>

using namespace corvanta;

namespace {

constexpr int kEmployees = 500;
constexpr int kProcessedRuns = 26;

// Members are destroyed in reverse order, so the backend goes before the folder it was started on.
struct PayrollBook {
    bench::Folder dir;
    app::Backend backend;
    std::int64_t draft_run = 0;
    std::int64_t draft_employee = 0;

    // Hands the command to the dispatcher and waits for its reply, so a benchmark around it times
    // the whole round trip.
    Reply call(std::string_view command, json::Value args) const {
        return call_blocking(*backend.dispatcher, std::string(command), std::move(args), backend.states);
    }
    // Dereferences what the states hold, so it may be used only once start_backend has filled
    // backend.
    db::Database& db() const { return *backend.states->get<db::Database>(); }
};

std::unique_ptr<PayrollBook> book;

// ISO date of the k-th biweekly Friday of 2026, from 2 January.
std::string friday(int k) {
    static const int days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Counts days from the start of the year and takes off whole months: k = 3 gives 44, which
    // less January's 31 is 13, so 2026-02-13. k may go up to 25, day 352 or 2026-12-18; a larger
    // one would run past December and the table.
    int day = 2 + 14 * k, month = 0;
    while (day > days_in[month]) day -= days_in[month++];
    return fmt::format("2026-{:02}-{:02}", month + 1, day);
}

// Does not return, so the callers go on to dereference their results without a second check.
void fail_setup(const std::string& what) {
    fmt::print(stderr, "payroll_bench set-up failed: {}\n", what);
    std::exit(1);
}

void build_book() {
    book = std::make_unique<PayrollBook>();
    book->backend = app::start_backend(book->dir.path);
    db::Database& db = book->db();
    std::int64_t city = 0, county = 0;
    {
        // The guard lives only in this block, so the lock is free again before create_employee is
        // given the database.
        auto g = db.lock();
        (void)g->execute("INSERT INTO local_tax_definitions (name, tax_type, default_rate) VALUES ('Bench City', "
                         "'flat', 0.015)");
        // Read under the same lock and before the next insert, which would replace it with the
        // county's row id.
        city = g->last_insert_rowid();
        (void)g->execute("INSERT INTO local_tax_definitions (name, tax_type, default_rate, wage_base_limit, "
                         "is_employer_paid) VALUES ('Bench County', 'flat', 0.005, 50000, 1)");
        county = g->last_insert_rowid();
    }
    const char* states[] = {"CA", "TX", "NY", "PA", "FL", "IL", "OH", "GA"};
    // Every trait comes from the index, so each run builds the same staff. Employee 60, for one,
    // is in FL, is paid 18 an hour and has the premiums, the retirement plan and both local taxes.
    for (int i = 0; i < kEmployees; ++i) {
        Employee e;
        e.first_name = fmt::format("First{}", i);
        e.last_name = fmt::format("Last{:03}", i);
        e.state = states[i % 8];
        // As 4 divides 8, a state always meets the same filing status; the premiums below, also by
        // 4, fall to CA and FL alone.
        e.filing_status = static_cast<FilingStatus>(i % 4);
        if (i % 3 == 0) {
            e.pay_type = PayType::hourly;
            e.pay_rate = 18 + i % 30;
        } else {
            // Salaries run from 40,000 to 162,500 in steps of 2,500; pay_type keeps the default of
            // Employee.
            e.pay_rate = 40000 + (i % 50) * 2500;
        }
        if (i % 4 == 0) {
            e.health_insurance_premium = 120;
            e.dental_insurance_premium = 15;
            e.hsa_contribution = 50;
        }
        if (i % 5 == 0) {
            e.retirement_plan_type = "401k";
            e.retirement_contribution_value = 5;
            e.employer_match_percent = 50;
        }
        auto stored = payroll::create_employee(db, e);
        if (!stored) fail_setup(stored.error().display());
        // Taken only after create_employee has returned, and released at the end of each turn of
        // the loop.
        auto g = db.lock();
        // Multiples of 6 are multiples of 3 too, so the city tax falls on hourly employees only,
        // 84 of them. The county tax goes to 50, and the 17 multiples of 30 pay both.
        if (i % 6 == 0)
            (void)g->execute("INSERT INTO employee_local_taxes (employee_id, local_tax_id) VALUES (?1, ?2)",
                             *stored->id, city);
        if (i % 10 == 0)
            (void)g->execute("INSERT INTO employee_local_taxes (employee_id, local_tax_id) VALUES (?1, ?2)",
                             *stored->id, county);
    }
    for (int k = 0; k < kProcessedRuns; ++k) {
        // Period start, period end and pay date are the same Friday. A run is created, approved
        // and processed before the next one begins.
        auto run = payroll::create_pay_run(db, friday(k), friday(k), friday(k));
        if (!run) fail_setup(run.error().display());
        if (auto s = payroll::approve_pay_run(db, *run->id); !s) fail_setup(s.error().display());
        if (auto s = payroll::process_pay_run(db, *run->id); !s) fail_setup(s.error().display());
    }
    // Neither approved nor processed, so that BM_UpdatePayrollItem has a line to edit; its dates
    // lie in 2027, outside the year the reports ask for.
    auto draft = payroll::create_pay_run(db, "2027-01-01", "2027-01-14", "2027-01-15");
    if (!draft) fail_setup(draft.error().display());
    book->draft_run = *draft->id;
    // Takes the run's second line, so the draft must hold at least two.
    book->draft_employee = draft->items[1].employee_id;
}

// SkipWithError marks the result as failed but does not leave a range-for loop: the remaining
// iterations still run.
void check(benchmark::State& st, const Reply& r) {
    if (!r.ok) st.SkipWithError(r.text.c_str());
}

void BM_W2Report(benchmark::State& st) {
    for (auto _ : st) check(st, book->call("get_w2_report", {{"taxYear", 2026}}));
}
void BM_TaxLiabilitySummary(benchmark::State& st) {
    for (auto _ : st) check(st, book->call("get_tax_liability_summary", {{"year", 2026}}));
}
void BM_UpdatePayrollItem(benchmark::State& st) {
    int hours = 0;
    for (auto _ : st) {
        // Hours go 61, 62 up to 79, then 60 and round again, so no update writes the same hours as
        // the one before.
        json::Value input = {{"regular_hours", 60 + (++hours % 20)},
                             {"overtime_hours", 2},
                             {"bonus", 0},
                             {"commission", 0},
                             {"reimbursements", 0},
                             {"ytd_gross_wages", 0}};
        check(st, book->call("update_payroll_item",
                             {{"payRunId", book->draft_run}, {"employeeId", book->draft_employee}, {"input", input}}));
    }
}
// Each iteration makes, approves and processes one more run of 500 lines.
void BM_CreateApproveProcess(benchmark::State& st) {
    // Starts at 0 on every call, so with three iterations each repetition uses 15 January,
    // February and March 2027 again.
    int k = 0;
    for (auto _ : st) {
        const std::string date = fmt::format("2027-{:02}-15", 1 + k++ % 12);
        Reply r = book->call("create_pay_run", {{"payPeriodStart", date}, {"payPeriodEnd", date}, {"payDate", date}});
        // Leaves at once, since without a created run there is no id to parse, approve or process.
        if (!r.ok) return st.SkipWithError(r.text.c_str());
        const std::int64_t id = json::Value::parse(r.text)["id"].get<std::int64_t>();
        check(st, book->call("approve_pay_run", {{"id", id}}));
        check(st, book->call("process_pay_run", {{"id", id}}));
    }
}

// Real time counts the whole wait in call_blocking, whichever thread does the work.
#define PAYROLL_BENCH(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)
// The reports first, while the book holds exactly the 26 runs.
PAYROLL_BENCH(BM_W2Report);
PAYROLL_BENCH(BM_TaxLiabilitySummary);
PAYROLL_BENCH(BM_UpdatePayrollItem);
// Registered last and held to three iterations, because each one leaves another processed run in
// the book.
BENCHMARK(BM_CreateApproveProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Runs after the flags are read and before any benchmark, so the set-up is in no measured
    // time.
    build_book();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes the backend while main still runs, not during the destruction of static objects.
    book.reset();
    return 0;
}
