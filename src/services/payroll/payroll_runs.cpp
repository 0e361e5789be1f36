// Pay runs: reads, creation with one computed line per active employee,
// the line update, approval, processing into the ledger and deletion.
#include "services/payroll/payroll_runs.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/transaction.hpp"
#include "services/common/numbering.hpp"
#include "services/common/validators.hpp"
#include "services/payroll/payroll_calc.hpp"
#include "services/payroll/payroll_employees.hpp"
#include "services/payroll/payroll_posting.hpp"
#include "services/payroll/payroll_rows.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanta::payroll {

namespace {

// Built once, on the first call, and handed out by reference. It stops before any WHERE, so the
// caller adds its own condition on pr. The LEFT JOIN keeps a line whose employee row is gone, and
// the outer COALESCE makes the cover 0 for a run without lines.
const std::string& run_select() {
    static const std::string sql = "SELECT " + detail::coalesced_columns<PayRun>("pr") +
                                   ", (SELECT COALESCE(MONEY_SUM(" + detail::shareholder_cover_sql("pi", "e") +
                                   ") / 1e6, 0) FROM payroll_items pi LEFT JOIN employees e ON e.id = pi.employee_id "
                                   "WHERE pi.pay_run_id = pr.id) AS total_shareholder_cover FROM pay_runs pr";
    return sql;
}

// The employees a new run pays: the active ones of the schedule (all of
// them without one), narrowed to those the user kept; the others of the
// schedule are the ones left out.
struct RunStaff {
    // In the order the active employees were read, whatever the order of the kept ids.
    std::vector<Employee> paid;
    // "First Last" names, filled when a kept list was given; without one nobody counts as left
    // out.
    std::vector<std::string> left_out;
};

// Narrows the active employees by schedule first and by the kept ids second, so an id of someone
// on another schedule is refused in the same way as an unknown one.
Result<RunStaff> run_staff(db::Database& db, std::optional<PayFrequency> schedule,
                           const std::optional<std::vector<std::int64_t>>& kept) {
    RunStaff staff;
    std::vector<Employee> active = TRY(list_active_employees(db));
    // Without a schedule the test is false for everybody and nobody is dropped.
    std::erase_if(active, [&](const Employee& e) { return schedule && e.pay_frequency != *schedule; });
    if (kept) {
        // All the kept ids are checked before anyone is moved into the result: one wrong id
        // refuses the whole run instead of quietly paying fewer people.
        for (std::int64_t id : *kept)
            if (std::none_of(active.begin(), active.end(), [&](const Employee& e) { return e.id == id; }))
                return fail(AppError::validation(schedule ? fmt::format("Employee {} is not an active employee paid {}",
                                                                        id, json::enum_text(*schedule))
                                                          : fmt::format("Employee {} is not an active employee", id)));
        // The loop goes over the employees and not over the ids, so an id given twice still pays
        // once. With 3, 5 and 7 active and 3, 3, 5 kept, 3 and 5 are paid and the name of 7 goes
        // to left_out.
        for (Employee& e : active) {
            if (std::find(kept->begin(), kept->end(), e.id.value_or(0)) != kept->end())
                staff.paid.push_back(std::move(e));
            else staff.left_out.push_back(e.first_name + " " + e.last_name);
        }
    } else {
        staff.paid = std::move(active);
    }
    // An empty staff has three causes, told apart for the message. An empty kept list passes the
    // id check and leaves everyone out, which is the first case; with nobody active to leave out,
    // the schedule decides between the other two.
    if (staff.paid.empty()) {
        if (kept && !staff.left_out.empty())
            return fail(AppError::validation("Choose at least one employee for the pay run"));
        if (schedule)
            return fail(
                AppError::business_rule(fmt::format("No active employees are paid {}", json::enum_text(*schedule))));
        return fail(AppError::business_rule("No active employees found"));
    }
    return staff;
}

// Takes the run's id as ?1. The allocations are summed per line before the join, so a line split
// over several projects still gives one row. The hourly test stands in the ON clause because in
// WHERE it would drop the salaried lines altogether. An hourly line of 40 regular hours with 12
// allocated reads as 12 allocated and 28 at its own rate; a salaried one reads as 0 and 40.
const std::string& items_select() {
    static const std::string sql = "SELECT " + detail::coalesced_columns<PayrollItem>("pi") +
                                   ", e.first_name || ' ' || e.last_name AS employee_name, "
                                   "COALESCE(wa.hours, 0) AS allocated_hours, "
                                   "MAX(0, COALESCE(pi.regular_hours, 0) - COALESCE(wa.hours, 0)) AS own_rate_hours "
                                   "FROM payroll_items pi LEFT JOIN employees e ON e.id = pi.employee_id "
                                   // A salaried line's allocations do not change its pay.
                                   "LEFT JOIN (SELECT payroll_item_id, SUM(hours) AS hours "
                                   "FROM payroll_wage_allocations GROUP BY payroll_item_id) wa "
                                   "ON wa.payroll_item_id = pi.id AND e.pay_type = 'hourly' "
                                   "WHERE pi.pay_run_id = ?1 ORDER BY pi.id";
    return sql;
}

// The run without its lines: what the state changes test and post.
Result<PayRun> load_run_header(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<PayRun>(g.connection(), run_select() + " WHERE pr.id = ?1", "Pay run", id);
}

// Each figure is a 40-hour week over 52 weeks, 2080 hours, shared among the year's periods: 2080 /
// 26 = 80, 2080 / 24 = 86.67 and 2080 / 12 = 173.33.
double default_regular_hours(PayFrequency f) {
    switch (f) {
        case PayFrequency::weekly:
            return 40.0;
        case PayFrequency::biweekly:
            return 80.0;
        case PayFrequency::semimonthly:
            return 86.67;
        case PayFrequency::monthly:
            return 173.33;
    }
    // Reached by a value outside the four names; it is then treated as biweekly.
    return 80.0;
}

// The names given are the columns left out of the statement. These constants are set up in the
// order they stand, so each column list must stay above the SQL text built from it.
const db::WrittenColumns<PayrollItem> kItemInsertColumns({"id", "created_at"});
const std::string kInsertItem = kItemInsertColumns.insert_into("payroll_items");
// An item is found by its run and employee, which it keeps.
const db::WrittenColumns<PayrollItem> kItemUpdateColumns({"id", "pay_run_id", "employee_id", "created_at"});
// The two keys take the parameters right after the assigned columns, run first and employee
// second. update_item_amounts must pass its extra values in that same order.
const std::string kUpdateItem = "UPDATE payroll_items SET " + kItemUpdateColumns.assignments() +
                                " WHERE pay_run_id = " + kItemUpdateColumns.next_parameter() +
                                " AND employee_id = " + kItemUpdateColumns.next_parameter(1);

// The figured line does not carry the run's id, so a copy gets it before the insert. The row id
// read afterwards belongs to this line because the caller holds the database lock, which keeps
// other inserts from coming between.
Result<std::int64_t> insert_item(db::Connection& c, std::int64_t run_id, const PayrollItem& i) {
    PayrollItem row = i;
    row.pay_run_id = run_id;
    TRY(kItemInsertColumns.execute(c, kInsertItem, row));
    return c.last_insert_rowid();
}

// Does not report whether a row matched; update_payroll_item looks the line up before it calls
// this.
Status update_item_amounts(db::Connection& c, std::int64_t run_id, const PayrollItem& i) {
    TRY(kItemUpdateColumns.execute(c, kUpdateItem, i, run_id, i.employee_id));
    return {};
}

// The run's totals from its stored lines, each summed exactly (a plain SUM
// stores 0.1 + 0.2 as 0.30000000000000004), written only while it is a
// draft; gives false when the run is no longer one.
Result<bool> update_draft_totals(db::Connection& c, std::int64_t run_id) {
    // Employer taxes are the four on each line plus the employer-paid local taxes, which live in
    // their own table, so those rows must be stored before this runs. UNION ALL matters: a plain
    // UNION would merge equal amounts, and two lines with 50.00 of tax each would count as 50.00
    // instead of 100.00.
    auto changed = TRY(c.execute(
        "UPDATE pay_runs SET "
        "total_gross_pay = (SELECT MONEY_SUM(gross_pay) / 1e6 FROM payroll_items WHERE pay_run_id = ?1), "
        "total_deductions = (SELECT MONEY_SUM(total_deductions) / 1e6 FROM payroll_items WHERE pay_run_id = ?1), "
        "total_net_pay = (SELECT MONEY_SUM(net_pay) / 1e6 FROM payroll_items WHERE pay_run_id = ?1), "
        "total_employer_taxes = (SELECT MONEY_SUM(tax) / 1e6 FROM (SELECT employer_social_security + "
        "employer_medicare + employer_futa + employer_suta AS tax FROM payroll_items WHERE pay_run_id = ?1 "
        "UNION ALL SELECT plt.tax_amount FROM payroll_local_taxes plt JOIN payroll_items pi "
        "ON pi.id = plt.payroll_item_id WHERE pi.pay_run_id = ?1 AND plt.is_employer_paid = 1)), "
        "updated_at = datetime('now') WHERE id = ?1 AND status = 'draft'",
        run_id));
    // The id matches one row at most, so the count is 1 for a draft and 0 for a run that is
    // missing or has moved on.
    return changed == 1;
}

// Clears the line's old split and writes the new one, so an empty list leaves the line without
// allocations. It needs the caller's transaction: a failure halfway would otherwise leave the old
// rows gone and the new ones incomplete.
Status replace_allocations(db::Connection& c, std::int64_t item_id, const std::vector<WageAllocationInput>& list) {
    TRY(c.execute("DELETE FROM payroll_wage_allocations WHERE payroll_item_id = ?1", item_id));
    for (const WageAllocationInput& a : list) {
        // A row without hours or without a base rate is skipped, not refused, though
        // validate_payroll_input has already counted its hours against the regular ones.
        if (!(a.hours > 0 && a.base_rate > 0)) continue;
        // The stored rate is the whole package, cash and plan fringes alike.
        const double cash = cash_rate(a), plan = plan_rate(a), rate = cash + plan;
        // Each amount in cents as the line's pay counts it; the whole is their sum.
        const Money taxable = Money::round(a.hours * cash), fringe = Money::round(a.hours * plan);
        // The amount is the sum of the two rounded parts so that they add up to it. For 1 hour at
        // 20.004 cash and 5.004 plan the parts are 20.00 and 5.00 and the amount 25.00, where
        // rounding 25.008 at once would give 25.01.
        TRY(c.execute(
            "INSERT INTO payroll_wage_allocations (payroll_item_id, project_id, description, hours, rate, amount, "
            "work_state, base_rate, health_welfare_rate, health_welfare_as_cash, pension_rate, pension_as_cash, "
            "training_rate, training_as_cash, other_fringe_rate, other_fringe_as_cash, taxable_amount, "
            "employer_fringe_amount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
            "?17, ?18)",
            item_id, a.project_id, a.description, a.hours, rate, taxable + fringe, a.work_state, a.base_rate,
            a.health_welfare_rate, a.health_welfare_as_cash, a.pension_rate, a.pension_as_cash, a.training_rate,
            a.training_as_cash, a.other_fringe_rate, a.other_fringe_as_cash, taxable, fringe));
    }
    return {};
}

// A line with its local taxes: they are figured on its gross pay, then the
// line is figured again so that they take their place among what the pay
// covers; the employee-paid ones join its deductions.
struct FiguredLine {
    PayrollItem item;
    std::vector<LocalTaxRow> local;
    // What the pay could cover of the employee's local taxes, as compute_pay reports it through
    // the share; it keeps its starting value when no such tax was asked.
    Money local_taken;
};

// The local taxes are not figured again after the second pass, so they rest on the gross pay of
// the first. compute_pay must therefore give the same gross pay with a share as without one.
// Without employee-paid local tax the first pass stands.
Result<FiguredLine> figure_line(db::Database& db, const Employee& e, const PayrollInput& in, const PayContext& ctx) {
    FiguredLine f;
    f.item = compute_pay(e, in, ctx);
    f.local = TRY(figure_local_taxes(db, e.id.value_or(0), f.item.gross_pay, in.ytd_gross_wages));
    LocalTaxShare share{employee_local_total(f.local), {}};
    if (share.asked.sign() > 0) f.item = compute_pay(e, in, ctx, &share);
    f.local_taken = share.taken;
    return f;
}

// Needs the id of a line already stored, and adds rows without clearing earlier ones here;
// update_payroll_item deletes those first.
Status store_line_local_taxes(db::Database& db, const FiguredLine& f, std::int64_t item_id) {
    TRY(store_local_taxes(db, item_id, f.item.gross_pay, f.local, f.local_taken));
    return {};
}

// The most hours a pay period can hold: a 31-day month, around the clock.
constexpr double kMaxPeriodHours = 744;

// The limit itself is allowed: 744 hours pass and 744.5 are refused.
Status validate_hours(double hours, std::string_view label) {
    TRY(common::validate_non_negative(hours, label));
    if (hours > kMaxPeriodHours)
        return fail(AppError::validation(fmt::format("{} cannot exceed {:g} hours", label, kMaxPeriodHours)));
    return {};
}

Status validate_pay_amount(Money amount, std::string_view label) {
    TRY(common::validate_amount(amount, label));
    return common::validate_non_negative(amount, label);
}

// What a person types for one line: hours within a period, money in whole
// cents and never negative, project shares with real hours and rates.
Status validate_payroll_input(const PayrollInput& in) {
    // The first pair is spelled out so that its type serves for the braced ones after it. The
    // first value that fails ends the check, so the user sees one message at a time, in this
    // order.
    for (const auto& [hours, label] : {std::pair{in.regular_hours, "Regular hours"},
                                       {in.overtime_hours, "Overtime hours"},
                                       {in.double_time_hours, "Double-time hours"},
                                       {in.vacation_hours, "Vacation hours"},
                                       {in.sick_hours, "Sick hours"}})
        TRY(validate_hours(hours, label));
    for (const auto& [amount, label] :
         {std::pair{in.bonus, "Bonus"}, {in.commission, "Commission"}, {in.reimbursements, "Reimbursements"}})
        TRY(validate_pay_amount(amount, label));
    // With 40 regular hours, shares of 25 and 15 pass, while 25 and 16 make 41 and are refused.
    // Without allocations the sum stays 0 and the test passes.
    double allocated = 0;
    for (const WageAllocationInput& a : in.wage_allocations) {
        TRY(validate_hours(a.hours, "Hours"));
        allocated += a.hours;
        for (const auto& [rate, label] : {std::pair{a.base_rate, "Base rate"},
                                          {a.health_welfare_rate, "Health & welfare rate"},
                                          {a.pension_rate, "Pension rate"},
                                          {a.training_rate, "Training rate"},
                                          {a.other_fringe_rate, "Other fringe rate"}})
            TRY(common::validate_non_negative_amount(rate, label));
    }
    // The allocations split the regular hours; more than those would pay
    // hours nobody worked. A millionth of an hour is the sum's noise.
    if (allocated > in.regular_hours + 1e-6)
        return fail(AppError::validation(fmt::format(
            "Wage allocation hours ({:g}) cannot exceed the regular hours ({:g})", allocated, in.regular_hours)));
    return {};
}

// The period's ends are compared as text, which gives date order just for fixed-width, year-first
// dates, so the format checks have to come first. A period of one day is allowed, and the pay date
// is not tied to the period.
Status validate_pay_dates(const std::string& start, const std::string& end, const std::string& pay_date) {
    TRY(common::validate_date(start, "Pay period start"));
    TRY(common::validate_date(end, "Pay period end"));
    TRY(common::validate_date(pay_date, "Pay date"));
    if (end < start) return fail(AppError::validation("Pay period end cannot be before the pay period start"));
    return {};
}

// The unemployment terms each line was figured with, as the line keeps
// them, and their summary for the review. A line stored before lines kept
// them (a wage base of 0) shows the terms its work state has today.
Status describe_suta(db::Database& db, PayRun& run) {
    // The year comes from the pay date, not from the period worked: a December period paid in
    // January takes the new year's terms.
    const std::int32_t year = tax_year_of_pay_date(run.pay_date);
    // Today's terms by state, so that many old lines of one state cost one lookup.
    std::map<std::string, SutaTerms> today;
    std::vector<std::string> seen;
    for (PayrollItem& item : run.items) {
        // A line with no work state, or an empty one, is looked up and shown under "XX".
        const std::string state = item.work_state && !item.work_state->empty() ? *item.work_state : "XX";
        // The terms are filled into the run in memory and are not written back, so such a line may
        // show other terms once the tables change.
        if (item.suta_wage_base.sign() == 0) {
            auto t = today.find(state);
            if (t == today.end()) t = today.emplace(state, TRY(load_suta_terms(db, state, year))).first;
            item.suta_rate = t->second.rate;
            item.suta_wage_base = t->second.wage_base;
            item.suta_from_table = t->second.from_table;
        }
        // The rate is kept as a fraction: 0.027 shows as 2.7%.
        std::string text = fmt::format("{} {:g}% on {} ({})", state, item.suta_rate * 100, item.suta_wage_base.text(),
                                       item.suta_from_table ? "state table" : "built-in default");
        // Lines figured with the same terms give one entry, and two sets of terms for one state
        // both appear. A list keeps them in the order of the lines, where a set would sort them.
        if (std::find(seen.begin(), seen.end(), text) == seen.end()) seen.push_back(std::move(text));
    }
    run.suta_rates_used = fmt::format("{}", fmt::join(seen, "; "));
    return {};
}

AppError not_draft_for_update() { return AppError::business_rule("Can only update payroll items in draft pay runs"); }

}  // namespace

// Holds the lock over all the reads so that the header and the lines belong to the same state of
// the run. load_run_header takes the lock again, so db.lock() must allow a second hold by the same
// thread.
Result<PayRun> load_pay_run(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    PayRun run = TRY(load_run_header(db, id));
    run.items = TRY(g->query_all(items_select(), db::read_record<PayrollItem>, id));
    TRY(describe_suta(db, run));
    return run;
}

Result<std::vector<PayRunListItem>> list_pay_runs(db::Database& db, const PayRunFilter& filter) {
    static const std::string head =
        "SELECT " + detail::coalesced_columns<PayRunListItem>("pr") +
        ", (SELECT COUNT(*) FROM payroll_items WHERE pay_run_id = pr.id) AS employee_count FROM pay_runs pr WHERE 1=1";
    // Builds the count and the list with the same conditions; were they to differ, the offset
    // worked out from the count would point at the wrong rows. The base must end in a WHERE
    // clause, since each filter adds an AND.
    auto filtered = [&](std::string base) {
        sql::FilteredQuery q(std::move(base));
        if (filter.status) q.add(" AND pr.status = ?", *filter.status);
        if (filter.date_from) q.add(" AND pr.pay_date >= ?", *filter.date_from);
        if (filter.date_to) q.add(" AND pr.pay_date <= ?", *filter.date_to);
        return q;
    };
    const db::PageWindow window = db::page_window(filter.page, filter.per_page, db::kPayrollPages);
    auto g = db.lock();
    // The plain window from the front, kept unless reading from the end is worth a count of the
    // rows.
    db::PageRead page{window.limit, window.offset, false};
    if (db::may_read_from_end(window))
        page = db::read_from_nearer_end(
            window, TRY(filtered("SELECT COUNT(*) FROM pay_runs pr WHERE 1=1").value<std::int64_t>(g.connection())));
    // A far page is read from the list's other end and put back in order.
    sql::FilteredQuery q = filtered(head);
    // Both keys turn round together, and the id settles runs of the same pay date, so one order is
    // the exact mirror of the other. In a list of 45, rows 41 to 45 are the first five of the
    // ascending order, reversed below.
    q.append(page.from_end ? " ORDER BY pr.pay_date, pr.id" : " ORDER BY pr.pay_date DESC, pr.id DESC");
    q.add_page(page.limit, page.offset);
    auto rows = TRY(q.all(g.connection(), db::read_record<PayRunListItem>));
    if (page.from_end) std::reverse(rows.begin(), rows.end());
    return rows;
}

// Dates are checked before the lock is taken. Everything written for the run shares one
// transaction, so an employee whose line cannot be figured leaves no partial run behind. The
// result is read back under the same hold of the lock, with the totals and names the queries work
// out.
Result<PayRun> create_pay_run(db::Database& db, const std::string& period_start, const std::string& period_end,
                              const std::string& pay_date, std::optional<PayFrequency> schedule,
                              const std::optional<std::vector<std::int64_t>>& employee_ids) {
    TRY(validate_pay_dates(period_start, period_end, pay_date));
    const std::string number = numbering::new_pay_run_number();
    const std::int32_t tax_year = tax_year_of_pay_date(pay_date);
    auto g = db.lock();
    std::int64_t run_id = TRY(db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        const RunStaff staff = TRY(run_staff(db, schedule, employee_ids));
        const std::vector<Employee>& employees = staff.paid;
        // Stored as NULL when nobody was left out, otherwise as the names joined by commas.
        const std::optional<std::string> left_out =
            staff.left_out.empty() ? std::nullopt : std::optional(fmt::format("{}", fmt::join(staff.left_out, ", ")));
        const std::optional<std::string> frequency =
            schedule ? std::optional(std::string(json::enum_text(*schedule))) : std::nullopt;
        TRY(g->execute("INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, status, "
                       "total_gross_pay, total_deductions, total_net_pay, total_employer_taxes, pay_frequency, "
                       "left_out_employees) VALUES (?1, ?2, ?3, ?4, 'draft', 0, 0, 0, 0, ?5, ?6)",
                       number, period_start, period_end, pay_date, frequency, left_out));
        // Taken now because each line inserted below changes the connection's last row id.
        const std::int64_t id = g->last_insert_rowid();
        // The tables of a residence and work state are read once per run.
        std::map<std::string, PayContext> contexts;
        for (const Employee& e : employees) {
            PayrollInput in;
            // The "=" sets an empty residence state apart from a missing one: "=/NJ" against
            // "/NJ". A resident of NY working in NJ gives "=NY/NJ".
            const std::string key = (e.state ? "=" + *e.state : std::string()) + "/" + work_state_of(e, in);
            auto ctx = contexts.find(key);
            // The first employee with a key loads the tables for everyone who shares it, so
            // load_pay_context must not depend on anything else about the employee. If it comes
            // to, that has to join the key.
            if (ctx == contexts.end()) ctx = contexts.emplace(key, TRY(load_pay_context(db, e, in, tax_year))).first;
            // From the employee's own frequency, so a run without a schedule can hold lines of 40
            // and of 80 hours side by side.
            in.regular_hours = default_regular_hours(e.pay_frequency);
            in.ytd_gross_wages = TRY(year_to_date_wages(db, *e.id, tax_year));
            const FiguredLine line = TRY(figure_line(db, e, in, ctx->second));
            // The line goes in before its local taxes, which refer to it by this id.
            const std::int64_t item_id = TRY(insert_item(g.connection(), id, line.item));
            TRY(store_line_local_taxes(db, line, item_id));
        }
        // The totals were inserted as 0 and are set here once all lines and local taxes are
        // stored. The returned flag needs no test, as this transaction created the run as a draft.
        TRY(update_draft_totals(g.connection(), id));
        return id;
    }));
    return load_pay_run(db, run_id);
}

// Figures the line afresh from the input and replaces the stored amounts, local taxes and
// allocations together. The line given back is the figured one, not a new read of the table.
Result<PayrollItem> update_payroll_item(db::Database& db, std::int64_t pay_run_id, std::int64_t employee_id,
                                        const PayrollInput& input) {
    TRY(validate_payroll_input(input));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<PayrollItem> {
        PayRun run = TRY(load_run_header(db, pay_run_id));
        if (run.status != PayRunStatus::draft) return fail(not_draft_for_update());
        Employee e = TRY(load_employee(db, employee_id));
        // A salary does not follow the hours, so a split of them over
        // projects would be booked nowhere.
        if (e.pay_type != PayType::hourly && !input.wage_allocations.empty())
            return fail(AppError::validation("Wage allocations can only be made for hourly employees"));
        const std::int32_t tax_year = tax_year_of_pay_date(run.pay_date);
        // The year's earlier wages as creation counts them, whatever the
        // page sends.
        PayrollInput in = input;
        in.ytd_gross_wages = TRY(year_to_date_wages(db, employee_id, tax_year));
        const PayContext ctx = TRY(load_pay_context(db, e, in, tax_year));
        const FiguredLine line = TRY(figure_line(db, e, in, ctx));
        // The line is looked up before the first write; an employee who is not in the run is
        // refused, not added to it.
        auto stored = TRY(g->query_optional(
            "SELECT id FROM payroll_items WHERE pay_run_id = ?1 AND employee_id = ?2",
            [](const db::Row& r) { return r.get<std::int64_t>(0); }, pay_run_id, employee_id));
        if (!stored)
            return fail(AppError::not_found(
                fmt::format("Payroll item not found for employee {} in pay run {}", employee_id, pay_run_id)));
        const std::int64_t item_id = *stored;
        // The old rows go first, or the employer-paid ones among them would be counted again in
        // the run's totals.
        TRY(g->execute("DELETE FROM payroll_local_taxes WHERE payroll_item_id = ?1", item_id));
        TRY(store_line_local_taxes(db, line, item_id));
        TRY(update_item_amounts(g.connection(), pay_run_id, line.item));
        TRY(replace_allocations(g.connection(), item_id, in.wage_allocations));
        // Comes last because it sums the line and the local taxes just written. A false result
        // fails the transaction and so takes those writes back.
        if (!TRY(update_draft_totals(g.connection(), pay_run_id))) return fail(not_draft_for_update());
        return line.item;
    });
}

Status approve_pay_run(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        PayRun run = TRY(load_run_header(db, id));
        // Stays 0 when the run is not a draft, so the one test below covers both a wrong status
        // and an update that matched no row.
        std::int64_t changed = 0;
        if (run.status == PayRunStatus::draft)
            changed = TRY(g->execute("UPDATE pay_runs SET status = 'approved', updated_at = datetime('now'), "
                                     "approved_at = datetime('now') WHERE id = ?1 AND status = 'draft'",
                                     id));
        if (changed != 1) return fail(AppError::business_rule("Pay run must be in draft status to approve"));
        return {};
    });
}

Status process_pay_run(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        // The totals posted are those read here, inside the transaction
        // that marks the run processed.
        PayRun run = TRY(load_run_header(db, id));
        // One refusal for both tests, the status read first and the guarded update at the end.
        const auto refused = [] { return AppError::business_rule("Pay run must be approved before processing"); };
        if (run.status != PayRunStatus::approved) return fail(refused());
        // Posting comes before the status change because the run keeps the id of its ledger entry.
        // If the update then matches no row, the failure undoes the entry as well, so no entry
        // stays without a processed run.
        const std::int64_t entry = TRY(payroll::post_pay_run(db, run));
        const auto changed = TRY(
            g->execute("UPDATE pay_runs SET status = 'processed', journal_entry_id = ?1, updated_at = datetime('now'), "
                       "processed_at = datetime('now') WHERE id = ?2 AND status = 'approved'",
                       entry, id));
        if (changed != 1) return fail(refused());
        return {};
    });
}

// Draft and approved runs can be deleted; a processed one has to stay, since its ledger entry was
// made from it.
Status delete_pay_run(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        PayRun run = TRY(load_run_header(db, id));
        const auto refused = [] {
            return AppError::business_rule(
                       "Cannot delete a processed pay run. It has already been recorded in the ledger.")
                .as_bare();
        };
        if (run.status == PayRunStatus::processed) return fail(refused());
        // The status is tested again in the statement itself, so the delete does not rest on the
        // earlier read alone.
        const auto changed = TRY(g->execute("DELETE FROM pay_runs WHERE id = ?1 AND status <> 'processed'", id));
        if (changed != 1) return fail(refused());
        return {};
    });
}

}  // namespace corvanta::payroll
