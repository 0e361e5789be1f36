/*
 * Declares the payroll records, from the employee and one pay line's input through stored pay runs
 * to the tax and wage reports, and describes each to the generic record layer. Hours and
 * allocations arrive in PayrollInput, the figured amounts stand in PayrollItem, and a PayRun
 * gathers the items with their totals. The liability, W-2 and prevailing-wage records are shapes
 * for results reported over a period or year. The structs calculate nothing; the RecordTraits
 * specialisations name the fields and mark those with defaults or outside storage. PayrollRecords
 * lists all twenty types.
 */
#pragma once
// Records of payroll: the employee with its withholding and benefit
// settings, the input of one pay line, pay runs with their lines, recorded
// tax payments, and the liability, W-2 and prevailing-wage reports.
// Money is in currency units per pay period unless a field says yearly.
#include "core/money.hpp"
#include "core/record.hpp"
#include "models/enums.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// One flat record holds person, pay, withholding, bank, benefit and leave settings. Many members
// start with a value that the traits repeat, so a change to such a default must be made in both
// places.
struct Employee {
    std::optional<std::int64_t> id;
    std::optional<std::string> employee_number;
    std::string first_name;
    std::string last_name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> address_line1;
    std::optional<std::string> address_line2;
    std::optional<std::string> city;
    std::optional<std::string> state;  // residence, two letters
    std::optional<std::string> postal_code;
    std::optional<std::string> country;
    // Hire and termination dates are text and independent of is_active: nothing in the record
    // clears that flag when a termination date is set.
    std::optional<std::string> hire_date;
    std::optional<std::string> termination_date;
    EmploymentType employment_type = EmploymentType::full_time;
    std::optional<std::string> department;
    std::optional<std::string> job_title;
    // Decides how pay_rate is read: 52000 is a year's pay under salary, while 25 is the wage of
    // one hour for hourly pay. Changing the type without the rate therefore changes the pay
    // enormously.
    PayType pay_type = PayType::salary;
    double pay_rate = 0;  // yearly salary, or per hour
    PayFrequency pay_frequency = PayFrequency::biweekly;
    // From here to extra_withholding the members have the shape of the answers on a W-4. Mind
    // their periods: a yearly dependent_credit of 2,600 is 100 for each of 26 biweekly periods,
    // not 2,600 each time.
    FilingStatus filing_status = FilingStatus::single;
    bool multiple_jobs = false;
    double dependent_credit = 0;  // yearly
    double other_income = 0;      // yearly
    double deductions = 0;        // yearly
    double extra_withholding = 0;
    // Text, and separate from the filing_status enum above; setting one does not change the other.
    // The allowances and additional_withholding after it are likewise fields of their own, beside
    // extra_withholding.
    std::optional<std::string> tax_filing_status;
    std::int32_t federal_allowances = 0;
    std::int32_t state_allowances = 0;
    double additional_withholding = 0;
    std::optional<std::string> state_filing_status;
    double state_extra_withholding = 0;
    std::optional<std::string> bank_name;
    // Routing and account numbers are text because leading zeros count and no arithmetic is done
    // on them.
    std::optional<std::string> bank_routing_number;
    std::optional<std::string> bank_account_number;
    std::optional<std::string> bank_account_type;
    // Kept as text so that "0042" does not turn into 42.
    std::optional<std::string> ssn_last_four;
    bool is_shareholder_owner = false;
    // Monthly, unlike the premiums further down, which are per pay period. Spread evenly over a
    // year, 600 a month is 7,200, or 276.92 in each of 26 periods, so the pay frequency matters
    // when it is used.
    double shareholder_health_insurance = 0;  // monthly
    // A plain string, not an enum: the compiler catches no misspelling, and "none" must match the
    // text used in the traits and wherever the plan is tested.
    std::string retirement_plan_type = "none";
    std::string retirement_contribution_type = "percent";
    // Its unit follows retirement_contribution_type: with "percent" a 5 is a percentage, so the
    // number means nothing without the type beside it.
    double retirement_contribution_value = 0;
    // Works together with the limit below. With a limit of 4 and a gross of 2,000 the match stops
    // at 80.00, whereas a limit of 0 removes the cap instead of stopping the match.
    double employer_match_percent = 0;
    double employer_match_limit = 0;  // percent of gross; 0: no limit
    double health_insurance_premium = 0;
    // True by default, so a premium entered without the flag counts as taken before tax. The
    // dental and vision premiums have no such flag of their own.
    bool health_insurance_pretax = true;
    double dental_insurance_premium = 0;
    double vision_insurance_premium = 0;
    double hsa_contribution = 0;
    // Factors on the hourly rate, not additions to it: at 20 an hour, 1.5 gives 30 for an overtime
    // hour and 2.0 gives 40 for a double-time hour.
    double overtime_multiplier = 1.5;
    double double_time_multiplier = 2.0;
    std::string overtime_rule = "weekly_40";
    double pto_accrual_rate = 0;
    std::string pto_accrual_period = "per_pay_period";
    // The balances are current state, while the accrual rate, period and maximum around them are
    // settings; overwriting the whole record with old data would also turn the balances back.
    double pto_balance = 0;
    double pto_max_accrual = 0;
    double sick_balance = 0;
    std::optional<std::string> work_state;  // empty: the residence state
    bool is_international = false;
    // Starts as "US" whatever is_international says; the two are set separately and nothing here
    // keeps them consistent.
    std::string work_country = "US";
    bool is_active = true;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

// An empty member means that criterion was not given. is_active needs its third state, since false
// asks about former or inactive employees.
struct EmployeeFilter {
    std::optional<std::string> search;
    std::optional<std::string> department;
    std::optional<bool> is_active;
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

// The short form for lists. It leaves out addresses, bank details, withholding and benefit
// settings, so code that needs those has to read the full Employee.
struct EmployeeSummary {
    std::int64_t id = 0;
    std::optional<std::string> employee_number;
    // One text in place of the first_name and last_name that Employee keeps apart; it cannot be
    // split back reliably.
    std::string full_name;
    std::optional<std::string> email;
    std::optional<std::string> department;
    std::optional<std::string> job_title;
    PayType pay_type = PayType::salary;
    double pay_rate = 0;
    bool is_active = true;
    PayFrequency pay_frequency = PayFrequency::biweekly;
};

// One share of a line's hours on a project; each fringe goes to a plan
// (the employer's cost, outside the wages) or is paid as cash (wages).
struct WageAllocationInput {
    // May be empty: an allocation can carry hours and rates without naming a project, and the
    // description can then say what it was for.
    std::optional<std::int64_t> project_id;
    std::optional<std::string> description;
    std::optional<std::string> work_state;
    double hours = 0;
    double base_rate = 0;
    // Each rate is paired with the flag after it. With the flag left false, the fringe goes to the
    // plan and stays out of wages; set to true, the same rate becomes part of the employee's wages
    // and so raises gross pay.
    double health_welfare_rate = 0;
    bool health_welfare_as_cash = false;
    double pension_rate = 0;
    bool pension_as_cash = false;
    double training_rate = 0;
    bool training_as_cash = false;
    double other_fringe_rate = 0;
    bool other_fringe_as_cash = false;
};

// What the caller supplies for one line. It names no employee and holds no tax, so the employee's
// settings have to come from elsewhere when the line is figured.
struct PayrollInput {
    double regular_hours = 0;
    double overtime_hours = 0;
    double double_time_hours = 0;
    Money bonus{};
    Money commission{};
    // Pays back the employee's own outlay: added to what is paid out but kept outside gross pay,
    // unlike the bonus and commission above.
    Money reimbursements{};
    // Read for compatibility and ignored: the back end works the year's
    // earlier wages out from the processed runs itself.
    Money ytd_gross_wages{};
    // Vacation and sick hours are given apart from the regular hours, and the resulting line keeps
    // separate hours and pay for each.
    double vacation_hours = 0;
    double sick_hours = 0;
    // Empty when no hours are assigned to projects. The entries cover part or all of the regular
    // hours rather than adding to them; what they do not cover is paid at the employee's own rate.
    std::vector<WageAllocationInput> wage_allocations;
    std::optional<std::string> work_state;
};

// One employee's figured line in a run, with hours, pay, what was taken and the employer's costs
// side by side. Amounts are stored as figured, so a later change to the employee's settings does
// not rewrite a past line.
struct PayrollItem {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> pay_run_id;
    std::int64_t employee_id = 0;
    // The members do not stand in the order of a payslip: double-time, vacation, sick, bonus and
    // commission come much further down. A sum of hours or pay made from the first few would be
    // short.
    double regular_hours = 0;
    double overtime_hours = 0;
    Money regular_pay{};
    Money overtime_pay{};
    Money gross_pay{};
    Money federal_tax{};
    Money state_tax{};
    Money social_security{};
    Money medicare{};
    Money other_deductions{};
    Money total_deductions{};
    // Follows the same rule as the run's totals: gross less deductions less shareholder health,
    // plus reimbursements. Leaving out the last two gives the right figure just for lines where
    // both are 0.
    Money net_pay{};
    // The four employer amounts are the employer's cost on top of gross pay. They are not taken
    // from the employee, so they have no place in total_deductions or net_pay.
    Money employer_social_security{};
    Money employer_medicare{};
    Money employer_futa{};
    Money employer_suta{};
    std::optional<std::string> employee_name;
    // The employee's contribution reduces the pay; the employer's match below it is a cost outside
    // the pay. Adding them together mixes a deduction with an expense.
    Money retirement_employee{};
    Money retirement_employer{};
    Money health_insurance{};
    Money dental_insurance{};
    Money vision_insurance{};
    Money hsa_contribution{};
    double double_time_hours = 0;
    Money double_time_pay{};
    double vacation_hours = 0;
    Money vacation_pay{};
    double sick_hours = 0;
    Money sick_pay{};
    std::optional<std::string> work_state;
    Money bonus_pay{};
    Money commission_pay{};
    Money employer_fringe_cost{};
    Money reimbursements{};  // paid back with the wages, outside gross pay
    // The state unemployment rate and wage base the line was figured with,
    // and whether they came from the user's table of the work state (else
    // the built-in default), kept with the line; a line stored before they
    // were kept reads a wage base of 0.
    double suta_rate = 0;
    // A base of 0 marks an older line whose rate was not kept, so a report must not present that
    // line's rate of 0 as the one it was figured with.
    Money suta_wage_base{};
    bool suta_from_table = false;
    // The regular hours the wage allocations cover, and those paid at the
    // employee's own rate; worked out from the allocations, not stored.
    double allocated_hours = 0;
    // Together with allocated_hours this splits the regular hours: of 40 hours with 30 allocated,
    // the other 10 are paid at the employee's own rate.
    double own_rate_hours = 0;
    // An S-corporation owner's health cover inside gross pay: income-tax
    // wages, but no cash and no FICA wage.
    Money shareholder_health{};
    // What the pay could not cover of the deductions asked for: the line's
    // own amounts are what was taken (taxes first, then the plans in a
    // fixed order), so they are what the liabilities account holds.
    Money deductions_not_taken{};
    // Empty when the line has not been stored. For the amount above: if 130 is asked of a pay that
    // can cover 100, the line shows 100 taken and 30 not taken.
    std::optional<std::string> created_at;
};

// A run with its period, its state, its totals and its lines. The totals are members of their own
// and do not follow the items, so code that changes a line must bring them up to date.
struct PayRun {
    std::optional<std::int64_t> id;
    std::string pay_run_number;
    std::string pay_period_start;
    std::string pay_period_end;
    // Separate from the period's end because wages are often paid later; a period ending in
    // December and paid in January belongs to the new tax year by its pay date.
    std::string pay_date;
    PayRunStatus status = PayRunStatus::draft;
    Money total_gross_pay{};
    Money total_deductions{};
    // Worked through: a gross of 5,000 with 500 of shareholder cover inside it, 1,200 of
    // deductions and 100 of reimbursements gives 5,000 - 1,200 - 500 + 100 = 3,400. Gross less
    // deductions alone would overstate it by 400.
    Money total_net_pay{};
    Money total_employer_taxes{};
    // The journal entry and the approval and processing stamps are optional because a run starts
    // as a draft, before any of them exists. Test for a value before use.
    std::optional<std::int64_t> journal_entry_id;
    std::optional<std::string> approved_at;
    std::optional<std::string> approved_by;
    std::optional<std::string> processed_at;
    std::vector<PayrollItem> items;
    // The pay schedule the run pays (none: every active employee, as an
    // older run did), and the names of the employees left out of it.
    std::optional<PayFrequency> pay_frequency;
    // Several names in one text meant for people; it carries no employee ids and is not a key to
    // look anyone up by.
    std::optional<std::string> left_out_employees;
    // The shareholder health cover inside the gross total: no cash, so
    // gross less deductions less cover (plus reimbursements) is net.
    Money total_shareholder_cover{};
    // The state unemployment rates the lines used, for the review: "CA
    // 3.4% on 9000.00 (state table)" or "TX 2.7% on 7000.00 (built-in
    // default)", one per state and rate, "; " between.
    std::string suta_rates_used;
    // Both time stamps are optional, since a run put together in memory has none.
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

// The run as a list shows it: a count of employees in place of the lines, so listing many runs
// does not need their items. Deductions and employer taxes are absent too.
struct PayRunListItem {
    std::int64_t id = 0;
    std::string pay_run_number;
    std::string pay_period_start;
    std::string pay_period_end;
    std::string pay_date;
    PayRunStatus status = PayRunStatus::draft;
    Money total_gross_pay{};
    Money total_net_pay{};
    std::int32_t employee_count = 0;
    std::optional<PayFrequency> pay_frequency;
};

// The status is text rather than PayRunStatus, so a value unknown to the enum can reach the query;
// the date bounds are independent, and either may be given alone.
struct PayRunFilter {
    std::optional<std::string> status;
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

// A record of a payment made, not an order to pay. Its date and its period are separate: a payment
// in April can settle January to March.
struct TaxPayment {
    std::optional<std::int64_t> id;
    // Free text in the type, so payments group correctly just when the same spelling is used for
    // the same tax, in the filter below as well.
    std::string tax_type;
    std::string payment_date;
    Money amount{};
    std::string period_start;
    std::string period_end;
    std::optional<std::string> reference_number;
    std::optional<std::string> notes;
    std::optional<std::string> created_at;
};

struct TaxPaymentFilter {
    std::optional<std::string> tax_type;
    std::optional<std::int32_t> year;
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

// Figures for one quarter or a whole year, as the same type serves both. Employer and employee
// shares sit in similar names: social_security is the employer's, employee_social_security the
// amount withheld, so a swap still compiles.
struct TaxLiabilityPeriod {
    std::string period;
    std::string period_start;
    std::string period_end;
    Money total_gross_wages{};
    Money social_security{};  // employer's share
    Money medicare{};         // employer's share
    Money futa{};
    Money suta{};
    Money total_employer_taxes{};
    Money employee_federal_tax{};
    Money employee_state_tax{};
    Money employee_social_security{};
    Money employee_medicare{};
    Money total_federal_liability{};
    Money total_state_liability{};
    // Not a total of everything above it. To get what is owed including state unemployment, suta
    // has to be added; the wider total_payroll_liabilities further down also takes in local taxes
    // and plans.
    Money total_liability{};  // leaves SUTA out
    std::int32_t pay_run_count = 0;
    // The forms' own figures: employees paid in the period, and the wages
    // of each kind (income-tax wages, social security wages up to each
    // employee's base, Medicare wages, and each employee's payments of the
    // year above the 7,000 FUTA base that fall in the period).
    std::int32_t employee_count = 0;
    Money income_tax_wages{};
    // Lower than the Medicare wages once an employee passes the year's social security base, since
    // the excess is left out here but not there. The two cannot share one wage figure.
    Money social_security_wages{};
    Money medicare_wages{};
    Money futa_excess_wages{};
    // The rest of what the payroll-liabilities account holds for the
    // period: local taxes withheld and employer-paid, what employees had
    // held back for plans (retirement, premiums, HSA and other), and what
    // the employer owes plans (fringes and retirement match).
    Money employee_local_tax{};
    // Withheld local tax and the employer's own local tax are kept apart: the first comes out of
    // the pay, the second is an added cost, though both are owed.
    Money employer_local_tax{};
    Money employee_plan_deductions{};
    Money employer_plan_contributions{};
    Money total_payroll_liabilities{};
    // Form 940: payments exempt from FUTA (section-125 premiums, HSA and
    // shareholder cover; line 4), the FUTA wages (line 3 less lines 4 and
    // 5; line 7) and their tax (line 8). `futa_excess_wages` is line 5.
    Money futa_exempt_payments{};
    // For an employee paid 9,000 in the year with nothing exempt, the excess over the 7,000 base
    // is 2,000, and 9,000 - 0 - 2,000 leaves 7,000 taxable.
    Money futa_taxable_wages{};
    Money futa_tax_before_adjustments{};
    // Form 941: lines 5a and 5c (the wages times 12.4 % and 2.9 %, to the
    // cent), 6 (3 + 5a + 5c), 7 (the fractions of cents: what was withheld
    // and owed less line 6), 10 and 12 (what was withheld and owed), and
    // line 16's liability of the period's first, second and third month.
    Money social_security_tax{};
    // Figured from the wage totals with both shares together: 10,000 of wages give 1,240.00 here
    // and 290.00 for Medicare in the next member.
    Money medicare_tax{};
    Money total_taxes_before_adjustments{};
    // May be negative. On wages of 33.33 each 6.2% share rounds to 2.07, so 4.14 is withheld and
    // owed, while 12.4% of the total rounds to 4.13; that leaves 0.01 for this line.
    Money fractions_of_cents{};
    Money total_taxes_after_adjustments{};
    Money total_taxes_after_credits{};
    Money month1_liability{};
    Money month2_liability{};
    Money month3_liability{};
};

struct TaxLiabilitySummary {
    std::int32_t year = 0;
    // Each element carries its own period texts, so a reader can identify a quarter without
    // relying on its position in the list.
    std::vector<TaxLiabilityPeriod> quarters;
    // Not everywhere a plain sum of the quarters. Three employees paid in all four quarters are an
    // employee_count of 3 for the year, while adding the quarters would give 12.
    TaxLiabilityPeriod ytd_totals;
};

// One entry of W-2 box 12: its code and amount.
struct W2Box12 {
    std::string code;
    // Belongs to the code beside it and means nothing without it, as retirement deferrals and HSA
    // contributions share this one shape.
    Money amount{};
};

// One employee's W-2 for one year. The name, address and tax figures are copied into the line, so
// the form can be written without reading the employee again.
struct W2Line {
    std::int64_t employee_id = 0;
    std::int32_t tax_year = 0;
    // Optional: the employee record itself keeps just the last four digits, so a full number
    // cannot be assumed here.
    std::optional<std::string> employee_ssn;
    std::string employee_first_name;
    std::string employee_last_name;
    std::optional<std::string> employee_address;
    std::optional<std::string> employee_city;
    std::optional<std::string> employee_state;
    std::optional<std::string> employee_zip;
    // Boxes 1, 3 and 5 are three different wage bases and often differ. Shareholder health cover,
    // for instance, is income-tax wages but no FICA wage, so it belongs in box 1 and not in boxes
    // 3 and 5.
    Money box1_wages{};
    Money box2_federal_tax{};
    Money box3_ss_wages{};
    Money box4_ss_tax{};
    Money box5_medicare_wages{};
    Money box6_medicare_tax{};
    // State wages and tax go with the single state_code below; one line has room for one state.
    Money box16_state_wages{};
    Money box17_state_tax{};
    std::optional<std::string> state_code;
    // Local wages and the local income tax withheld, and the localities'
    // names ("City, School District"); none when no local tax was withheld.
    Money box18_local_wages{};
    // The withheld amount for the localities named in box 20. Several localities share this one
    // figure and one text, so it cannot be divided among them from the line alone.
    Money box19_local_tax{};
    std::optional<std::string> box20_locality;
    // Elective deferrals to the retirement plan (D for a 401(k), E for a
    // 403(b), F for a SEP, S for a SIMPLE IRA) and HSA contributions made
    // through payroll (W); only those above 0.
    std::vector<W2Box12> box12;
};

// The employer's identity is optional because company settings may lack it; the year and the
// employees can still be reported. The totals are separate values and must be kept equal to the
// sums of the lines.
struct W2Report {
    std::int32_t tax_year = 0;
    std::optional<std::string> employer_ein;
    std::optional<std::string> employer_name;
    std::optional<std::string> employer_address;
    std::vector<W2Line> employees;
    Money total_wages{};
    Money total_federal_tax{};
    Money total_ss_tax{};
    Money total_medicare_tax{};
    Money total_state_tax{};
};

// One stored allocation in the report; the "_to_plan" flags are true when
// that fringe goes to a plan.
struct PrevailingWageProjectLine {
    // Stays empty for an allocation without a project, while project_name is a plain string and so
    // holds some text even then.
    std::optional<std::int64_t> project_id;
    std::string project_name;
    std::optional<std::string> work_state;
    double hours = 0;
    double base_rate = 0;
    double base_pay = 0;
    double health_welfare_rate = 0;
    // The opposite sense of the input's "_as_cash" flags: a fringe entered with
    // health_welfare_as_cash false appears here as true. Copying the flag across without negating
    // it would report plan money as cash.
    bool health_welfare_to_plan = false;
    double pension_rate = 0;
    bool pension_to_plan = false;
    double training_rate = 0;
    bool training_to_plan = false;
    double other_fringe_rate = 0;
    bool other_fringe_to_plan = false;
    double total_package_rate = 0;
    double total_amount = 0;
};

// The report's sums; in an employee and the totals the "_to_plan" names
// hold amounts.
struct PrevailingWageTotals {
    // Doubles throughout, not Money, so sums can carry fractions of a cent; compare them with a
    // tolerance or round them before matching them with paid amounts.
    double total_hours = 0;
    double total_base_pay = 0;
    double health_welfare_to_plan = 0;
    double health_welfare_as_cash = 0;
    double pension_to_plan = 0;
    double pension_as_cash = 0;
    double training_to_plan = 0;
    double training_as_cash = 0;
    double other_fringe_to_plan = 0;
    double other_fringe_as_cash = 0;
    double total_fringe_to_plan = 0;
    double total_fringe_as_cash = 0;
    double total_package = 0;
};

// Repeats the members of PrevailingWageTotals by name so that both can share one field list.
// Renaming or removing one in just one of the two structs stops the shared template from
// compiling.
struct PrevailingWageEmployee {
    std::int64_t employee_id = 0;
    std::string employee_name;
    double total_hours = 0;
    double total_base_pay = 0;
    double health_welfare_to_plan = 0;
    double health_welfare_as_cash = 0;
    // An amount, although the project line has a flag of the same name. Plan and cash amounts are
    // kept side by side because one employee may have allocations of both kinds.
    double pension_to_plan = 0;
    double pension_as_cash = 0;
    double training_to_plan = 0;
    double training_as_cash = 0;
    double other_fringe_to_plan = 0;
    double other_fringe_as_cash = 0;
    double total_fringe_to_plan = 0;
    double total_fringe_as_cash = 0;
    double total_package = 0;
    // The allocations behind the sums above, so a reader can trace an employee's total back to
    // single projects.
    std::vector<PrevailingWageProjectLine> projects;
};

struct PrevailingWageReport {
    std::string start_date;
    std::string end_date;
    std::vector<PrevailingWageEmployee> employees;
    // A single record across all employees, without names or ids; it is not one more entry of the
    // employees list.
    PrevailingWageTotals totals;
};

}  // namespace corvanta

namespace corvanta::json {

// Connects Employee to the generic record code. A member added to the struct but not listed here
// still compiles and is silently left out of what that code reads and writes.
template <>
struct RecordTraits<Employee> {
    static constexpr std::string_view name = "Employee";
    static const auto& fields() {
        using T = Employee;
        static const auto f = make_fields(
            field("id", &T::id), field("employee_number", &T::employee_number), field("first_name", &T::first_name),
            field("last_name", &T::last_name), field("email", &T::email), field("phone", &T::phone),
            field("address_line1", &T::address_line1), field("address_line2", &T::address_line2),
            field("city", &T::city), field("state", &T::state), field("postal_code", &T::postal_code),
            field("country", &T::country), field("hire_date", &T::hire_date),
            field("termination_date", &T::termination_date),
            field("employment_type", &T::employment_type, EmploymentType::full_time),
            field("department", &T::department), field("job_title", &T::job_title),
            field("pay_type", &T::pay_type, PayType::salary), field("pay_rate", &T::pay_rate),
            field("pay_frequency", &T::pay_frequency, PayFrequency::biweekly),
            field("filing_status", &T::filing_status, FilingStatus::single),
            field("multiple_jobs", &T::multiple_jobs, false), field("dependent_credit", &T::dependent_credit, 0.0),
            field("other_income", &T::other_income, 0.0), field("deductions", &T::deductions, 0.0),
            field("extra_withholding", &T::extra_withholding, 0.0), field("tax_filing_status", &T::tax_filing_status),
            field("federal_allowances", &T::federal_allowances, 0), field("state_allowances", &T::state_allowances, 0),
            field("additional_withholding", &T::additional_withholding, 0.0),
            field("state_filing_status", &T::state_filing_status),
            field("state_extra_withholding", &T::state_extra_withholding, 0.0), field("bank_name", &T::bank_name),
            field("bank_routing_number", &T::bank_routing_number),
            field("bank_account_number", &T::bank_account_number), field("bank_account_type", &T::bank_account_type),
            field("ssn_last_four", &T::ssn_last_four), field("is_shareholder_owner", &T::is_shareholder_owner, false),
            field("shareholder_health_insurance", &T::shareholder_health_insurance, 0.0),
            field("retirement_plan_type", &T::retirement_plan_type, "none"),
            field("retirement_contribution_type", &T::retirement_contribution_type, "percent"),
            field("retirement_contribution_value", &T::retirement_contribution_value, 0.0),
            field("employer_match_percent", &T::employer_match_percent, 0.0),
            field("employer_match_limit", &T::employer_match_limit, 0.0),
            field("health_insurance_premium", &T::health_insurance_premium, 0.0),
            field("health_insurance_pretax", &T::health_insurance_pretax, true),
            field("dental_insurance_premium", &T::dental_insurance_premium, 0.0),
            field("vision_insurance_premium", &T::vision_insurance_premium, 0.0),
            field("hsa_contribution", &T::hsa_contribution, 0.0),
            field("overtime_multiplier", &T::overtime_multiplier, 1.5),
            field("double_time_multiplier", &T::double_time_multiplier, 2.0),
            field("overtime_rule", &T::overtime_rule, "weekly_40"),
            field("pto_accrual_rate", &T::pto_accrual_rate, 0.0),
            field("pto_accrual_period", &T::pto_accrual_period, "per_pay_period"),
            field("pto_balance", &T::pto_balance, 0.0), field("pto_max_accrual", &T::pto_max_accrual, 0.0),
            field("sick_balance", &T::sick_balance, 0.0), field("work_state", &T::work_state),
            field("is_international", &T::is_international, false), field("work_country", &T::work_country, "US"),
            field("is_active", &T::is_active, true), field("created_at", &T::created_at),
            field("updated_at", &T::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<EmployeeFilter> {
    static constexpr std::string_view name = "EmployeeFilter";
    static const auto& fields() {
        using T = EmployeeFilter;
        // All five members are optional and listed without defaults; the choice of a page and its
        // size when none is given is left to the code that runs the search.
        static const auto f =
            make_fields(field("search", &T::search), field("department", &T::department),
                        field("is_active", &T::is_active), field("page", &T::page), field("per_page", &T::per_page));
        return f;
    }
};

template <>
struct RecordTraits<EmployeeSummary> {
    static constexpr std::string_view name = "EmployeeSummary";
    static const auto& fields() {
        using T = EmployeeSummary;
        // full_name is marked joined because Employee has no such member, just the two parts. Of
        // the others pay_frequency alone has a default, biweekly, the same as in the full
        // employee.
        static const auto f = make_fields(
            field("id", &T::id), field("employee_number", &T::employee_number),
            field("full_name", &T::full_name).joined(), field("email", &T::email), field("department", &T::department),
            field("job_title", &T::job_title), field("pay_type", &T::pay_type), field("pay_rate", &T::pay_rate),
            field("is_active", &T::is_active), field("pay_frequency", &T::pay_frequency, PayFrequency::biweekly));
        return f;
    }
};

template <>
struct RecordTraits<WageAllocationInput> {
    static constexpr std::string_view name = "WageAllocationInput";
    static const auto& fields() {
        using T = WageAllocationInput;
        // hours and base_rate are listed without defaults, the fringes with 0 and false. An
        // allocation that mentions no fringe thus means no fringe rates, rather than an incomplete
        // entry.
        static const auto f = make_fields(
            field("project_id", &T::project_id), field("description", &T::description),
            field("work_state", &T::work_state), field("hours", &T::hours), field("base_rate", &T::base_rate),
            field("health_welfare_rate", &T::health_welfare_rate, 0.0),
            field("health_welfare_as_cash", &T::health_welfare_as_cash, false),
            field("pension_rate", &T::pension_rate, 0.0), field("pension_as_cash", &T::pension_as_cash, false),
            field("training_rate", &T::training_rate, 0.0), field("training_as_cash", &T::training_as_cash, false),
            field("other_fringe_rate", &T::other_fringe_rate, 0.0),
            field("other_fringe_as_cash", &T::other_fringe_as_cash, false));
        return f;
    }
};

template <>
struct RecordTraits<PayrollInput> {
    static constexpr std::string_view name = "PayrollInput";
    static const auto& fields() {
        using T = PayrollInput;
        // An absent wage_allocations counts as an empty list, so callers without project work can
        // leave it out. ytd_gross_wages stays listed so that input which still sends it keeps its
        // place, though the value is not used.
        static const auto f =
            make_fields(field("regular_hours", &T::regular_hours), field("overtime_hours", &T::overtime_hours),
                        field("double_time_hours", &T::double_time_hours, 0.0), field("bonus", &T::bonus),
                        field("commission", &T::commission), field("reimbursements", &T::reimbursements),
                        field("ytd_gross_wages", &T::ytd_gross_wages), field("vacation_hours", &T::vacation_hours, 0.0),
                        field("sick_hours", &T::sick_hours, 0.0),
                        field("wage_allocations", &T::wage_allocations, std::vector<WageAllocationInput>{}),
                        field("work_state", &T::work_state));
        return f;
    }
};

// The amounts that later migrations added read NULL as 0 (a default here
// makes the row reader coalesce them).
template <>
struct RecordTraits<PayrollItem> {
    static constexpr std::string_view name = "PayrollItem";
    static const auto& fields() {
        using T = PayrollItem;
        // The early amounts such as gross_pay and net_pay have no default, so a NULL there is not
        // turned into 0 as it is for the later columns. employee_name and the two hour splits are
        // joined and therefore not written back. A new column added by a migration needs a default
        // here, or older rows would hand the reader a NULL.
        static const auto f = make_fields(
            field("id", &T::id), field("pay_run_id", &T::pay_run_id), field("employee_id", &T::employee_id),
            field("regular_hours", &T::regular_hours), field("overtime_hours", &T::overtime_hours),
            field("regular_pay", &T::regular_pay), field("overtime_pay", &T::overtime_pay),
            field("gross_pay", &T::gross_pay), field("federal_tax", &T::federal_tax), field("state_tax", &T::state_tax),
            field("social_security", &T::social_security), field("medicare", &T::medicare),
            field("other_deductions", &T::other_deductions), field("total_deductions", &T::total_deductions),
            field("net_pay", &T::net_pay), field("employer_social_security", &T::employer_social_security),
            field("employer_medicare", &T::employer_medicare), field("employer_futa", &T::employer_futa),
            field("employer_suta", &T::employer_suta), field("employee_name", &T::employee_name).joined(),
            field("retirement_employee", &T::retirement_employee, Money{}),
            field("retirement_employer", &T::retirement_employer, Money{}),
            field("health_insurance", &T::health_insurance, Money{}),
            field("dental_insurance", &T::dental_insurance, Money{}),
            field("vision_insurance", &T::vision_insurance, Money{}),
            field("hsa_contribution", &T::hsa_contribution, Money{}),
            field("double_time_hours", &T::double_time_hours, 0.0),
            field("double_time_pay", &T::double_time_pay, Money{}), field("vacation_hours", &T::vacation_hours, 0.0),
            field("vacation_pay", &T::vacation_pay, Money{}), field("sick_hours", &T::sick_hours, 0.0),
            field("sick_pay", &T::sick_pay, Money{}), field("work_state", &T::work_state),
            field("bonus_pay", &T::bonus_pay, Money{}), field("commission_pay", &T::commission_pay, Money{}),
            field("employer_fringe_cost", &T::employer_fringe_cost, Money{}),
            field("reimbursements", &T::reimbursements, Money{}), field("suta_rate", &T::suta_rate, 0.0),
            field("suta_wage_base", &T::suta_wage_base, Money{}), field("suta_from_table", &T::suta_from_table, false),
            field("allocated_hours", &T::allocated_hours).joined(),
            field("own_rate_hours", &T::own_rate_hours).joined(),
            field("shareholder_health", &T::shareholder_health, Money{}),
            field("deductions_not_taken", &T::deductions_not_taken, Money{}), field("created_at", &T::created_at));
        return f;
    }
};

template <>
struct RecordTraits<PayRun> {
    static constexpr std::string_view name = "PayRun";
    static const auto& fields() {
        using T = PayRun;
        // The totals read as zero money when absent, but status has no default: a run of unknown
        // state must not pass for a draft. The joined cover and the rates text marked not stored
        // are no columns of the run, so saving a run does not keep them.
        static const auto f = make_fields(
            field("id", &T::id), field("pay_run_number", &T::pay_run_number),
            field("pay_period_start", &T::pay_period_start), field("pay_period_end", &T::pay_period_end),
            field("pay_date", &T::pay_date), field("status", &T::status),
            field("total_gross_pay", &T::total_gross_pay, Money{}),
            field("total_deductions", &T::total_deductions, Money{}),
            field("total_net_pay", &T::total_net_pay, Money{}),
            field("total_employer_taxes", &T::total_employer_taxes, Money{}),
            field("journal_entry_id", &T::journal_entry_id), field("approved_at", &T::approved_at),
            field("approved_by", &T::approved_by), field("processed_at", &T::processed_at), field("items", &T::items),
            field("pay_frequency", &T::pay_frequency), field("left_out_employees", &T::left_out_employees),
            field("total_shareholder_cover", &T::total_shareholder_cover).joined(),
            field("suta_rates_used", &T::suta_rates_used).not_stored(), field("created_at", &T::created_at),
            field("updated_at", &T::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<PayRunListItem> {
    static constexpr std::string_view name = "PayRunListItem";
    static const auto& fields() {
        using T = PayRunListItem;
        // employee_count is joined since it comes from the run's lines and not from a column of
        // the run. status is listed without a default, as in PayRun.
        static const auto f = make_fields(
            field("id", &T::id), field("pay_run_number", &T::pay_run_number),
            field("pay_period_start", &T::pay_period_start), field("pay_period_end", &T::pay_period_end),
            field("pay_date", &T::pay_date), field("status", &T::status),
            field("total_gross_pay", &T::total_gross_pay, Money{}), field("total_net_pay", &T::total_net_pay, Money{}),
            field("employee_count", &T::employee_count).joined(), field("pay_frequency", &T::pay_frequency));
        return f;
    }
};

template <>
struct RecordTraits<PayRunFilter> {
    static constexpr std::string_view name = "PayRunFilter";
    static const auto& fields() {
        using T = PayRunFilter;
        // The names date_from and date_to do not exist on a run; the query has to map them to the
        // date it filters by.
        static const auto f =
            make_fields(field("status", &T::status), field("date_from", &T::date_from), field("date_to", &T::date_to),
                        field("page", &T::page), field("per_page", &T::per_page));
        return f;
    }
};

template <>
struct RecordTraits<TaxPayment> {
    static constexpr std::string_view name = "TaxPayment";
    static const auto& fields() {
        using T = TaxPayment;
        // amount has no default, so a missing one is not quietly taken as a payment of zero.
        static const auto f =
            make_fields(field("id", &T::id), field("tax_type", &T::tax_type), field("payment_date", &T::payment_date),
                        field("amount", &T::amount), field("period_start", &T::period_start),
                        field("period_end", &T::period_end), field("reference_number", &T::reference_number),
                        field("notes", &T::notes), field("created_at", &T::created_at));
        return f;
    }
};

template <>
struct RecordTraits<TaxPaymentFilter> {
    static constexpr std::string_view name = "TaxPaymentFilter";
    static const auto& fields() {
        using T = TaxPaymentFilter;
        // The year is a number while the payment's dates are text, so the query has to bridge the
        // two.
        static const auto f = make_fields(field("tax_type", &T::tax_type), field("year", &T::year),
                                          field("page", &T::page), field("per_page", &T::per_page));
        return f;
    }
};

template <>
struct RecordTraits<TaxLiabilityPeriod> {
    static constexpr std::string_view name = "TaxLiabilityPeriod";
    static const auto& fields() {
        using T = TaxLiabilityPeriod;
        // The order is that of the struct, with later groups appended after the earlier ones.
        // Every member is listed without a default, as a liability report is a result and not
        // input.
        static const auto f = make_fields(
            field("period", &T::period), field("period_start", &T::period_start), field("period_end", &T::period_end),
            field("total_gross_wages", &T::total_gross_wages), field("social_security", &T::social_security),
            field("medicare", &T::medicare), field("futa", &T::futa), field("suta", &T::suta),
            field("total_employer_taxes", &T::total_employer_taxes),
            field("employee_federal_tax", &T::employee_federal_tax),
            field("employee_state_tax", &T::employee_state_tax),
            field("employee_social_security", &T::employee_social_security),
            field("employee_medicare", &T::employee_medicare),
            field("total_federal_liability", &T::total_federal_liability),
            field("total_state_liability", &T::total_state_liability), field("total_liability", &T::total_liability),
            field("pay_run_count", &T::pay_run_count), field("employee_count", &T::employee_count),
            field("income_tax_wages", &T::income_tax_wages), field("social_security_wages", &T::social_security_wages),
            field("medicare_wages", &T::medicare_wages), field("futa_excess_wages", &T::futa_excess_wages),
            field("employee_local_tax", &T::employee_local_tax), field("employer_local_tax", &T::employer_local_tax),
            field("employee_plan_deductions", &T::employee_plan_deductions),
            field("employer_plan_contributions", &T::employer_plan_contributions),
            field("total_payroll_liabilities", &T::total_payroll_liabilities),
            field("futa_exempt_payments", &T::futa_exempt_payments),
            field("futa_taxable_wages", &T::futa_taxable_wages),
            field("futa_tax_before_adjustments", &T::futa_tax_before_adjustments),
            field("social_security_tax", &T::social_security_tax), field("medicare_tax", &T::medicare_tax),
            field("total_taxes_before_adjustments", &T::total_taxes_before_adjustments),
            field("fractions_of_cents", &T::fractions_of_cents),
            field("total_taxes_after_adjustments", &T::total_taxes_after_adjustments),
            field("total_taxes_after_credits", &T::total_taxes_after_credits),
            field("month1_liability", &T::month1_liability), field("month2_liability", &T::month2_liability),
            field("month3_liability", &T::month3_liability));
        return f;
    }
};

template <>
struct RecordTraits<TaxLiabilitySummary> {
    static constexpr std::string_view name = "TaxLiabilitySummary";
    static const auto& fields() {
        using T = TaxLiabilitySummary;
        // ytd_totals is a whole nested record, so it is marked not stored and is not taken for a
        // column. It uses the same traits as each quarter, and a field added to the period appears
        // in both.
        static const auto f = make_fields(field("year", &T::year), field("quarters", &T::quarters),
                                          field("ytd_totals", &T::ytd_totals).not_stored());
        return f;
    }
};

template <>
struct RecordTraits<W2Box12> {
    static constexpr std::string_view name = "W2Box12";
    static const auto& fields() {
        using T = W2Box12;
        // W2Line holds a list of these, so this specialisation has to come before code that walks
        // that list.
        static const auto f = make_fields(field("code", &T::code), field("amount", &T::amount));
        return f;
    }
};

template <>
struct RecordTraits<W2Line> {
    static constexpr std::string_view name = "W2Line";
    static const auto& fields() {
        using T = W2Line;
        // box12 is marked not stored because it is a list of records, not a single value. The box
        // names are part of the output, so they keep the form's numbers even where boxes stand out
        // of numeric order.
        static const auto f = make_fields(
            field("employee_id", &T::employee_id), field("tax_year", &T::tax_year),
            field("employee_ssn", &T::employee_ssn), field("employee_first_name", &T::employee_first_name),
            field("employee_last_name", &T::employee_last_name), field("employee_address", &T::employee_address),
            field("employee_city", &T::employee_city), field("employee_state", &T::employee_state),
            field("employee_zip", &T::employee_zip), field("box1_wages", &T::box1_wages),
            field("box2_federal_tax", &T::box2_federal_tax), field("box3_ss_wages", &T::box3_ss_wages),
            field("box4_ss_tax", &T::box4_ss_tax), field("box5_medicare_wages", &T::box5_medicare_wages),
            field("box6_medicare_tax", &T::box6_medicare_tax), field("box16_state_wages", &T::box16_state_wages),
            field("box17_state_tax", &T::box17_state_tax), field("state_code", &T::state_code),
            field("box18_local_wages", &T::box18_local_wages), field("box19_local_tax", &T::box19_local_tax),
            field("box20_locality", &T::box20_locality), field("box12", &T::box12).not_stored());
        return f;
    }
};

template <>
struct RecordTraits<W2Report> {
    static constexpr std::string_view name = "W2Report";
    static const auto& fields() {
        using T = W2Report;
        // The lines are nested under employees; the totals after them are written as given and not
        // checked against the lines.
        static const auto f = make_fields(
            field("tax_year", &T::tax_year), field("employer_ein", &T::employer_ein),
            field("employer_name", &T::employer_name), field("employer_address", &T::employer_address),
            field("employees", &T::employees), field("total_wages", &T::total_wages),
            field("total_federal_tax", &T::total_federal_tax), field("total_ss_tax", &T::total_ss_tax),
            field("total_medicare_tax", &T::total_medicare_tax), field("total_state_tax", &T::total_state_tax));
        return f;
    }
};

template <>
struct RecordTraits<PrevailingWageProjectLine> {
    static constexpr std::string_view name = "PrevailingWageProjectLine";
    static const auto& fields() {
        using T = PrevailingWageProjectLine;
        // The names ending in "_to_plan" are written as true or false here and as amounts on the
        // employee, so a reader must go by the level it is at.
        static const auto f = make_fields(
            field("project_id", &T::project_id), field("project_name", &T::project_name),
            field("work_state", &T::work_state), field("hours", &T::hours), field("base_rate", &T::base_rate),
            field("base_pay", &T::base_pay), field("health_welfare_rate", &T::health_welfare_rate),
            field("health_welfare_to_plan", &T::health_welfare_to_plan), field("pension_rate", &T::pension_rate),
            field("pension_to_plan", &T::pension_to_plan), field("training_rate", &T::training_rate),
            field("training_to_plan", &T::training_to_plan), field("other_fringe_rate", &T::other_fringe_rate),
            field("other_fringe_to_plan", &T::other_fringe_to_plan),
            field("total_package_rate", &T::total_package_rate), field("total_amount", &T::total_amount));
        return f;
    }
};

// The thirteen figures an employee of the report and its totals share.
template <typename T>
auto prevailing_wage_figures() {
    // T has to have all thirteen members under these names, or the template does not compile. The
    // list is returned by value; each caller keeps its own copy in a static.
    return make_fields(
        field("total_hours", &T::total_hours), field("total_base_pay", &T::total_base_pay),
        field("health_welfare_to_plan", &T::health_welfare_to_plan),
        field("health_welfare_as_cash", &T::health_welfare_as_cash), field("pension_to_plan", &T::pension_to_plan),
        field("pension_as_cash", &T::pension_as_cash), field("training_to_plan", &T::training_to_plan),
        field("training_as_cash", &T::training_as_cash), field("other_fringe_to_plan", &T::other_fringe_to_plan),
        field("other_fringe_as_cash", &T::other_fringe_as_cash),
        field("total_fringe_to_plan", &T::total_fringe_to_plan),
        field("total_fringe_as_cash", &T::total_fringe_as_cash), field("total_package", &T::total_package));
}

template <>
struct RecordTraits<PrevailingWageTotals> {
    static constexpr std::string_view name = "PrevailingWageTotals";
    static const auto& fields() {
        // The totals consist of the shared figures and nothing else, so the helper's list is used
        // unchanged.
        static const auto f = prevailing_wage_figures<PrevailingWageTotals>();
        return f;
    }
};

template <>
struct RecordTraits<PrevailingWageEmployee> {
    static constexpr std::string_view name = "PrevailingWageEmployee";
    static const auto& fields() {
        using T = PrevailingWageEmployee;
        // Joins three lists into one flat record: 2 identifying fields, the 13 shared figures,
        // then projects, 16 in all. The figures thus appear directly on the employee, not in a
        // nested object.
        static const auto f =
            concat_fields(make_fields(field("employee_id", &T::employee_id), field("employee_name", &T::employee_name)),
                          prevailing_wage_figures<T>(), make_fields(field("projects", &T::projects)));
        return f;
    }
};

template <>
struct RecordTraits<PrevailingWageReport> {
    static constexpr std::string_view name = "PrevailingWageReport";
    static const auto& fields() {
        using T = PrevailingWageReport;
        // totals is a single nested record and is marked not stored, like the year totals of the
        // tax summary; employees is a list and carries no such mark.
        static const auto f = make_fields(field("start_date", &T::start_date), field("end_date", &T::end_date),
                                          field("employees", &T::employees), field("totals", &T::totals).not_stored());
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using PayrollRecords =
    json::RecordList<Employee, EmployeeFilter, EmployeeSummary, WageAllocationInput, PayrollInput, PayrollItem, PayRun,
                     PayRunListItem, PayRunFilter, TaxPayment, TaxPaymentFilter, TaxLiabilityPeriod,
                     TaxLiabilitySummary, W2Box12, W2Line, W2Report, PrevailingWageProjectLine, PrevailingWageTotals,
                     PrevailingWageEmployee, PrevailingWageReport>;
}  // namespace corvanta
