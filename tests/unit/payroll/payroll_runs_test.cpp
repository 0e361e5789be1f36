// Pay runs from creation to the ledger: the main road, the refusals, the
// year-to-date rule, all-or-nothing writes, and a property test over
// random employees and runs.
#include "core/money.hpp"
#include "services/payroll/payroll_reports.hpp"
#include "unit/payroll/payroll_test_support.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <thread>

namespace corvanta::test {
namespace {

using namespace payroll;

// Takes pay runs through their states on a real database: drafted, lines updated, approved, then
// processed into a journal entry, or deleted before that. Only a draft accepts line updates and
// only an approved run can be processed, so the order of calls matters in each test. Refusals are
// compared by their full text, and a snapshot of the tables before and after shows that a failed
// call wrote nothing. The last part draws random employees and line updates and, after each step,
// adds the stored lines up again to compare them with the run totals, the ledger, the tax summary
// and the W-2 figures.
class PayRunTest : public PayrollTest {
protected:
    // Success gives an empty string, so a call that should have been refused but went through
    // fails the text comparison.
    std::string error_of(const Status& s) { return s ? "" : s.error().display(); }
    template <typename T>
    std::string error_of(const Result<T>& r) {
        return r ? "" : r.error().display();
    }
    // Every table a run touches, as text, to compare before and after.
    std::string tables() {
        // Row counts show anything added or removed; the id, status and gross of each run show a
        // state change or new totals. COALESCE is needed because group_concat over no rows is
        // NULL.
        std::string out;
        for (const char* t : {"pay_runs", "payroll_items", "payroll_local_taxes", "payroll_wage_allocations",
                              "journal_entries", "journal_entry_lines"})
            out += std::string(t) + ":" + std::to_string(count(t)) + ";";
        out += value<std::string>("SELECT COALESCE(group_concat(id || status || total_gross_pay), '') FROM pay_runs");
        return out;
    }
};

TEST_F(PayRunTest, MainRoad) {
    Employee a = store(salaried(52000), "Ann", "Adams");
    Employee b = store(hourly(20, PayFrequency::biweekly), "Bob", "Brown");
    Employee off = salaried(52000);
    // Stored but inactive, so the run below must hold two lines and not three.
    off.is_active = false;
    store(off, "Old", "Timer");

    PayRun r = run();
    ASSERT_EQ(r.items.size(), 2u);  // active employees only, by last name
    EXPECT_EQ(r.items[0].employee_id, *a.id);
    EXPECT_EQ(r.status, PayRunStatus::draft);
    // The prefix of 3 characters plus 8 more.
    EXPECT_EQ(r.pay_run_number.size(), 11u);
    EXPECT_EQ(r.pay_run_number.substr(0, 3), "PR-");
    // Biweekly hourly: 80 default hours at 20 = 1,600.
    EXPECT_DOUBLE_EQ(r.items[1].regular_hours, 80);
    EXPECT_EQ(r.items[1].gross_pay, 1600);
    EXPECT_EQ(r.total_gross_pay, 3600);

    // The input replaces the line's 80 default hours. Overtime is paid at one and a half times the
    // rate: 5 x 20 x 1.5 = 150.
    PayrollInput in;
    in.regular_hours = 70;
    in.overtime_hours = 5;  // 1,400 + 150 = 1,550
    in.reimbursements = Money::from_cents(7500);
    in.ytd_gross_wages = Money::from_cents(99999900);  // ignored: the back end counts the year itself
    auto line = update_payroll_item(*db, *r.id, *b.id, in);
    ASSERT_TRUE(line) << line.error().message;
    // The line handed back by an update carries no row id; code that needs the id has to load the
    // run again.
    EXPECT_FALSE(line->id);
    EXPECT_EQ(line->gross_pay, 1550);
    EXPECT_EQ(line->social_security, 96.10);  // 1,550 x 0.062: no wage base reached
    // The 75.00 reimbursement is added to net pay without being part of gross, so it is neither
    // taxed nor counted in the run's gross total.
    EXPECT_EQ(line->net_pay, Money::from_cents(7500 + 155000) - line->total_deductions);

    PayRun stored = *load_pay_run(*db, *r.id);
    // Ann's 2,000 plus Bob's new 1,550: updating one line also rewrites the run's totals.
    EXPECT_EQ(stored.total_gross_pay, 3550);
    ASSERT_TRUE(approve_pay_run(*db, *r.id));
    ASSERT_TRUE(process_pay_run(*db, *r.id));
    PayRun done = *load_pay_run(*db, *r.id);
    EXPECT_EQ(done.status, PayRunStatus::processed);
    ASSERT_TRUE(done.journal_entry_id);
    EXPECT_TRUE(done.approved_at && done.processed_at);
    // The entry carries the pay date, not the day of processing or the end of the period.
    EXPECT_EQ(value<std::string>("SELECT entry_date FROM journal_entries WHERE id = ?1", *done.journal_entry_id),
              "2026-03-06");
    EXPECT_EQ(lines_of(*done.journal_entry_id).front(), "6000:3550.00:0.00");

    // A second draft, deleted with its lines.
    PayRun d = run();
    // Deletion is open to this run because it was never processed; the processed one is refused in
    // the next test.
    ASSERT_TRUE(delete_pay_run(*db, *d.id));
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM payroll_items WHERE pay_run_id = ?1", *d.id), 0);

    auto list = list_pay_runs(*db, {});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front().employee_count, 2);
    EXPECT_EQ(list->front().status, PayRunStatus::processed);
}

TEST_F(PayRunTest, RefusalsInTheirOwnWords) {
    // Has to come before the first store(), while there is nobody to pay.
    EXPECT_EQ(error_of(create_pay_run(*db, "2026-01-01", "2026-01-14", "2026-01-20")),
              "Business rule violation: No active employees found");
    Employee e = store(salaried(52000));
    PayRun r = run();
    EXPECT_EQ(error_of(process_pay_run(*db, *r.id)),
              "Business rule violation: Pay run must be approved before processing");
    ASSERT_TRUE(approve_pay_run(*db, *r.id));
    EXPECT_EQ(error_of(approve_pay_run(*db, *r.id)),
              "Business rule violation: Pay run must be in draft status to approve");
    EXPECT_EQ(error_of(update_payroll_item(*db, *r.id, *e.id, {})),
              "Business rule violation: Can only update payroll items in draft pay runs");
    EXPECT_EQ(error_of(load_pay_run(*db, 42)), "Not found: Pay run 42 not found");

    // A fresh draft is needed because the first run is already approved, and its state would be
    // refused before the employee was looked for. The other employee is stored after the draft, so
    // no line exists for them.
    PayRun draft = run();
    Employee other = store(salaried(40000), "Not", "InRun");
    EXPECT_EQ(error_of(update_payroll_item(*db, *draft.id, *other.id, {})),
              fmt::format("Not found: Payroll item not found for employee {} in pay run {}", *other.id, *draft.id));

    // No active 1010: the run stays approved and nothing is posted.
    deactivate("1010");
    const std::string before = tables();
    EXPECT_EQ(error_of(process_pay_run(*db, *r.id)), "Not found: Account 1010 not found");
    EXPECT_EQ(tables(), before);
    // With the account back, the same approved run can be processed: the failed attempt used
    // nothing up.
    exec("UPDATE accounts SET is_active = 1 WHERE account_number = '1010'");
    ASSERT_TRUE(process_pay_run(*db, *r.id));
    EXPECT_EQ(error_of(delete_pay_run(*db, *r.id)),
              "Cannot delete a processed pay run. It has already been recorded in the ledger.");
    // A processed run gets the same answer as a draft, since the check asks for the approved state
    // and nothing else.
    EXPECT_EQ(error_of(process_pay_run(*db, *r.id)),
              "Business rule violation: Pay run must be approved before processing");
}

TEST_F(PayRunTest, ARunPaysOneScheduleAndLeavesOutWhomTheUserSays) {
    // Two biweekly hourly employees (80 default hours: 20 x 80 = 1,600.00, 25 x 80 = 2,000.00) and
    // one semimonthly salary of 48,000 (2,000.00 a period).
    Employee ann = store(hourly(20, PayFrequency::biweekly), "Ann", "Adams");
    store(hourly(25, PayFrequency::biweekly), "Bob", "Brown");
    Employee sue = store(salaried(48000, PayFrequency::semimonthly), "Sue", "Stone");

    auto both = create_pay_run(*db, "2026-07-01", "2026-07-11", "2026-07-17", PayFrequency::biweekly);
    ASSERT_TRUE(both) << both.error().message;
    ASSERT_EQ(both->items.size(), 2u);
    EXPECT_EQ(both->total_gross_pay, 3600);  // 1,600 + 2,000; Sue is not on the schedule
    EXPECT_EQ(both->pay_frequency, PayFrequency::biweekly);
    // Sue is missing because of her schedule, and that does not count as being left out. Only
    // someone who fits the schedule but was not chosen is named, as Bob is in the next run.
    EXPECT_EQ(both->left_out_employees, std::nullopt);

    auto one = create_pay_run(*db, "2026-07-01", "2026-07-11", "2026-07-17", PayFrequency::biweekly,
                              std::vector<std::int64_t>{*ann.id});
    ASSERT_TRUE(one) << one.error().message;
    ASSERT_EQ(one->items.size(), 1u);
    EXPECT_EQ(one->items[0].employee_id, *ann.id);
    EXPECT_EQ(one->total_gross_pay, 1600);
    EXPECT_EQ(one->left_out_employees, "Bob Brown");
    auto listed = list_pay_runs(*db, {});
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)[0].pay_frequency, PayFrequency::biweekly);

    // Without a schedule every active employee, as before: 1,600 + 2,000 + 2,000.
    EXPECT_EQ(run().total_gross_pay, 5600);

    const std::string before = tables();
    // No list of ids means everyone who fits, while an empty list is a refusal. An id is checked
    // against the schedule too: Sue is active, yet not paid biweekly.
    const struct {
        std::optional<PayFrequency> schedule;
        std::optional<std::vector<std::int64_t>> ids;
        std::string text;
    } refused[] = {
        {PayFrequency::biweekly, std::vector<std::int64_t>{*sue.id},
         fmt::format("Validation error: Employee {} is not an active employee paid biweekly", *sue.id)},
        {std::nullopt, std::vector<std::int64_t>{999}, "Validation error: Employee 999 is not an active employee"},
        {PayFrequency::biweekly, std::vector<std::int64_t>{},
         "Validation error: Choose at least one employee for the pay run"},
        {PayFrequency::monthly, std::nullopt, "Business rule violation: No active employees are paid monthly"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(error_of(create_pay_run(*db, "2026-07-01", "2026-07-11", "2026-07-17", c.schedule, c.ids)), c.text);
    EXPECT_EQ(tables(), before);
}

TEST_F(PayRunTest, BrokenLocalTaxLeavesNothing) {
    Employee e = store(salaried(52000));
    std::int64_t tax = local_tax("City", 0.01);
    assign(*e.id, tax);
    // Drafted while the definition still reads, so there is a line to update once it is broken.
    PayRun draft = run();
    // SQLite stores text even where a number is expected, so the row stays in place and only
    // reading it fails.
    exec("UPDATE local_tax_definitions SET is_employer_paid = 'abc'");
    const std::string before = tables();
    // The definition is there but does not read: a database error, not a
    // missing definition.
    const std::string unreadable = "Database error: Invalid column type Text at index: 7, name: is_employer_paid";
    // Both ways of calculating a line, creating a run and updating an item, must report the read
    // error and roll back whatever they had begun.
    EXPECT_EQ(error_of(create_pay_run(*db, "2026-01-01", "2026-01-14", "2026-01-20")), unreadable);
    EXPECT_EQ(error_of(update_payroll_item(*db, *draft.id, *e.id, {})), unreadable);
    EXPECT_EQ(tables(), before);
    // The line still has its one local-tax row from creation.
    EXPECT_EQ(count("payroll_local_taxes"), 1);
}

TEST_F(PayRunTest, YearToDateByThePayDatesYear) {
    // 52,000 biweekly = 2,000 a line. A processed run paid in 2026 counts for a later 2026 run and for
    // one dated before it in the same year; it does not count for a run paid in 2027.
    store(salaried(52000));
    processed_run("2026-06-05");
    // These three drafts keep the figures of the moment they were calculated. Processing other
    // runs later does not touch them; only an update calculates a line again.
    PayRun later = run("2026-06-19");
    PayRun earlier = run("2026-01-09");
    PayRun next_year = run("2027-01-08");
    // YTD 2,000: FUTA on the 5,000 left of 7,000 -> the whole 2,000: 12.00 either way; SS 124 either way.
    // The difference shows in FUTA once YTD reaches 7,000: process three more 2026 runs (8,000 in all).
    for (const char* date : {"2026-07-03", "2026-07-17", "2026-07-31"}) processed_run(date);
    // Saving the line again picks up the year's wages as they now stand. Runs paid in July count
    // although this one is paid in June: the year decides, not the order of the dates.
    auto again =
        update_payroll_item(*db, *later.id, later.items[0].employee_id, {80, 0, 0, {}, {}, {}, {}, 0, 0, {}, {}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->employer_futa, 0);  // 8,000 of 2026 already paid
    EXPECT_EQ(earlier.items[0].employer_futa, 12);  // created while YTD was 2,000
    auto fresh = update_payroll_item(*db, *next_year.id, next_year.items[0].employee_id, {});
    ASSERT_TRUE(fresh);
    // The same 8,000 paid in 2026 does not count here, so FUTA is due on the whole line: 2,000 x
    // 0.006 = 12, and SUTA 2,000 x 0.027 = 54.
    EXPECT_EQ(fresh->employer_futa, 12);  // a new year starts at 0
    EXPECT_EQ(fresh->employer_suta, 54);
}

// Four threads process the same approved run through one database handle. Checking the state and
// posting the entry must act as one step; if two threads could both see the run as approved, wages
// would be booked twice.
TEST_F(PayRunTest, OverlappingProcessingPostsOnce) {
    store(salaried(52000));
    PayRun r = run();
    ASSERT_TRUE(approve_pay_run(*db, *r.id));
    std::vector<std::thread> workers;
    workers.reserve(4);
    // Atomic because several workers may raise it at once. Which thread wins is left open; only
    // the number of successes matters.
    std::atomic<int> ok{0};
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            if (process_pay_run(*db, *r.id)) ++ok;
        });
    // All workers must have finished before the counter and the journal are read.
    for (auto& w : workers) w.join();
    EXPECT_EQ(ok.load(), 1);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'payroll'"), 1);
}

// ---- property test ---------------------------------------------------------------------------------
struct Tracked {
    // What the test itself entered, kept apart from the database so the stored lines have
    // something independent to be compared with. A missing key means that no reimbursement was
    // entered.
    std::map<std::pair<std::int64_t, std::int64_t>, Money> reimbursements;  // (run, employee)
    // Runs that reached the ledger, in order; the number must equal the pay run count in the tax
    // summary.
    std::vector<std::int64_t> processed;
};

// Adds the random staff and the checks to the pay run helpers. The test below owns the generator
// and passes it in, so staff and runs come from one sequence of draws.
class PayRunPropertyTest : public PayRunTest {
protected:
    Employee random_employee(std::mt19937& rng, int n, std::int64_t local_a, std::int64_t local_b) {
        // Gives 0 to k - 1, so pick(4) == 0 is true about one time in four. Adding or removing a
        // draw shifts all the later ones and changes the scenario that follows.
        auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
        const PayFrequency freq[] = {PayFrequency::weekly, PayFrequency::biweekly, PayFrequency::semimonthly,
                                     PayFrequency::monthly};
        // Salaries run from 30,000 to 179,000 in steps of 1,000 and hourly rates from 15 to 54.
        Employee e = pick(2) ? salaried(30000 + pick(150) * 1000, freq[pick(4)], pick(2) ? "CA" : "TX")
                             : hourly(15 + pick(40), freq[pick(4)], pick(3) ? "NY" : "CA");
        // The draw of 0 to 3 is cast straight to the enum, so changing its values changes which
        // statuses are covered.
        e.filing_status = static_cast<FilingStatus>(pick(4));
        e.multiple_jobs = pick(4) == 0;
        if (pick(2)) {
            e.retirement_plan_type = "401k";
            // From 0 to 9, so a plan with an employer match but no employee contribution can come
            // up as well.
            e.retirement_contribution_value = pick(10);
            e.employer_match_percent = 50;
        }
        if (pick(2)) {
            e.health_insurance_premium = 50 + pick(200);
            e.dental_insurance_premium = pick(30);
            e.health_insurance_pretax = pick(2);
            e.hsa_contribution = pick(3) * 25;
        }
        e.additional_withholding = pick(3) * 10;
        // Twelve employees share fifty possible last names, so two may have the same one; the
        // first name keeps them apart.
        Employee s = store(e, "E" + std::to_string(n), "L" + std::to_string(pick(50)));
        // Two separate draws: an employee may have both local taxes, one of them or none.
        if (pick(2)) assign(*s.id, local_a);
        if (pick(3) == 0) assign(*s.id, local_b);
        return s;
    }

    // Works from stored data each time, so it can be called at any point between two steps. Each
    // line is checked first, then the run's totals, and last the ledger and reports against the
    // sums of the processed runs.
    void check_invariants(const Tracked& t) {
        auto runs = list_pay_runs(*db, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, -1});
        ASSERT_TRUE(runs);
        // Every figure is whole cents, so every sum below holds exactly.
        Money processed_gross, processed_fed, processed_ss_employer, processed_ss, processed_benefits;
        // The processed sums are built from this list alone, so a run missing from it would show
        // up as a difference in the ledger and the reports.
        for (const PayRunListItem& li : *runs) {
            PayRun r = *load_pay_run(*db, li.id);
            Money gross, deductions, net;
            for (const PayrollItem& it : r.items) {
                auto key = std::make_pair(*r.id, it.employee_id);
                // Runs and lines that were never updated have no entry, and zero is expected for
                // them.
                const Money reimb = t.reimbursements.count(key) ? t.reimbursements.at(key) : Money{};
                EXPECT_EQ(it.reimbursements, reimb);
                // Only taxes withheld from the employee belong in the deductions. Those the
                // employer pays sit in the same table and have to be filtered out.
                const Money local_employee = value<Money>(
                    "SELECT COALESCE(SUM(tax_amount), 0) FROM payroll_local_taxes WHERE payroll_item_id = ?1 "
                    "AND is_employer_paid = 0",
                    *it.id);
                // Net pay stops at zero. A line with 0 hours and fixed deductions has no pay to
                // take them from and must not turn negative.
                EXPECT_EQ(it.net_pay, std::max(Money{}, reimb + it.gross_pay - it.total_deductions));
                EXPECT_EQ(it.total_deductions, it.federal_tax + it.state_tax + it.social_security + it.medicare +
                                                   it.other_deductions + it.retirement_employee + it.health_insurance +
                                                   it.dental_insurance + it.vision_insurance + it.hsa_contribution +
                                                   local_employee);
                gross += it.gross_pay;
                deductions += it.total_deductions;
                net += it.net_pay;
                // Drafts and approved runs have totals of their own but must not reach the ledger
                // or the reports, so they stay out of these sums.
                if (r.status == PayRunStatus::processed) {
                    processed_gross += it.gross_pay;
                    processed_benefits += it.employer_fringe_cost + it.retirement_employer;
                    processed_fed += it.federal_tax;
                    processed_ss += it.social_security;
                    processed_ss_employer += it.employer_social_security;
                }
            }
            // The stored totals must equal the sum of the lines after every update, not only once
            // the run is processed.
            EXPECT_EQ(r.total_gross_pay, gross);
            EXPECT_EQ(r.total_deductions, deductions);
            EXPECT_EQ(r.total_net_pay, net);
        }
        // Every entry and the trial balance balance exactly.
        EXPECT_EQ(
            value<std::int64_t>(
                "SELECT COUNT(*) FROM (SELECT journal_entry_id FROM journal_entry_lines GROUP BY journal_entry_id "
                "HAVING MONEY_SUM(debit_amount) <> MONEY_SUM(credit_amount))"),
            0);
        // The date lies after every pay date used, so the trial balance takes in all the entries.
        auto tb = direct_trial_balance("2099-12-31");
        Money debits, credits;
        for (const auto& row : tb) {
            debits += row.debit_balance;
            credits += row.credit_balance;
        }
        EXPECT_EQ(debits, credits);
        // 6000 holds the processed gross and what the employer owes plans (fringes and match).
        EXPECT_EQ(value<Money>("SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) FROM journal_entry_lines l "
                               "JOIN accounts a ON a.id = l.account_id WHERE a.account_number = '6000'"),
                  processed_gross + processed_benefits);
        auto liability = tax_liability_summary(*db, 2026);
        ASSERT_TRUE(liability);
        EXPECT_EQ(liability->ytd_totals.total_gross_wages, processed_gross);
        EXPECT_EQ(liability->ytd_totals.employee_federal_tax, processed_fed);
        // The summary's social_security is the employer's share, while the W-2 total further down
        // is what employees had withheld. The two are summed separately for that reason.
        EXPECT_EQ(liability->ytd_totals.social_security, processed_ss_employer);
        EXPECT_EQ(liability->ytd_totals.pay_run_count, static_cast<std::int32_t>(t.processed.size()));
        auto w2 = w2_report(*db, 2026);
        ASSERT_TRUE(w2);
        EXPECT_EQ(w2->total_federal_tax, processed_fed);
        EXPECT_EQ(w2->total_ss_tax, processed_ss);
    }
};

TEST_F(PayRunPropertyTest, RandomRunsKeepTheirSums) {
    seed_tax_tables();
    // A fixed seed repeats the same draws on every execution, so a failure can be reproduced.
    std::mt19937 rng(20260316);
    auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
    const std::int64_t city = local_tax("City", 0.015);
    const std::int64_t county = local_tax("County", 0.005, true, 20000);
    std::vector<Employee> staff;
    staff.reserve(12);
    for (int i = 0; i < 12; ++i) staff.push_back(random_employee(rng, i, city, county));
    Tracked t;
    // All dates fall in 2026 because the tax summary and the W-2 report are read for that year
    // only; a date in another year would break the comparison with the processed sums.
    const char* dates[] = {"2026-01-09", "2026-02-06", "2026-03-06", "2026-05-01", "2026-08-07", "2026-11-27"};
    for (const char* date : dates) {
        PayRun r = run(date);
        // Lines are drawn with repetition, so one may be updated twice in a run while others keep
        // their default hours.
        for (int k = 0; k < 4; ++k) {
            const PayrollItem& line = r.items[static_cast<std::size_t>(pick(static_cast<int>(r.items.size())))];
            PayrollInput in;
            in.regular_hours = pick(90);
            in.overtime_hours = pick(3) == 0 ? pick(12) : 0;
            in.vacation_hours = pick(4) == 0 ? 8 : 0;
            in.bonus = Money::from_cents(pick(5) == 0 ? 50000 : 0);
            in.reimbursements = Money::from_cents(pick(3) == 0 ? 4250 : 0);
            // Wage allocations are refused on salaried lines, so the pay type is looked up before
            // one is added.
            const bool hourly_line =
                value<std::string>("SELECT pay_type FROM employees WHERE id = ?1", line.employee_id) == "hourly";
            if (pick(3) == 0 && hourly_line) {
                WageAllocationInput a;
                a.hours = 10 + pick(20);
                a.base_rate = 30 + pick(20);
                a.health_welfare_rate = 4.5;
                a.pension_rate = 3;
                a.pension_as_cash = pick(2);
                a.work_state = pick(2) ? std::optional<std::string>("OR") : std::nullopt;
                in.wage_allocations = {a};
                // Allocated hours may not exceed the regular ones. With 5 regular hours drawn and
                // 22 allocated, the line is raised to 22; otherwise the update would be refused
                // and the test would stop.
                in.regular_hours = std::max(in.regular_hours, a.hours);
            }
            auto u = update_payroll_item(*db, *r.id, line.employee_id, in);
            ASSERT_TRUE(u) << u.error().message;
            // Assigned and not added, because an update replaces the line's input. A second update
            // with no reimbursement sets the expected amount back to zero.
            t.reimbursements[{*r.id, line.employee_id}] = in.reimbursements;
            // Checked while the run is still a draft: its own totals must already agree, and the
            // ledger must not have moved.
            check_invariants(t);
        }
        // About one draft in four is deleted. It is not recorded as processed, so the check
        // afterwards also shows that it left nothing in the books.
        if (pick(4) == 0) {
            ASSERT_TRUE(delete_pay_run(*db, *r.id));
        } else {
            ASSERT_TRUE(approve_pay_run(*db, *r.id));
            auto p = process_pay_run(*db, *r.id);
            ASSERT_TRUE(p) << p.error().message;
            t.processed.push_back(*r.id);
        }
        // Checked again now that the run's state has changed: a processed run's lines enter the
        // ledger and report sums here for the first time.
        check_invariants(t);
    }
    // Keeps the scenario meaningful: if a changed sequence of draws deleted most of the six runs,
    // the ledger checks would have little to compare.
    EXPECT_GE(t.processed.size(), 3u);
}

}  // namespace
}  // namespace corvanta::test
