// Payroll in whole cents: every figure a line, a run and its entry hold is
// whole cents; what a person types is refused when it could not be a pay
// figure; state unemployment follows the user's own table.
#include "core/money.hpp"
#include "services/payroll/payroll_reports.hpp"
#include "services/payroll_tax/local_taxes.hpp"
#include "services/payroll_tax/state_tax_tables.hpp"
#include "unit/payroll/payroll_test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace corvanta::test {
namespace {

using namespace payroll;

// Asks Money's own ok() and does no arithmetic on the amount, so it speaks for figures in memory;
// what the columns hold is tested separately in SQL.
bool whole_cents(Money m) { return m.ok(); }

// Drops the value and keeps just success or the error, so that calls returning Results of
// different types can sit side by side in one table of Status cases.
template <typename T>
Status status_of(const Result<T>& r) {
    if (r) return {};
    return fail(r.error());
}

// The helpers chain: entry_of turns a processed run into the id of its journal entry, and
// journal_sums reads the two sides of that entry.
class PayrollCentsTest : public PayrollTest {
protected:
    // Six decimals are printed so that a fraction of a cent on either side shows up in the text.
    // An entry of 62.49 on both sides reads "62.490000|62.490000".
    std::string journal_sums(std::int64_t entry) {
        return value<std::string>(
            "SELECT printf('%.6f|%.6f', SUM(debit_amount), SUM(credit_amount)) FROM journal_entry_lines "
            "WHERE journal_entry_id = ?1",
            entry);
    }
    // Call this after process_pay_run; the tests look up the entry once the run has been
    // processed.
    std::int64_t entry_of(std::int64_t run) {
        return value<std::int64_t>("SELECT journal_entry_id FROM pay_runs WHERE id = ?1", run);
    }
    // The band is fixed at 0 to 0.1, so a rate passed here has to lie within it. A repeated state
    // and year replaces the earlier terms, which the SUTA test uses to change the Texas table
    // midway. The ASSERT leaves just this helper when it fails: the calling test records the
    // failure but runs on.
    void keep_suta(const std::string& state, std::int32_t year, double rate, double wage_base, bool active = true) {
        StateSutaTable t;
        t.state_code = state;
        t.tax_year = year;
        t.wage_base = wage_base;
        t.min_rate = 0;
        t.max_rate = 0.1;
        t.new_employer_rate = rate;
        t.is_active = active;
        auto r = payroll_tax::save_state_suta_table(*db, t);
        ASSERT_TRUE(r) << r.error().message;
    }
};

TEST_F(PayrollCentsTest, OddSalaryGivesWholeCentFigures) {
    // 52,000.01 / 26 = 2,000.000384...: regular pay is 2,000.00, and every
    // withholding and the net are cents of their own.
    Employee e = salaried(52000.01);
    // Half a cent on purpose: the line has to carry 12.35, not the premium as typed.
    e.health_insurance_premium = 12.345;
    e.retirement_plan_type = "401k";
    e.retirement_contribution_value = 3.3;
    // The employer's match is derived from the employee's contribution, so it is another place
    // where a fraction of a cent could arise; it is tested below with the other figures.
    e.employer_match_percent = 50;
    store(e);
    PayRun r = run();
    ASSERT_EQ(r.items.size(), 1u);
    const PayrollItem& it = r.items[0];
    EXPECT_EQ(it.regular_pay, 2000.0);
    EXPECT_EQ(it.retirement_employee, 66.0);  // 3.3 % of 2,000
    EXPECT_EQ(it.health_insurance, 12.35);    // the premium to the nearest cent
    for (Money m : {it.regular_pay, it.gross_pay, it.federal_tax, it.state_tax, it.social_security, it.medicare,
                    it.total_deductions, it.net_pay, it.employer_social_security, it.employer_medicare,
                    it.employer_futa, it.employer_suta, it.retirement_employer})
        EXPECT_TRUE(whole_cents(m));
    // Compared exactly, with no tolerance: the net has to come from the already rounded gross and
    // deductions. Rounding it on its own from unrounded figures could leave it a cent away.
    EXPECT_EQ(it.net_pay, it.gross_pay - it.total_deductions);
    // As stored: every money column of the line is whole cents.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM payroll_items WHERE "
                                  "abs(gross_pay * 100 - round(gross_pay * 100)) > 1e-6 OR "
                                  "abs(net_pay * 100 - round(net_pay * 100)) > 1e-6 OR "
                                  "abs(regular_pay * 100 - round(regular_pay * 100)) > 1e-6 OR "
                                  "abs(total_deductions * 100 - round(total_deductions * 100)) > 1e-6"),
              0);
}

// Uses awkward pay on purpose. 61,234.57 / 26 is 2,355.1757..., and 77.77 hours at 17.333 is
// 1,347.98741, so an entry built from unrounded figures would show digits beyond the cent.
TEST_F(PayrollCentsTest, ProcessedRunPostsAnExactlyBalancedEntry) {
    // Seeded before the run is made, because the state withholding on the lines is figured when
    // the run is created and when a line is updated.
    seed_tax_tables();
    Employee a = store(salaried(52000.01, PayFrequency::biweekly, "CA"), "Ann", "Adams");
    Employee b = store(hourly(17.333, PayFrequency::biweekly, "NY"), "Bob", "Brown");
    store(salaried(61234.57, PayFrequency::biweekly, "OR"), "Cy", "Cole");
    PayRun r = run();
    PayrollInput in;
    in.regular_hours = 77.77;
    in.overtime_hours = 3.33;
    // The hours go in before approval: the order here is edit the lines, approve, then process,
    // and processing is what gives the run its journal entry.
    auto u = update_payroll_item(*db, *r.id, *b.id, in);
    ASSERT_TRUE(u) << u.error().message;
    ASSERT_TRUE(approve_pay_run(*db, *r.id));
    ASSERT_TRUE(process_pay_run(*db, *r.id));
    const std::int64_t entry = entry_of(*r.id);
    // Loaded again because r was taken before Bob's hours went in, so its totals are not the ones
    // that were posted.
    const PayRun stored = *load_pay_run(*db, *r.id);
    // Nobody is reimbursed: nothing goes to 6900, and the entry's sides are
    // equal to the cent, with gross pay plus the employer's taxes on each.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
                                  "WHERE l.journal_entry_id = ?1 AND a.account_number = '6900'",
                                  entry),
              0);
    const Money debit = stored.total_gross_pay + stored.total_employer_taxes;
    // text() gives two decimals, and the four added zeros bring it to the six that journal_sums
    // prints. Comparing text means a stray thousandth of a cent on either side fails the test.
    EXPECT_EQ(journal_sums(entry), debit.text() + "0000|" + debit.text() + "0000");
    Money gross;
    // The run total has to equal the sum of the rounded lines, not a rounding of an unrounded sum,
    // or the entry and the pay stubs could differ by a cent.
    for (const PayrollItem& it : stored.items) gross += it.gross_pay;
    EXPECT_EQ(stored.total_gross_pay, gross);
    (void)a;
}

TEST_F(PayrollCentsTest, RunTotalsAreStoredAsExactSumsOfTheLines) {
    // Added as doubles, lines of 0.10 and 0.20 would store a run total of
    // 0.30000000000000004.
    Employee a = store(hourly(0.1), "Ann", "Adams");
    Employee b = store(hourly(0.2), "Bob", "Brown");
    PayRun r = run();
    PayrollInput in;
    // One hour makes the gross of each line equal to its pay rate, 0.10 and 0.20, the pair whose
    // sum as doubles misses 0.3.
    in.regular_hours = 1;
    ASSERT_TRUE(update_payroll_item(*db, *r.id, *a.id, in));
    ASSERT_TRUE(update_payroll_item(*db, *r.id, *b.id, in));
    const PayRun stored = *load_pay_run(*db, *r.id);
    Money gross, net;
    for (const PayrollItem& it : stored.items) {
        gross += it.gross_pay;
        net += it.net_pay;
    }
    EXPECT_EQ(gross, Money::from_cents(30));
    // Reads the column as a bare double, not as Money, so that a binary tail in the stored value
    // is not rounded away before it is compared. The column name is formatted into the SQL because
    // a name cannot be bound as a parameter; the callers pass literals.
    auto column = [&](const char* name) {
        return value<double>(fmt::format("SELECT {} FROM pay_runs WHERE id = ?1", name), *r.id);
    };
    // EXPECT_EQ on doubles is an exact comparison, which is the point here: EXPECT_DOUBLE_EQ would
    // accept 0.30000000000000004 as 0.3.
    EXPECT_EQ(column("total_gross_pay"), 0.3);
    EXPECT_EQ(column("total_net_pay"), net.units());
}

TEST_F(PayrollCentsTest, ReimbursementsPostFromTheLines) {
    Employee a = store(salaried(52000), "Ann", "Adams");
    Employee b = store(salaried(41600), "Bob", "Brown");
    PayRun r = run();
    PayrollInput in;
    in.reimbursements = Money::from_cents(4250);
    ASSERT_TRUE(update_payroll_item(*db, *r.id, *a.id, in));
    // The same input object is used again with a new amount, so the two lines differ in nothing
    // but their reimbursement.
    in.reimbursements = Money::from_cents(1999);
    ASSERT_TRUE(update_payroll_item(*db, *r.id, *b.id, in));
    ASSERT_TRUE(approve_pay_run(*db, *r.id));
    ASSERT_TRUE(process_pay_run(*db, *r.id));
    // Expects one debit to 6900 for the whole run: 42.50 + 19.99 = 62.49. Posting a separate debit
    // for each employee would make this query return a partial amount.
    EXPECT_EQ(value<Money>("SELECT l.debit_amount FROM journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
                           "WHERE l.journal_entry_id = ?1 AND a.account_number = '6900'",
                           entry_of(*r.id)),
              62.49);
}

TEST_F(PayrollCentsTest, LineInputRefusals) {
    Employee e = store(hourly(20, PayFrequency::biweekly));
    PayRun r = run();
    using Edit = std::function<void(PayrollInput&)>;
    // The name labels a failure, the edit spoils an otherwise valid input, and the text is the
    // full message expected, with its "Validation error: " prefix.
    struct Case {
        const char* name;
        Edit edit;
        std::string text;
    };
    // NaN is expected to be refused as negative, though a plain "hours < 0" is false for it, so
    // the check has to be written to catch it. The limit of 744 is 31 days of 24 hours. For money
    // the message tells three faults apart: negative, out of range and finer than a cent.
    const Case cases[] = {
        {"negative hours", [](PayrollInput& i) { i.regular_hours = -40; },
         "Validation error: Regular hours cannot be negative"},
        {"negative overtime", [](PayrollInput& i) { i.overtime_hours = -1; },
         "Validation error: Overtime hours cannot be negative"},
        {"NaN double time", [](PayrollInput& i) { i.double_time_hours = std::nan(""); },
         "Validation error: Double-time hours cannot be negative"},
        {"negative sick", [](PayrollInput& i) { i.sick_hours = -8; },
         "Validation error: Sick hours cannot be negative"},
        {"beyond a month", [](PayrollInput& i) { i.regular_hours = 744.5; },
         "Validation error: Regular hours cannot exceed 744 hours"},
        {"vacation beyond a month", [](PayrollInput& i) { i.vacation_hours = 1e9; },
         "Validation error: Vacation hours cannot exceed 744 hours"},
        {"negative bonus", [](PayrollInput& i) { i.bonus = Money::from_input(-5); },
         "Validation error: Bonus cannot be negative"},
        {"huge bonus", [](PayrollInput& i) { i.bonus = Money::from_input(1e13); },
         "Validation error: Bonus is out of range"},
        {"sub-cent commission", [](PayrollInput& i) { i.commission = Money::from_input(10.005); },
         "Validation error: Commission must be in whole cents"},
        {"negative reimbursements", [](PayrollInput& i) { i.reimbursements = Money::from_input(-0.01); },
         "Validation error: Reimbursements cannot be negative"},
        {"negative project hours",
         [](PayrollInput& i) {
             // Project hours and rates sit in a nested list with its own checks, hence "Hours" in
             // the message and not "Regular hours".
             WageAllocationInput a;
             a.hours = -3;
             a.base_rate = 30;
             i.wage_allocations = {a};
         },
         "Validation error: Hours cannot be negative"},
        {"negative base rate",
         [](PayrollInput& i) {
             WageAllocationInput a;
             a.hours = 3;
             a.base_rate = -30;
             i.wage_allocations = {a};
         },
         "Validation error: Base rate cannot be negative"},
    };
    // A picture of the stored gross and net, compared again after the loop to show that a refused
    // update leaves the line as it was.
    const std::string before =
        value<std::string>("SELECT group_concat(gross_pay || '/' || net_pay) FROM payroll_items");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PayrollInput in;
        // Starts each case from 80 valid hours in a fresh input, so the edit is the one fault and
        // nothing carries over from the case before.
        in.regular_hours = 80;
        c.edit(in);
        auto u = update_payroll_item(*db, *r.id, *e.id, in);
        ASSERT_FALSE(u);
        EXPECT_EQ(u.error().display(), c.text);
    }
    EXPECT_EQ(value<std::string>("SELECT group_concat(gross_pay || '/' || net_pay) FROM payroll_items"), before);
    // 744 hours is a month around the clock: taken.
    PayrollInput month;
    // Tests the limit itself, where 744.5 was refused above. It comes after the comparison with
    // the snapshot because this update succeeds and changes the line.
    month.regular_hours = 744;
    EXPECT_TRUE(update_payroll_item(*db, *r.id, *e.id, month));
}

TEST_F(PayrollCentsTest, RunDatesAndEmployeeAmountsRefused) {
    store(salaried(52000));
    struct DateCase {
        const char *start, *end, *pay, *text;
    };
    // The first two rows separate two faults: 2026-02-30 has the right shape but is no day of the
    // calendar, while "x" fails on shape alone. The last row has valid dates in the wrong order.
    const DateCase dates[] = {
        {"2026-02-30", "2026-03-01", "2026-03-06",
         "Validation error: Pay period start must be a valid date in YYYY-MM-DD format"},
        {"2026-02-16", "x", "2026-03-06", "Validation error: Pay period end must be in YYYY-MM-DD format"},
        {"2026-02-16", "2026-03-01", "06/03/2026", "Validation error: Pay date must be in YYYY-MM-DD format"},
        {"2026-03-01", "2026-02-16", "2026-03-06",
         "Validation error: Pay period end cannot be before the pay period start"},
    };
    for (const DateCase& c : dates) {
        SCOPED_TRACE(c.text);
        auto r = create_pay_run(*db, c.start, c.end, c.pay);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.text);
    }
    // Has to stand before the next line, which does create a run. There a start equal to the end
    // is accepted, so just an end before the start is refused.
    EXPECT_EQ(count("pay_runs"), 0);
    EXPECT_TRUE(create_pay_run(*db, "2026-03-01", "2026-03-01", "2026-03-06"));  // a one-day period

    using Edit = std::function<void(Employee&)>;
    // Each edit spoils one field of a valid employee. An infinite pay rate is not negative, so it
    // needs the range check and gets a different message.
    const std::pair<Edit, std::string> employees[] = {
        {[](Employee& e) { e.pay_rate = -20; }, "Validation error: Pay rate cannot be negative"},
        {[](Employee& e) { e.pay_rate = INFINITY; }, "Validation error: Pay rate is out of range"},
        {[](Employee& e) { e.extra_withholding = -1; }, "Validation error: Extra withholding cannot be negative"},
        {[](Employee& e) { e.additional_withholding = -1; },
         "Validation error: Additional withholding cannot be negative"},
        {[](Employee& e) { e.state_extra_withholding = -1; },
         "Validation error: Extra state withholding cannot be negative"},
        // A health premium of -1,000 on 2,000 would pay a net above gross.
        {[](Employee& e) { e.health_insurance_premium = -1000; },
         "Validation error: Health insurance premium cannot be negative"},
        {[](Employee& e) { e.dental_insurance_premium = -0.01; },
         "Validation error: Dental insurance premium cannot be negative"},
        {[](Employee& e) { e.vision_insurance_premium = -5; },
         "Validation error: Vision insurance premium cannot be negative"},
        {[](Employee& e) { e.hsa_contribution = -50; }, "Validation error: HSA contribution cannot be negative"},
        {[](Employee& e) { e.retirement_contribution_value = -3; },
         "Validation error: Retirement contribution cannot be negative"},
        {[](Employee& e) { e.employer_match_percent = -50; },
         "Validation error: Employer match percent cannot be negative"},
        {[](Employee& e) { e.employer_match_limit = -1; }, "Validation error: Employer match limit cannot be negative"},
        {[](Employee& e) { e.shareholder_health_insurance = -600; },
         "Validation error: Shareholder health insurance cannot be negative"},
    };
    // The baseline is taken after the valid employee above was stored; the refused ones must not
    // add to it.
    const auto stored = count("employees");
    for (const auto& [edit, text] : employees) {
        Employee e = salaried(52000);
        e.first_name = "Neg";
        e.last_name = "Ative";
        edit(e);
        auto r = create_employee(*db, e);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), text);
    }
    EXPECT_EQ(count("employees"), stored);
}

TEST_F(PayrollCentsTest, TaxPaymentAmounts) {
    struct Case {
        Money amount;
        std::string text;
    };
    // Zero and negative amounts share one message. 281.375 ends in half a cent and is refused, not
    // rounded. 1e308 is a finite double, but turning it into cents would overflow, since 1e310 is
    // beyond what a double holds.
    const Case cases[] = {
        {Money{}, "Validation error: Amount must be greater than zero"},
        {Money::from_input(-10), "Validation error: Amount must be greater than zero"},
        {Money::from_input(281.375), "Validation error: Amount must be in whole cents"},
        {Money::from_input(1e308), "Validation error: Amount is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Filled by position: the empty first field, then tax type, payment date, amount, period
        // start and period end, then three empty optionals. Reordering the struct's fields would
        // shift these values, and the dates would still compile as strings.
        TaxPayment p{std::nullopt, "federal_941", "2026-04-15", c.amount,    "2026-01-01",
                     "2026-03-31", std::nullopt,  std::nullopt, std::nullopt};
        auto r = create_tax_payment(*db, p);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.text);
    }
    EXPECT_EQ(count("tax_payments"), 0);
}

// Follows unemployment tax through its choices: which state counts, which table is read, how the
// wage base caps the year, and what a later change of table does to runs already processed.
TEST_F(PayrollCentsTest, SutaFromTheKeptTableElseTheBuiltInRate) {
    Employee tx = store(salaried(52000, PayFrequency::biweekly, "TX"), "Ann", "Adams");
    Employee ca = salaried(52000, PayFrequency::biweekly, "CA");
    // The tax follows the state of work, so her line must look for a Washington table. No table is
    // kept for California, and the summary text below names WA.
    ca.work_state = "WA";  // works in another state than the one she lives in
    ca = store(ca, "Bea", "Baker");
    keep_suta("TX", 2026, 0.031, 9000);
    keep_suta("WA", 2025, 0.05, 70000);          // another year: not read for 2026
    keep_suta("WA", 2026, 0.09, 70000, false);   // not active: not read
    PayRun r = run();
    ASSERT_EQ(r.items.size(), 2u);
    // Texas: 3.1 % of 2,000 (under its 9,000 base) = 62.00; Washington has
    // no active 2026 table: the built-in 2.7 % = 54.00.
    EXPECT_EQ(r.items[0].employer_suta, 62.0);
    // The amount alone does not say where the rate came from, so the line also records whether a
    // kept table or the built-in default was used.
    EXPECT_TRUE(r.items[0].suta_from_table);
    EXPECT_EQ(r.items[1].employer_suta, 54.0);
    EXPECT_FALSE(r.items[1].suta_from_table);
    // The text gives state, rate as a percentage, wage base and source, with states separated by
    // semicolons.
    EXPECT_EQ(r.suta_rates_used, "TX 3.1% on 9000.00 (state table); WA 2.7% on 7000.00 (built-in default)");

    // The table's wage base caps the year: after 8,000 of wages Texas taxes
    // the 1,000 left of its 9,000 (31.00); the built-in base is long used up.
    for (const char* date : {"2026-01-09", "2026-01-23", "2026-02-06", "2026-02-20"}) processed_run(date);
    // A processed run keeps the terms its lines were figured with: Texas's table changed to 1 % on 10,000
    // afterwards leaves the first run at 3.1 % of 2,000 = 62.00, and says so.
    const std::int64_t first = value<std::int64_t>("SELECT MIN(id) FROM pay_runs WHERE status = 'processed'");
    keep_suta("TX", 2026, 0.01, 10000);
    // Loaded from the database after the table changed, so the amount, rate, wage base and summary
    // must come from what was kept with the run, not from the table as it now stands.
    PayRun kept = *load_pay_run(*db, first);
    EXPECT_EQ(kept.items[0].employer_suta, 62.0);
    EXPECT_DOUBLE_EQ(kept.items[0].suta_rate, 0.031);
    EXPECT_EQ(kept.items[0].suta_wage_base, 9000);
    EXPECT_EQ(kept.suta_rates_used, "TX 3.1% on 9000.00 (state table); WA 2.7% on 7000.00 (built-in default)");
    // Puts the first terms back before the next run is figured. Under 1 % on 10,000, the 2,000
    // left of the base would give 20.00 and not the 31.00 expected below.
    keep_suta("TX", 2026, 0.031, 9000);
    PayRun later = run("2026-03-20");
    EXPECT_EQ(later.items[0].employer_suta, 31.0);
    // The built-in base is 7,000, and four runs of 2,000 have passed it, so nothing is left to
    // tax.
    EXPECT_EQ(later.items[1].employer_suta, 0.0);
    (void)tx;
}

TEST_F(PayrollCentsTest, TaxTableRefusals) {
    StateTaxTable table;
    table.state_code = "ZZ";
    table.tax_year = 2026;
    // A valid table is stored first because the bracket cases need a real id to hang on; it is
    // also the one row expected in state_tax_tables at the end.
    auto id = payroll_tax::insert_state_tax_table(*db, table);
    ASSERT_TRUE(id) << id.error().message;
    // Offers a set of one bracket, so a refusal can have no other cause than the values passed in.
    auto bracket = [&](std::string status, double threshold, double rate, double base) {
        StateTaxBracket b;
        b.filing_status = std::move(status);
        b.threshold = threshold;
        b.rate = rate;
        b.base_tax = base;
        return payroll_tax::replace_state_tax_brackets(*db, *id, std::vector<StateTaxBracket>{b});
    };
    StateTaxTable bad_rate = table;
    bad_rate.flat_rate = 1.5;
    StateTaxTable bad_deduction = table;
    bad_deduction.standard_deduction_single = -1;
    StateSutaTable suta;
    suta.state_code = "ZZ";
    suta.tax_year = 2026;
    suta.wage_base = 7000;
    suta.min_rate = 0.01;
    suta.max_rate = 0.05;
    suta.new_employer_rate = 0.027;
    // Works on a copy of the valid table, so one case's edit cannot leak into the next.
    auto suta_with = [&](auto edit) {
        StateSutaTable t = suta;
        edit(t);
        return payroll_tax::save_state_suta_table(*db, t);
    };
    LocalTaxDefinition local;
    local.name = "City";
    local.default_rate = 0.01;
    auto local_id = payroll_tax::insert_local_tax_definition(*db, local);
    ASSERT_TRUE(local_id) << local_id.error().message;
    auto local_bracket = [&](double min, std::optional<double> max, double rate) {
        LocalTaxBracket b;
        b.min_income = min;
        b.max_income = max;
        b.rate = rate;
        return payroll_tax::replace_local_tax_brackets(*db, *local_id, std::vector<LocalTaxBracket>{b});
    };
    LocalTaxDefinition bad_local = local;
    bad_local.name = "County";
    // NaN is neither below 0 nor above 1, so a check made of those two comparisons would let it
    // through. The changed name keeps this definition from repeating "City".
    bad_local.default_rate = NAN;

    // The calls run while this array is being built, in the order written, so they have been made
    // before the loop looks at the first status. A minimum rate of 0.06 is a valid rate by itself
    // and is refused just because the maximum is 0.05.
    const std::pair<Status, std::string> cases[] = {
        {status_of(payroll_tax::insert_state_tax_table(*db, bad_rate)),
         "Validation error: Flat rate must be between 0 and 1"},
        {status_of(payroll_tax::upsert_state_tax_table(*db, bad_deduction)),
         "Validation error: Standard deduction (single) cannot be negative"},
        {bracket("married_jointly", 0, 0.02, 0),
         "Validation error: Filing status must be one of: single, married, "
         "married_filing_jointly, married_filing_separately, head_of_household"},
        {bracket("single", -5, 0.02, 0), "Validation error: Threshold cannot be negative"},
        {bracket("single", 0, 2, 0), "Validation error: Rate must be between 0 and 1"},
        {bracket("single", 1e300, 0.02, 0), "Validation error: Threshold is out of range"},
        {status_of(suta_with([](StateSutaTable& t) { t.wage_base = 1e15; })),
         "Validation error: Wage base is out of range"},
        {status_of(suta_with([](StateSutaTable& t) { t.new_employer_rate = -0.01; })),
         "Validation error: New employer rate must be between 0 and 1"},
        {status_of(suta_with([](StateSutaTable& t) { t.min_rate = 0.06; })),
         "Validation error: Minimum rate cannot exceed Maximum rate"},
        {local_bracket(5000, 1000, 0.01), "Validation error: Minimum income cannot exceed Maximum income"},
        {local_bracket(0, std::nullopt, 1.01), "Validation error: Rate must be between 0 and 1"},
        {status_of(payroll_tax::insert_local_tax_definition(*db, bad_local)),
         "Validation error: Default rate must be between 0 and 1"},
    };
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(text);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().display(), text);
    }
    EXPECT_EQ(count("state_tax_tables"), 1);
    // One sum covers three tables: counts cannot be negative, so a total of 0 means that no
    // refused bracket or SUTA table left a row in any of them.
    EXPECT_EQ(count("state_tax_brackets") + count("state_suta_tables") + count("local_tax_brackets"), 0);
    // The counterpart of the refused "married_jointly" bracket: the same figures pass once the
    // filing status is an accepted word. These two calls write rows, so they follow the counts.
    EXPECT_TRUE(bracket("married", 0, 0.02, 0));
    EXPECT_TRUE(suta_with([](StateSutaTable&) {}));
}

TEST_F(PayrollCentsTest, SubCentFiguresOfOlderFilesStillOpenAndReport) {
    // Written before amounts were kept in cents: a processed run whose line
    // holds fractions of a cent.
    Employee e = store(salaried(52000));
    // Written in plain SQL because the service would not store such figures. The pay date in 2025
    // is what puts the run into the 2025 reports asked for below.
    exec("INSERT INTO pay_runs (id, pay_run_number, pay_period_start, pay_period_end, pay_date, status, "
         "total_gross_pay, total_deductions, total_net_pay, total_employer_taxes) VALUES (77, 'PR-OLD00001', "
         "'2025-03-01', '2025-03-14', '2025-03-20', 'processed', 2000.004, 400.0049, 1599.9991, 153.004)");
    exec("INSERT INTO payroll_items (pay_run_id, employee_id, regular_pay, gross_pay, federal_tax, social_security, "
         "medicare, total_deductions, net_pay, employer_social_security, employer_medicare, employer_futa, "
         "employer_suta) VALUES (77, " +
         std::to_string(*e.id) +
         ", 2000.004, 2000.004, 247.0049, 124.0001, 29.0003, 400.0049, 1599.9991, 124.0001, 29.0003, 12.0004, "
         "54.0001)");
    // create_tax_payment refuses this same 281.375, but a stored row still has to be readable: the
    // list below rounds it to 281.38.
    exec("INSERT INTO tax_payments (tax_type, payment_date, amount, period_start, period_end) "
         "VALUES ('federal_941', '2025-04-15', 281.375, '2025-01-01', '2025-03-31')");
    auto runs = list_pay_runs(*db, {});
    ASSERT_TRUE(runs) << runs.error().message;
    ASSERT_EQ(runs->size(), 1u);
    // Fractions are rounded on reading, 2,000.004 to 2,000.00 here and 247.0049 to 247.00 on the
    // line, and the load must succeed without reporting the old figures as an error.
    EXPECT_EQ((*runs)[0].total_gross_pay, 2000.0);
    auto loaded = load_pay_run(*db, 77);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->items[0].federal_tax, 247.0);
    auto liability = tax_liability_summary(*db, 2025);
    ASSERT_TRUE(liability) << liability.error().message;
    EXPECT_EQ(liability->ytd_totals.total_gross_wages, 2000.0);
    EXPECT_EQ(liability->ytd_totals.employee_federal_tax, 247.0);
    auto w2 = w2_report(*db, 2025);
    ASSERT_TRUE(w2) << w2.error().message;
    EXPECT_EQ(w2->total_wages, 2000.0);
    auto payments = list_tax_payments(*db, {});
    ASSERT_TRUE(payments) << payments.error().message;
    EXPECT_EQ((*payments)[0].amount, 281.38);
    // The next run of the year counts the old wages to the cent.
    auto ytd = year_to_date_wages(*db, *e.id, 2025);
    ASSERT_TRUE(ytd);
    EXPECT_EQ(*ytd, 2000.0);
}

}  // namespace
}  // namespace corvanta::test
