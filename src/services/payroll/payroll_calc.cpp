// The pay calculation of one line: gross pay, pre-tax deductions, federal,
// state, social security and Medicare withholding, the employer's taxes
// and net pay; and the local taxes stored beside a line.
#include "services/payroll/payroll_calc.hpp"
#include "core/dates.hpp"
#include "core/money.hpp"
#include "services/company/settings_service.hpp"
#include "services/payroll/federal_figures.hpp"
#include "services/payroll/payroll_rows.hpp"
#include "services/payroll_tax/local_taxes.hpp"
#include "services/payroll_tax/state_tax_method.hpp"
#include "services/payroll_tax/state_tax_tables.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <utility>

namespace corvanta::payroll {

namespace {

// Works out one payroll line from an employee, the period's input and a PayContext.
// load_pay_context does the database reads; compute_pay then only calculates: gross pay first,
// then a loop that figures the taxes from the deductions taken so far and cuts the deductions to
// the cash left, until the two agree. Local taxes run beside it: figure_local_taxes makes the
// rows, employee_local_total sums the employee's part, compute_pay can take that sum through a
// LocalTaxShare, and store_local_taxes writes the rows, capped by what the pay covered. Amounts
// are rounded to the cent part by part, so that stored parts add up to their totals.
constexpr double kSocialSecurityRate = 0.062;
constexpr double kMedicareRate = 0.0145;
constexpr double kAdditionalMedicareRate = 0.009;
// One threshold for every filing status: compute_pay does not look at the status when it applies
// this.
constexpr double kAdditionalMedicareThreshold = 200000;
constexpr double kFutaRate = 0.006;
constexpr Money kFutaWageBase = Money::from_cents(700'000);

// Married filing separately withholds as single.
const FederalTable& federal_table(const FederalYear& figures, FilingStatus status) {
    const FederalWithholding& w = figures.withholding;
    // The last two cases leave the switch for the shared return, which also catches a value
    // outside the enum.
    switch (status) {
        case FilingStatus::married_filing_jointly:
            return w.married;
        case FilingStatus::head_of_household:
            return w.head_of_household;
        case FilingStatus::single:
        case FilingStatus::married_filing_separately:
            break;
    }
    return w.single;
}

// ---- state fallback rates ------------------------------------------------------------
struct StateRate {
    std::string_view code;
    double rate;
};
// Rates are fractions, so 0.05 is 5 %. The states at 0 have to be listed: a code that is not found
// gets the default rate, not zero.
constexpr StateRate kFallbackRates[] = {
    {"AK", 0},      {"FL", 0},      {"NH", 0},      {"NV", 0},      {"SD", 0},      {"TN", 0},      {"TX", 0},
    {"WA", 0},      {"WY", 0},      {"ND", 0.0264}, {"IN", 0.0305}, {"PA", 0.0307}, {"KY", 0.035},  {"LA", 0.04},
    {"OH", 0.04},   {"MI", 0.0425}, {"AR", 0.044},  {"CO", 0.044},  {"AL", 0.045},  {"AZ", 0.045},  {"UT", 0.0465},
    {"NC", 0.0475}, {"OK", 0.0475}, {"MO", 0.048},  {"NM", 0.049},  {"IL", 0.0495}, {"MA", 0.05},   {"MD", 0.05},
    {"MS", 0.05},   {"KS", 0.052},  {"WI", 0.053},  {"GA", 0.055},  {"NJ", 0.055},  {"VA", 0.0575}, {"ID", 0.058},
    {"NE", 0.058},  {"WV", 0.058},  {"MT", 0.059},  {"RI", 0.0599}, {"IA", 0.06},   {"CT", 0.065},  {"MN", 0.065},
    {"NY", 0.065},  {"SC", 0.065},  {"DE", 0.066},  {"ME", 0.0715}, {"CA", 0.0725}, {"HI", 0.08},   {"OR", 0.08},
    {"DC", 0.0875}, {"VT", 0.0875},
};
constexpr double kFallbackDefaultRate = 0.05;

// Treats an absent and an empty string alike, as null. The pointer leads into the argument, so it
// is good only while that optional lives unchanged.
const std::string* non_empty(const std::optional<std::string>& s) { return s && !s->empty() ? &*s : nullptr; }

// Chooses between three ways: a flat rate per state when an allocation names a state, the flat
// rate of the work state when no matching table is loaded, and otherwise the residence state's
// table.
Money state_withholding(const Employee& e, const PayrollInput& in, Money taxable, int periods,
                        const std::string& work_state, const PayContext& ctx) {
    // A single allocation that names a state is enough for the split, even when it names the
    // line's own work state.
    bool several_states = std::any_of(in.wage_allocations.begin(), in.wage_allocations.end(),
                                      [](const WageAllocationInput& a) { return non_empty(a.work_state); });
    if (several_states) {
        std::map<std::string, Money> wages;
        Money allocated;
        for (const WageAllocationInput& a : in.wage_allocations) {
            const std::string* s = non_empty(a.work_state);
            // Rounded exactly as compute_pay rounds the same allocation into regular pay, so the
            // two agree to the cent. An allocation without a state counts for the line's work
            // state.
            const Money amount = Money::round(a.hours * cash_rate(a));
            wages[s ? *s : work_state] += amount;
            allocated += amount;
        }
        // Taxable pay that no allocation explains, such as a bonus or overtime, belongs to the
        // work state. With 1,000 taxable and 600 allocated, 400 is added there.
        const Money remainder = taxable - allocated;
        if (remainder.sign() > 0) wages[work_state] += remainder;
        Money tax;
        for (const auto& [state, amount] : wages)
            if (amount.sign() > 0) tax += fallback_state_withholding(amount, state);
        return tax;
    }
    // The table belongs to the residence state; work done elsewhere takes
    // the built-in rate of the work state.
    if (!ctx.state_table || ctx.state_table->state_code != work_state)
        return fallback_state_withholding(taxable, work_state);
    // The method gets the period's wages together with the number of periods; negative allowances
    // are passed as 0.
    return payroll_tax::state_tax_withholding(
        *ctx.state_table, ctx.brackets, {taxable.units(), periods, e.filing_status, std::max(e.state_allowances, 0)});
}

std::int32_t this_year() { return static_cast<int>(dates::local_today().year()); }

}  // namespace

// Each fringe counts either here or in plan_rate, never in both, so the two together give the base
// rate plus all fringes. Base 30, health 5 paid as cash and pension 3 paid to the plan give 35
// here and 3 there.
double cash_rate(const WageAllocationInput& a) {
    return a.base_rate + (a.health_welfare_as_cash ? a.health_welfare_rate : 0) +
           (a.pension_as_cash ? a.pension_rate : 0) + (a.training_as_cash ? a.training_rate : 0) +
           (a.other_fringe_as_cash ? a.other_fringe_rate : 0);
}
double plan_rate(const WageAllocationInput& a) {
    return (a.health_welfare_as_cash ? 0 : a.health_welfare_rate) + (a.pension_as_cash ? 0 : a.pension_rate) +
           (a.training_as_cash ? 0 : a.training_rate) + (a.other_fringe_as_cash ? 0 : a.other_fringe_rate);
}

Money social_security_wage_base(const FederalYear& figures) { return Money::round(figures.social_security_wage_base); }

std::string work_state_of(const Employee& e, const PayrollInput& in) {
    // An empty string falls through to the next source just as a missing one does.
    if (auto s = non_empty(in.work_state)) return *s;
    if (auto s = non_empty(e.work_state)) return *s;
    if (auto s = non_empty(e.state)) return *s;
    return "XX";
}

Result<SutaTerms> load_suta_terms(db::Database& db, std::string_view work_state, std::int32_t tax_year) {
    SutaTerms terms;
    terms.state_code = std::string(work_state);
    // Finding no table is no error: the terms keep the defaults of SutaTerms and from_table stays
    // false. Only a failed read is passed on.
    auto table = TRY(payroll_tax::find_active_state_suta_for_year(db, work_state, tax_year));
    if (table) {
        terms.rate = table->new_employer_rate;
        terms.wage_base = Money::round(table->wage_base);
        terms.from_table = true;
    }
    return terms;
}

int periods_per_year(PayFrequency f) {
    switch (f) {
        case PayFrequency::weekly:
            return 52;
        case PayFrequency::biweekly:
            return 26;
        case PayFrequency::semimonthly:
            return 24;
        case PayFrequency::monthly:
            return 12;
    }
    return 26;
}

std::int32_t tax_year_of_pay_date(std::string_view pay_date) {
    if (pay_date.size() >= 4) {
        std::string_view head = pay_date.substr(0, 4);
        // std::from_chars does not accept a leading plus sign, so it is dropped first.
        if (head.front() == '+') head.remove_prefix(1);
        std::int32_t year = 0;
        auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), year);
        // All of the head must be digits after the sign. "2025-03-14" gives 2025, while
        // "3/14/2025" stops at the slash and falls back to the current year.
        if (ec == std::errc{} && end == head.data() + head.size() && !head.empty()) return year;
    }
    return this_year();
}

Money federal_withholding(const Employee& e, Money taxable_wages, const FederalYear& figures) {
    const int periods = periods_per_year(e.pay_frequency);
    // The table is annual, so the period's wages are scaled up to a year and the yearly other
    // income is added once.
    const double annual = taxable_wages.units() * periods + e.other_income;
    const FederalTable& t = federal_table(figures, e.filing_status);
    // Two jobs: every amount of the table halved, the rates kept (a half is
    // exact in binary, so this is the halved table to the last bit).
    const double scale = e.multiple_jobs ? 0.5 : 1.0;
    const auto& rows = t.brackets;
    // Deductions larger than the income leave 0, not a negative amount that no row would match.
    const double adjusted = std::max(0.0, annual - t.standard_deduction * scale - e.deductions);
    double annual_tax = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // The last row is open upwards. An amount exactly on a boundary belongs to the lower row,
        // and an adjusted income of 0 is above no row that starts at 0, so its tax stays 0.
        bool within_upper = k + 1 == rows.size() || adjusted <= rows[k + 1].lower * scale;
        if (within_upper && adjusted > rows[k].lower * scale) {
            // Take rows at 0 (rate 0.10, tax 0) and 10,000 (rate 0.12, tax 1,000). An adjusted
            // 15,000 owes 5,000 * 0.12 + 1,000 = 1,600. With two jobs the second row starts at
            // 5,000 with tax 500, so the same income owes 10,000 * 0.12 + 500 = 1,700.
            annual_tax = (adjusted - rows[k].lower * scale) * rows[k].rate + rows[k].tax_at_lower * scale;
            break;
        }
    }
    // The credit is a yearly amount, so it comes off before the division and can at most bring the
    // tax to 0. A tax of 1,600 less a credit of 500 over 26 periods is 42.31.
    const double per_period = std::max(0.0, annual_tax - e.dependent_credit) / periods;
    // extra_withholding is an amount per period and is added even when the tax itself is 0.
    // compute_pay takes additional_withholding, a different field, on its own later.
    return Money::round(e.extra_withholding) + Money::round(per_period);
}

Money fallback_state_withholding(Money wages, std::string_view state_code) {
    std::string code(state_code);
    // std::toupper is undefined for negative values, which a plain char can hold, hence the cast
    // to unsigned char.
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    double rate = kFallbackDefaultRate;
    for (const StateRate& r : kFallbackRates)
        if (r.code == code) rate = r.rate;
    return Money::round(wages.units() * rate);
}

Result<PayContext> load_pay_context(db::Database& db, const Employee& e, const PayrollInput& in,
                                    std::int32_t tax_year) {
    PayContext ctx;
    // Points into the built-in list, which lives as long as the program, so the context may be
    // copied or kept.
    ctx.federal = TRY(federal_figures(tax_year));
    ctx.suta = TRY(load_suta_terms(db, work_state_of(e, in), tax_year));
    // Looked up by the residence state, whereas the unemployment terms above follow the work
    // state. state_withholding compares the two before it uses this table.
    ctx.state_table = TRY(payroll_tax::find_active_state_tax_table(db, e.state ? std::string_view(*e.state) : "XX"));
    if (ctx.state_table && ctx.state_table->id)
        ctx.brackets = TRY(payroll_tax::list_state_tax_brackets(db, *ctx.state_table->id));
    // A failed read is tolerated and leaves the entity type empty; compute_pay then adds no
    // shareholder cover.
    if (auto s = company::load_company_settings(db)) ctx.entity_type = s->entity_type;
    return ctx;
}

// Needs ctx.federal to be set, as load_pay_context does. When `local` is given, its `asked` is
// read and its `taken` is written; without it no local tax is taken from the pay.
PayrollItem compute_pay(const Employee& e, const PayrollInput& in, const PayContext& ctx, LocalTaxShare* local) {
    const int periods = periods_per_year(e.pay_frequency);
    const double rate = e.pay_rate;
    PayrollItem it;
    it.employee_id = e.id.value_or(0);
    it.employee_name = e.first_name + " " + e.last_name;
    it.regular_hours = in.regular_hours;
    it.vacation_hours = in.vacation_hours;
    it.sick_hours = in.sick_hours;

    // Gross pay: each of its parts rounded to the cent once, then added.
    if (e.pay_type == PayType::hourly) {
        // Every regular hour is paid: the allocations' hours at their own
        // rates, the hours they leave uncovered at the employee's rate.
        for (const WageAllocationInput& a : in.wage_allocations) {
            it.regular_pay += Money::round(a.hours * cash_rate(a));
            // Fringes paid into plans are a cost of the employer and stay out of gross pay.
            it.employer_fringe_cost += Money::round(a.hours * plan_rate(a));
            it.allocated_hours += a.hours;
        }
        // With 40 regular hours and 30 allocated, 10 are paid at the employee's rate. With 45
        // allocated this is 0, and all 45 are paid at the allocations' rates.
        it.own_rate_hours = std::max(0.0, in.regular_hours - it.allocated_hours);
        it.regular_pay += Money::round(it.own_rate_hours * rate);
        it.overtime_hours = in.overtime_hours;
        it.double_time_hours = in.double_time_hours;
        // Overtime and double time use the employee's own rate, whatever rates the allocations
        // carry.
        it.overtime_pay = Money::round(e.overtime_multiplier * (in.overtime_hours * rate));
        it.double_time_pay = Money::round(e.double_time_multiplier * (rate * in.double_time_hours));
        it.vacation_pay = Money::round(rate * in.vacation_hours);
        it.sick_pay = Money::round(rate * in.sick_hours);
    } else {
        // The salaried branch: pay_rate is a yearly amount here, and neither hours nor allocations
        // change the regular pay. 52,000 paid biweekly is 2,000.00 a period.
        it.own_rate_hours = in.regular_hours;
        it.regular_pay = Money::round(rate / periods);
        // Only vacation and sick hours use this hourly figure; a yearly 52,000 gives 25 an hour.
        const double hourly = rate / 2080;
        it.vacation_pay = Money::round(hourly * in.vacation_hours);
        it.sick_pay = Money::round(hourly * in.sick_hours);
    }
    const bool s_corp = ctx.entity_type == "s_corp" || ctx.entity_type == "llc_s_corp";
    // The premium is a monthly amount spread over the pay periods: 600 a month paid biweekly is
    // 600 * 12 / 26 = 276.92. It enters gross pay, and so the income tax wages, but is later left
    // out of the social security and Medicare wages and of the cash.
    const Money shareholder_health = s_corp && e.is_shareholder_owner && e.shareholder_health_insurance > 0
                                         ? Money::round(e.shareholder_health_insurance * 12 / periods)
                                         : Money{};
    it.shareholder_health = shareholder_health;
    it.bonus_pay = in.bonus;
    it.commission_pay = in.commission;
    it.reimbursements = in.reimbursements;
    // Reimbursements are not part of gross pay, so no tax is figured on them; cash_net_pay adds
    // them back at the end.
    it.gross_pay = it.overtime_pay + it.regular_pay + it.double_time_pay + it.vacation_pay + it.sick_pay + in.bonus +
                   in.commission + shareholder_health;

    // Retirement: the deferral asked for (the match follows what is taken).
    Money retirement_asked;
    // A percentage applies to the whole gross pay, so this has to follow the gross pay sum. An
    // unknown contribution type defers nothing.
    if (e.retirement_plan_type != "none") {
        if (e.retirement_contribution_type == "fixed") retirement_asked = Money::round(e.retirement_contribution_value);
        else if (e.retirement_contribution_type == "percent")
            retirement_asked = Money::round(e.retirement_contribution_value / 100 * it.gross_pay.units());
    }
    const std::string work_state = work_state_of(e, in);
    it.work_state = work_state;

    // What the employee asked to have taken, in the order it is taken when
    // the pay does not cover it all: the plans after every tax.
    const Money asked[] = {retirement_asked, Money::round(e.health_insurance_premium),
                           Money::round(e.dental_insurance_premium), Money::round(e.vision_insurance_premium),
                           Money::round(e.hsa_contribution)};
    // Same positions as `asked`: 0 retirement, 1 health, 2 dental, 3 vision, 4 HSA. The loop and
    // the assignments after it use these indexes, so a new deduction must be placed with care.
    Money taken[std::size(asked)];
    // The first round assumes that everything asked for is taken, which gives the lowest taxes.
    std::copy(std::begin(asked), std::end(asked), std::begin(taken));
    const Money extra_federal = Money::round(e.additional_withholding);
    const Money extra_state = Money::round(e.state_extra_withholding);
    const Money local_asked = local ? local->asked : Money{};
    const Money ytd = in.ytd_gross_wages;
    const Money base = social_security_wage_base(*ctx.federal);
    const Money medicare_threshold = Money::round(kAdditionalMedicareThreshold);

    // The taxes follow the pre-tax deductions actually taken, and what is
    // taken follows the taxes: each round takes less or the same, so the
    // rounds settle (a cent at a time at worst).
    for (int round = 0; round < 10'000; ++round) {
        const Money premiums = taken[1] + taken[2] + taken[3];
        // Only the premiums depend on the pre-tax flag; the deferral and the HSA always lower the
        // taxable wages.
        const Money pretax_premiums = e.health_insurance_pretax ? premiums : Money{};
        const Money pretax_total = taken[0] + pretax_premiums + taken[4];
        const Money taxable = std::max(Money{}, it.gross_pay - pretax_total);
        const Money federal = federal_withholding(e, taxable, *ctx.federal);
        const Money state = state_withholding(e, in, taxable, periods, work_state, ctx);

        // Social security, Medicare and unemployment, on wages that keep
        // the retirement deferral but not the premiums, HSA or shareholder
        // cover.
        const Money w = std::max(Money{}, it.gross_pay - (pretax_premiums + taken[4]) - shareholder_health);
        // Only the wages still below the base are taxed: with 500 left under it and wages of
        // 1,000, the tax is 500 * 0.062 = 31.00. Testing ytd first keeps the difference from going
        // negative.
        const Money social_security =
            ytd >= base ? Money{} : Money::round(std::min(w, base - ytd).units() * kSocialSecurityRate);
        double additional_medicare = 0;
        // Only wages past the threshold bear the extra rate. With 199,000 earned before and 3,000
        // now, 2,000 * 0.009 = 18.00 joins the ordinary 43.50, and the sum is rounded once to
        // 61.50.
        if (w + ytd > medicare_threshold)
            additional_medicare = ytd < medicare_threshold
                                      ? kAdditionalMedicareRate * (w + ytd - medicare_threshold).units()
                                      : kAdditionalMedicareRate * w.units();
        const Money medicare = Money::round(w.units() * kMedicareRate + additional_medicare);
        // The employer owes the uncut figure, which stays the same even when the cash does not
        // cover the employee's part.
        it.employer_social_security = social_security;
        // With 6,500 earned before and 1,000 now, 500 is still under the base and costs 3.00. The
        // state tax below is limited the same way by its own base and rate.
        it.employer_futa =
            ytd < kFutaWageBase ? Money::round(kFutaRate * std::min(w, kFutaWageBase - ytd).units()) : Money{};
        it.employer_suta = ytd < ctx.suta.wage_base
                               ? Money::round(std::min(w, ctx.suta.wage_base - ytd).units() * ctx.suta.rate)
                               : Money{};
        // Figured anew instead of copied from the employee's, because the additional rate falls on
        // the employee alone.
        it.employer_medicare = Money::round(w.units() * kMedicareRate);

        // The cash the wages hold (the shareholder cover is none), taken
        // in order: the taxes, the local ones, the extra withholding the
        // employee asked for, then each plan deduction as far as it goes.
        Money left = std::max(Money{}, it.gross_pay - shareholder_health);
        // Reset in each round, so that only the shortfall of the final round remains on the line.
        it.deductions_not_taken = Money{};
        // Takes what is asked for up to the cash left and records the rest: 50 wanted with 30 left
        // gives 30 and adds 20 to deductions_not_taken. A negative want takes nothing and records
        // nothing.
        const auto take = [&](Money want) {
            const Money got = std::clamp(want, Money{}, left);
            left -= got;
            it.deductions_not_taken += std::max(Money{}, want) - got;
            return got;
        };
        // The calls must stay in this order, since each one sees only what the earlier ones left.
        // Plain assignment here starts the amounts afresh each round; otherwise the extra
        // withholding added further down would pile up.
        it.federal_tax = take(federal);
        it.social_security = take(social_security);
        it.medicare = take(medicare);
        it.state_tax = take(state);
        const Money local_taken = take(local_asked);
        if (local) local->taken = local_taken;
        // The extra withholding is income tax withheld like the rest: it is
        // deposited and reported with it, so it is no "other" deduction.
        it.federal_tax += take(extra_federal);
        it.state_tax += take(extra_state);
        Money next[std::size(asked)];
        for (std::size_t k = 0; k < std::size(asked); ++k) next[k] = take(asked[k]);
        // The same amounts twice running mean that the taxes on the line were figured from the
        // very deductions it took.
        if (std::equal(std::begin(next), std::end(next), std::begin(taken))) break;
        std::copy(std::begin(next), std::end(next), std::begin(taken));
    }
    it.retirement_employee = taken[0];
    it.health_insurance = taken[1];
    it.dental_insurance = taken[2];
    it.vision_insurance = taken[3];
    it.hsa_contribution = taken[4];
    if (e.retirement_plan_type != "none" && e.employer_match_percent > 0) {
        // The match follows the deferral taken, not the one asked for, and a limit of 0 means no
        // cap. At a 50 % match with a 3 % limit, a deferral of 200 on 2,000 gross would give 100
        // and is cut to 60.
        it.retirement_employer = Money::round(e.employer_match_percent / 100 * it.retirement_employee.units());
        if (e.employer_match_limit > 0)
            it.retirement_employer =
                std::min(it.retirement_employer, Money::round(e.employer_match_limit / 100 * it.gross_pay.units()));
    }
    // The terms used are kept on the line, so it shows which rate and base its unemployment tax
    // came from.
    it.suta_rate = ctx.suta.rate;
    it.suta_wage_base = ctx.suta.wage_base;
    it.suta_from_table = ctx.suta.from_table;
    it.total_deductions = it.retirement_employee + it.health_insurance + it.dental_insurance + it.vision_insurance +
                          it.hsa_contribution + it.federal_tax + it.state_tax + it.social_security + it.medicare +
                          it.other_deductions + (local ? local->taken : Money{});
    // Has to come last: it reads the gross pay, shareholder cover, reimbursements and total
    // deductions off the line.
    it.net_pay = cash_net_pay(it);
    return it;
}

Money cash_net_pay(const PayrollItem& it) {
    return std::max(Money{}, it.reimbursements + (it.gross_pay - it.shareholder_health - it.total_deductions));
}

Result<PayrollItem> calculate_employee_pay(db::Database& db, const Employee& e, const PayrollInput& in,
                                           std::int32_t tax_year) {
    PayContext ctx = TRY(load_pay_context(db, e, in, tax_year));
    // Passes no LocalTaxShare, so the net pay given here is before any local tax.
    return compute_pay(e, in, ctx);
}

Result<std::vector<LocalTaxRow>> figure_local_taxes(db::Database& db, std::int64_t employee_id, Money gross_pay,
                                                    Money ytd_wages) {
    auto g = db.lock();
    std::vector<LocalTaxRow> rows;
    auto assignments = TRY(payroll_tax::list_employee_local_taxes(db, employee_id));
    for (const EmployeeLocalTax& a : assignments) {
        LocalTaxDefinition d = TRY(payroll_tax::load_local_tax_definition(db, a.local_tax_id));
        Money taxable = gross_pay;
        // A limit counts the wages already paid this year. At a limit of 10,000 with 9,600 earned
        // before, 400 of a 1,000 gross is taxed; once the limit is reached the tax gets no row.
        if (d.wage_base_limit) {
            const Money limit = Money::round(*d.wage_base_limit);
            if (ytd_wages >= limit) taxable = Money{};
            else if (gross_pay + ytd_wages > limit) taxable = limit - ytd_wages;
        }
        if (taxable.sign() <= 0) continue;
        Money tax;
        if (d.tax_type == LocalTaxType::graduated) {
            auto brackets = TRY(payroll_tax::list_local_tax_brackets(db, a.local_tax_id));
            const double income = taxable.units();
            double sum = 0;
            for (const LocalTaxBracket& b : brackets) {
                // Stops at the first bracket the income does not reach, so the brackets must come
                // in rising order.
                if (b.min_income >= income) break;
                const double top = b.max_income ? std::min(*b.max_income, income) : income;
                // Each bracket reached taxes its own slice and adds its flat amount in full. With
                // 1 % up to 500 and 2 % above, and no flat amounts, an income of 800 owes 5 + 6 =
                // 11.00.
                sum += (top - b.min_income) * b.rate + b.flat_amount;
            }
            tax = Money::round(sum);
        } else {
            // An override on the assignment wins over the default even when it is 0, and then no
            // row is made.
            tax = Money::round(a.rate_override.value_or(d.default_rate) * taxable.units());
        }
        if (tax.sign() <= 0) continue;
        rows.push_back({a.local_tax_id, tax, d.is_employer_paid});
    }
    return rows;
}

Money employee_local_total(const std::vector<LocalTaxRow>& rows) {
    Money total;
    // Leaves out the taxes the employer pays, as they never reduce the employee's cash.
    for (const LocalTaxRow& r : rows)
        if (!r.employer_paid) total += r.tax;
    return total;
}

Result<LocalTaxTotals> store_local_taxes(db::Database& db, std::int64_t payroll_item_id, Money gross_pay,
                                         const std::vector<LocalTaxRow>& rows, std::optional<Money> employee_cover) {
    auto g = db.lock();
    LocalTaxTotals totals;
    for (const LocalTaxRow& r : rows) {
        Money tax = r.tax;
        // The cover is a copy held by this call and shrinks row by row: employee taxes of 30 and
        // 20 against a cover of 40 are stored as 30 and 10. Employer-paid rows pass uncut and use
        // none of it.
        if (!r.employer_paid && employee_cover) {
            tax = std::min(tax, *employee_cover);
            *employee_cover -= tax;
        }
        // A row cut to nothing by the cover is neither stored nor counted.
        if (tax.sign() <= 0) continue;
        TRY(g->execute("INSERT INTO payroll_local_taxes (payroll_item_id, local_tax_id, taxable_wages, tax_amount, "
                       "is_employer_paid) VALUES (?1, ?2, ?3, ?4, ?5)",
                       payroll_item_id, r.local_tax_id, gross_pay, tax, r.employer_paid));
        (r.employer_paid ? totals.employer_paid : totals.employee_paid) += tax;
    }
    return totals;
}

Result<LocalTaxTotals> calculate_local_taxes(db::Database& db, std::int64_t payroll_item_id, std::int64_t employee_id,
                                             Money gross_pay, Money ytd_wages) {
    auto rows = TRY(figure_local_taxes(db, employee_id, gross_pay, ytd_wages));
    // No cover is given, so the employee's taxes are stored in full.
    return store_local_taxes(db, payroll_item_id, gross_pay, rows, std::nullopt);
}

Result<Money> year_to_date_wages(db::Database& db, std::int64_t employee_id, std::int32_t year) {
    // Built once, at the first call. The aliases handed to fica_wages_sql have to match the ones
    // in the FROM and JOIN clauses.
    static const std::string sql =
        "SELECT MONEY_SUM(" + detail::fica_wages_sql("pi", "e") +
        ") / 1e6 AS ytd FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
        "JOIN employees e ON e.id = pi.employee_id "
        "WHERE pi.employee_id = ?1 AND pr.status = 'processed' AND strftime('%Y', pr.pay_date) = ?2";
    auto g = db.lock();
    // strftime gives the year as text, so the parameter is text too, padded to four digits to
    // compare equal.
    return g->query_value<Money>(sql, employee_id, fmt::format("{:04}", year));
}

}  // namespace corvanta::payroll
