// Recorded payroll-tax payments and the reports over processed pay runs:
// the quarterly liability, the W-2 figures and the prevailing wages.
// A report that cannot read its rows fails with the database's error; it
// never answers zeros or a short list in their place.
#include "services/payroll/payroll_reports.hpp"
#include "core/dates.hpp"
#include "db/filtered_query.hpp"
#include "db/paging.hpp"
#include "services/common/validators.hpp"
#include "services/company/settings_service.hpp"
#include "services/payroll/payroll_calc.hpp"
#include "services/payroll/payroll_rows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

namespace corvanta::payroll {

namespace {

// Stores tax payments and works out its reports from pay lines of runs marked processed, chosen by
// pay date with both end dates included. The liability summary calls sum_processed_payroll_taxes
// for each quarter and again for the year; that function reads the plain sums, lets three helpers
// add their fields, and only then derives the totals. The W-2 report turns one grouped row per
// employee into boxes, while the prevailing-wage report groups allocation rows in memory. Columns
// are looked up by name, so an alias in the SQL and its reader must change together.
template <typename T>
Result<T> named(const db::Row& r, std::string_view column) {
    return r.get<T>(r.column_index(column));
}

// An empty string counts as no value, so the report field stays unset instead of blank.
std::optional<std::string> filled(const std::optional<std::string>& s) {
    if (s && !s->empty()) return s;
    return std::nullopt;
}

// The forms count people and wages of their own kind, per employee over
// the year up to the period's end: the earlier months decide how much of
// the period's wages lie under the social security base or over the FUTA
// base.
Status add_form_wages(db::Connection& c, TaxLiabilityPeriod& p, const std::string& start, const std::string& end) {
    // One row per employee, with sums split at ?1: lines paid from the year's start (?3) up to the
    // day before the period go to fica_before, those in the period to the other columns. The LEFT
    // JOIN keeps pay lines whose employee row is gone.
    static const std::string sql =
        "SELECT COUNT(CASE WHEN pr.pay_date >= ?1 THEN 1 END) AS lines_in, "
        "COALESCE(MONEY_SUM(CASE WHEN pr.pay_date < ?1 THEN " +
        detail::fica_wages_sql("pi", "e") +
        " ELSE 0 END) / 1e6, 0) AS fica_before, "
        "COALESCE(MONEY_SUM(CASE WHEN pr.pay_date >= ?1 THEN " +
        detail::fica_wages_sql("pi", "e") +
        " ELSE 0 END) / 1e6, 0) AS fica_in, "
        "COALESCE(MONEY_SUM(CASE WHEN pr.pay_date >= ?1 THEN pi.gross_pay ELSE 0 END) / 1e6, 0) AS gross_in, "
        "COALESCE(MONEY_SUM(CASE WHEN pr.pay_date >= ?1 THEN pi.gross_pay - COALESCE(pi.retirement_employee, 0) - " +
        detail::pretax_benefits_sql("pi", "e") +
        " ELSE 0 END) / 1e6, 0) AS income_in "
        "FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
        "LEFT JOIN employees e ON e.id = pi.employee_id "
        "WHERE pr.status = 'processed' AND pr.pay_date >= ?3 AND pr.pay_date <= ?2 GROUP BY pi.employee_id";
    // One employee's sums: fica_before covers the year ahead of the period, the rest the period
    // itself.
    struct Wages {
        std::int64_t lines_in = 0;
        Money fica_before, fica_in, gross_in, income_in;
    };
    // Needs start as an ISO date: 2025-04-01 gives 2025-01-01. When the period itself starts on
    // January 1, nothing falls before it.
    const std::string year_start = start.substr(0, 4) + "-01-01";
    const auto rows = TRY(c.query_all(
        sql,
        [](const db::Row& r) -> Result<Wages> {
            return Wages{TRY(named<std::int64_t>(r, "lines_in")), TRY(named<Money>(r, "fica_before")),
                         TRY(named<Money>(r, "fica_in")), TRY(named<Money>(r, "gross_in")),
                         TRY(named<Money>(r, "income_in"))};
        },
        start, end, year_start));
    // The base is that of the year in which the period starts, so a period must not cross into
    // another year. Failing to get that year's figures fails the report.
    const Money base = social_security_wage_base(*TRY(federal_figures(tax_year_of_pay_date(start))));
    // 700,000 cents, that is 7,000.00 per employee and year.
    const Money futa_base = Money::from_cents(700'000);
    // The part of the wages beyond the limit, or zero when they stay within it.
    const auto above = [](Money wages, Money limit) { return std::max(Money{}, wages - limit); };
    for (const Wages& w : rows) {
        // The query also returns people paid earlier in the year but not in this period; they must
        // not be counted.
        if (w.lines_in == 0) continue;
        ++p.employee_count;
        // Limited to zero per employee, so one person's negative sum does not lower the wages of
        // the others.
        p.income_tax_wages += std::max(Money{}, w.income_in);
        p.medicare_wages += std::max(Money{}, w.fica_in);
        const Money before = std::max(Money{}, w.fica_before);
        // The capped wages up to the period's end less the capped wages before it. With a base of
        // 100,000, 95,000 earned before and 10,000 in the period, that is 100,000 - 95,000 =
        // 5,000. Once the base is used up, later periods add nothing.
        p.social_security_wages += std::max(Money{}, std::min(before + w.fica_in, base) - std::min(before, base));
        // Form 940 counts the payments exempt from FUTA (the pre-tax
        // premiums, HSA and shareholder cover) apart, and each employee's
        // payments over the base on what is left: the FUTA wages.
        const Money futa_in = std::max(Money{}, w.fica_in);
        // Gross pay less the FICA wages: 3,200 gross with 3,000 of FICA wages leaves 200 exempt.
        p.futa_exempt_payments += std::max(Money{}, w.gross_in - futa_in);
        // The same difference of running sums, for the part over the limit. With 6,000 before and
        // 3,000 in the period, 9,000 is 2,000 over and 6,000 is not over at all, so 2,000 is
        // excess and 1,000 stays taxable.
        p.futa_excess_wages += above(before + futa_in, futa_base) - above(before, futa_base);
    }
    return {};
}

// Form 941 line 16: what the runs of each of the period's first three
// months withheld and owe (income tax, both shares of social security and
// Medicare), by the month of the pay date.
Status add_monthly_liability(db::Connection& c, TaxLiabilityPeriod& p, const std::string& start,
                             const std::string& end) {
    // The first seven characters of the pay date are the month, so 2025-04-15 falls under 2025-04.
    // A month without processed lines yields no row.
    static const std::string sql =
        "SELECT substr(pr.pay_date, 1, 7) AS month, MONEY_SUM(pi.federal_tax + pi.social_security + "
        "pi.employer_social_security + pi.medicare + pi.employer_medicare) / 1e6 AS owed "
        "FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
        "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 GROUP BY month";
    // A start date that cannot be read leaves the three month fields as they were and is not an
    // error.
    const std::optional<dates::Date> first = dates::read_iso(start);
    if (!first) return {};
    const std::chrono::year_month from = first->year() / first->month();
    // Pointers to the three fields let the loop below pick one by its month offset.
    Money* months[] = {&p.month1_liability, &p.month2_liability, &p.month3_liability};
    return c.query_each(
        sql,
        [&](const db::Row& r) -> Status {
            const std::string month = TRY(named<std::string>(r, "month"));
            // Compares the row's month with the three from the period's first: a start of
            // 2025-04-01 gives 2025-04, 2025-05 and 2025-06. Rows of other months are dropped, so
            // a whole-year period fills these fields from January to March only.
            for (int k = 0; k < 3; ++k) {
                const std::chrono::year_month m = from + std::chrono::months{k};
                if (month == fmt::format("{:04}-{:02}", static_cast<int>(m.year()), static_cast<unsigned>(m.month())))
                    *months[k] = TRY(named<Money>(r, "owed"));
            }
            return {};
        },
        start, end);
}

// Local taxes and plan amounts the period's lines hold in the liabilities
// account beside the federal and state taxes.
Status add_held_amounts(db::Connection& c, TaxLiabilityPeriod& p, const std::string& start, const std::string& end) {
    static const std::string where = " FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
                                     "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2";
    // The inner COALESCEs matter because a null in an SQL addition makes the whole line's sum
    // null. The outer ones turn a period without lines into 0.
    static const std::string plans =
        "SELECT COALESCE(MONEY_SUM(COALESCE(pi.retirement_employee, 0) + COALESCE(pi.health_insurance, 0) + "
        "COALESCE(pi.dental_insurance, 0) + COALESCE(pi.vision_insurance, 0) + COALESCE(pi.hsa_contribution, 0) + "
        "COALESCE(pi.other_deductions, 0)) / 1e6, 0) AS employee_plans, "
        "COALESCE(MONEY_SUM(COALESCE(pi.employer_fringe_cost, 0) + COALESCE(pi.retirement_employer, 0)) / 1e6, 0) "
        "AS employer_plans" +
        where;
    // Each tax row counts on exactly one side; a null flag falls to the employee's. This is a
    // query of its own because a pay line can have several local taxes, and joining them to the
    // plan sums would count that line's plan amounts more than once.
    static const std::string local =
        "SELECT COALESCE(MONEY_SUM(CASE WHEN plt.is_employer_paid = 1 THEN 0 ELSE plt.tax_amount END) / 1e6, 0) "
        "AS employee_local, "
        "COALESCE(MONEY_SUM(CASE WHEN plt.is_employer_paid = 1 THEN plt.tax_amount ELSE 0 END) / 1e6, 0) "
        "AS employer_local FROM payroll_local_taxes plt JOIN payroll_items pi ON pi.id = plt.payroll_item_id "
        "JOIN pay_runs pr ON pr.id = pi.pay_run_id "
        "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2";
    // An aggregate without GROUP BY yields exactly one row, even over no lines, so the callback
    // runs once. The same holds for the local taxes below.
    TRY(c.query_each(
        plans,
        [&](const db::Row& r) -> Status {
            p.employee_plan_deductions = TRY(named<Money>(r, "employee_plans"));
            p.employer_plan_contributions = TRY(named<Money>(r, "employer_plans"));
            return {};
        },
        start, end));
    TRY(c.query_each(
        local,
        [&](const db::Row& r) -> Status {
            p.employee_local_tax = TRY(named<Money>(r, "employee_local"));
            p.employer_local_tax = TRY(named<Money>(r, "employer_local"));
            return {};
        },
        start, end));
    return {};
}

// The caller must hold the database lock, as this takes only the connection. The dates are
// compared as text, which sorts correctly only while they are in ISO form.
Result<TaxLiabilityPeriod> sum_processed_payroll_taxes(db::Connection& c, std::string label, std::string start,
                                                       std::string end) {
    TaxLiabilityPeriod p = TRY(c.query_row(
        "SELECT MONEY_SUM(pi.gross_pay) / 1e6 AS total_gross_wages, "
        "MONEY_SUM(pi.employer_social_security) / 1e6 AS social_security, "
        "MONEY_SUM(pi.employer_medicare) / 1e6 AS medicare, MONEY_SUM(pi.employer_futa) / 1e6 AS futa, "
        "MONEY_SUM(pi.employer_suta) / 1e6 AS suta, MONEY_SUM(pi.federal_tax) / 1e6 AS employee_federal_tax, "
        "MONEY_SUM(pi.state_tax) / 1e6 AS employee_state_tax, "
        "MONEY_SUM(pi.social_security) / 1e6 AS employee_social_security, "
        "MONEY_SUM(pi.medicare) / 1e6 AS employee_medicare, COUNT(DISTINCT pi.pay_run_id) AS pay_run_count "
        "FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
        "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2",
        [](const db::Row& r) -> Result<TaxLiabilityPeriod> {
            // The names social_security and medicare without a prefix hold the employer's shares;
            // the employee's own carry the employee_ prefix. The sums further down rely on this.
            TaxLiabilityPeriod t;
            t.total_gross_wages = TRY(named<Money>(r, "total_gross_wages"));
            t.social_security = TRY(named<Money>(r, "social_security"));
            t.medicare = TRY(named<Money>(r, "medicare"));
            t.futa = TRY(named<Money>(r, "futa"));
            t.suta = TRY(named<Money>(r, "suta"));
            t.employee_federal_tax = TRY(named<Money>(r, "employee_federal_tax"));
            t.employee_state_tax = TRY(named<Money>(r, "employee_state_tax"));
            t.employee_social_security = TRY(named<Money>(r, "employee_social_security"));
            t.employee_medicare = TRY(named<Money>(r, "employee_medicare"));
            t.pay_run_count = TRY(named<std::int32_t>(r, "pay_run_count"));
            return t;
        },
        start, end));
    // These helpers must run before the totals: the form wages feed the Form 940 and 941 figures,
    // and the held amounts feed total_payroll_liabilities.
    TRY(add_form_wages(c, p, start, end));
    TRY(add_held_amounts(c, p, start, end));
    TRY(add_monthly_liability(c, p, start, end));
    // The three strings are moved away only here, because the queries and helpers above still read
    // the dates.
    p.period = std::move(label);
    p.period_start = std::move(start);
    p.period_end = std::move(end);
    p.total_employer_taxes = ((p.medicare + p.social_security) + p.futa) + p.suta;
    // Both shares of social security and Medicare, the income tax withheld, and FUTA. With 620 and
    // 145 for each share, 1,000 of income tax and 42 of FUTA, that is 2,572.
    p.total_federal_liability =
        (((p.employee_social_security + (p.medicare + p.social_security)) + p.employee_medicare) +
         p.employee_federal_tax) +
        p.futa;
    // The state income tax withheld plus SUTA. SUTA is taken off again in total_liability but
    // stays in total_payroll_liabilities.
    p.total_state_liability = p.employee_state_tax + p.suta;
    // State unemployment is left out of the total on purpose: the page
    // shows it under the state liability only.
    p.total_liability = (p.total_state_liability + p.total_federal_liability) - p.suta;
    // Everything the period's runs credited to the payroll-liabilities
    // account: the taxes above, SUTA included, and what is held for others.
    p.total_payroll_liabilities = p.total_federal_liability + p.total_state_liability + p.employee_local_tax +
                                  p.employer_local_tax + p.employee_plan_deductions + p.employer_plan_contributions;
    // Form 940 lines 6 to 8: 7 = 3 - (4 + 5), the tax on it to the cent.
    p.futa_taxable_wages = std::max(Money{}, p.total_gross_wages - (p.futa_exempt_payments + p.futa_excess_wages));
    // Gross wages of 50,000 with 2,000 exempt and 34,000 over the base leave 14,000 taxable, and
    // 0.6 percent of that is 84.00.
    p.futa_tax_before_adjustments = Money::round(p.futa_taxable_wages.units() * 0.006);
    // Form 941: the printed products of lines 5a and 5c differ from the
    // taxes the lines withheld and owe by fractions of cents (line 7), so
    // line 10 is what was withheld and owed.
    p.social_security_tax = Money::round(p.social_security_wages.units() * 0.124);
    // The 2.9 percent covers both shares, as the 12.4 percent above does: wages of 10,000 give
    // 290.00.
    p.medicare_tax = Money::round(p.medicare_wages.units() * 0.029);
    p.total_taxes_before_adjustments = p.employee_federal_tax + p.social_security_tax + p.medicare_tax;
    // Built from the sums of the pay lines, not from wages times a rate, so it can differ from the
    // line above by cents.
    p.total_taxes_after_adjustments =
        p.employee_federal_tax + p.social_security + p.employee_social_security + p.medicare + p.employee_medicare;
    // Signed: 1,529.98 on the pay lines against 1,530.00 from the rates gives -0.02. Adding it to
    // the total before adjustments gives the total after them.
    p.fractions_of_cents = p.total_taxes_after_adjustments - p.total_taxes_before_adjustments;
    // No credits are applied, so both totals are equal.
    p.total_taxes_after_credits = p.total_taxes_after_adjustments;
    return p;
}

// Maps one employee's sums for the year to the boxes. The wage boxes are derived here and held at
// zero or above; the tax boxes take the sums as they were withheld. A column that cannot be read
// fails the line, and with it the report.
Result<W2Line> w2_line_from_row(const db::Row& r, std::int32_t tax_year, Money wage_base) {
    W2Line l;
    l.employee_id = TRY(named<std::int64_t>(r, "id"));
    l.tax_year = tax_year;
    l.employee_ssn = TRY(named<std::optional<std::string>>(r, "ssn_last_four"));
    l.employee_first_name = TRY(named<std::string>(r, "first_name"));
    l.employee_last_name = TRY(named<std::string>(r, "last_name"));
    l.employee_address = TRY(named<std::optional<std::string>>(r, "address_line1"));
    l.employee_city = TRY(named<std::optional<std::string>>(r, "city"));
    l.employee_state = TRY(named<std::optional<std::string>>(r, "state"));
    l.employee_zip = TRY(named<std::optional<std::string>>(r, "postal_code"));
    // The state boxes follow the state in the employee's address, with the box 1 wages.
    l.state_code = l.employee_state;
    const Money gross = TRY(named<Money>(r, "total_gross"));
    const Money retirement = TRY(named<Money>(r, "total_retirement"));
    const Money hsa = TRY(named<Money>(r, "total_hsa"));
    // One flag decides for health, dental and vision together. When it is off, the premiums stay
    // in the wages of every box.
    const bool pretax = TRY(named<std::int64_t>(r, "premiums_pretax")) != 0;
    const Money premiums = pretax ? TRY(named<Money>(r, "total_health")) + TRY(named<Money>(r, "total_dental")) +
                                        TRY(named<Money>(r, "total_vision"))
                                  : Money{};
    const Money excluded = hsa + premiums;
    // Retirement deferrals lower this box but not boxes 3 and 5. With 60,000 gross, 5,000
    // deferred, 1,000 HSA and 2,000 of pre-tax premiums, box 1 is 52,000 while boxes 3 and 5 start
    // from 57,000.
    l.box1_wages = std::max(Money{}, (gross - retirement) - excluded);
    // A shareholder's health cover is income-tax wages only.
    const Money medicare_wages = gross - excluded - TRY(named<Money>(r, "total_shareholder_cover"));
    // Box 3 stops at the wage base and box 5 has no cap: 57,000 against a base of 50,000 would
    // give 50,000 and 57,000.
    l.box3_ss_wages = std::max(Money{}, std::min(medicare_wages, wage_base));
    l.box5_medicare_wages = std::max(Money{}, medicare_wages);
    l.box16_state_wages = l.box1_wages;
    l.box2_federal_tax = TRY(named<Money>(r, "total_federal_tax"));
    l.box4_ss_tax = TRY(named<Money>(r, "total_ss_tax"));
    l.box6_medicare_tax = TRY(named<Money>(r, "total_medicare_tax"));
    l.box17_state_tax = TRY(named<Money>(r, "total_state_tax"));
    l.box18_local_wages = TRY(named<Money>(r, "total_local_wages"));
    l.box19_local_tax = TRY(named<Money>(r, "total_local_tax"));
    l.box20_locality = TRY(named<std::optional<std::string>>(r, "localities"));
    // Box 12: the deferrals that keep box 1 below box 3, by the plan's code.
    const std::string plan = TRY(named<std::string>(r, "retirement_plan_type"));
    // A plan type missing from this table, such as none, gets no deferral entry in box 12, though
    // its deferrals still lower box 1.
    static const std::pair<std::string_view, std::string_view> kDeferralCodes[] = {
        {"401k", "D"}, {"403b", "E"}, {"sep_ira", "F"}, {"simple_ira", "S"}};
    for (const auto& [type, code] : kDeferralCodes)
        if (plan == type && retirement.sign() > 0) l.box12.push_back({std::string(code), retirement});
    // Separate from the plan's entry, so an employee can have both codes.
    if (hsa.sign() > 0) l.box12.push_back({"W", hsa});
    return l;
}

// Missing and empty parts are skipped, and a comma is written only after earlier text, so no stray
// separators appear. With no parts at all the result is empty, which filled turns into no value.
std::string joined_address(const CompanySettings& s) {
    std::string out;
    for (const auto& part : {s.address_line1, s.address_line2, s.city, s.state, s.postal_code, s.country}) {
        if (!part || part->empty()) continue;
        if (!out.empty()) out += ", ";
        out += *part;
    }
    return out;
}

// One stored allocation with the names it is reported under; the report both sums it into its
// employee and lists it as a project line.
struct AllocationRow {
    std::int64_t employee_id = 0;
    std::string employee_name;
    WageAllocationInput a;  // project, state, hours and rates as stored
    std::string project_name;
};

// The whole amount goes to one side. Both sums are doubles, so swapping the last two arguments
// would compile and book plan money as cash.
void add_fringe(double amount, bool as_cash, double& to_plan, double& cash) { (as_cash ? cash : to_plan) += amount; }

// Derives the totals from the eight fringe sums and the base pay, so it must run after the last
// amount is added. It assigns rather than adds, so whatever the three totals held before does not
// matter.
void finish(PrevailingWageTotals& t) {
    t.total_fringe_to_plan = t.health_welfare_to_plan + t.pension_to_plan + t.training_to_plan + t.other_fringe_to_plan;
    t.total_fringe_as_cash = t.health_welfare_as_cash + t.pension_as_cash + t.training_as_cash + t.other_fringe_as_cash;
    t.total_package = t.total_fringe_to_plan + t.total_base_pay + t.total_fringe_as_cash;
}

// The employee's sums and the report's totals share one shape of figures.
template <typename A, typename B>
void add_figures(A& to, const B& from) {
    to.total_hours += from.total_hours;
    to.total_base_pay += from.total_base_pay;
    to.health_welfare_to_plan += from.health_welfare_to_plan;
    to.health_welfare_as_cash += from.health_welfare_as_cash;
    to.pension_to_plan += from.pension_to_plan;
    to.pension_as_cash += from.pension_as_cash;
    to.training_to_plan += from.training_to_plan;
    to.training_as_cash += from.training_as_cash;
    to.other_fringe_to_plan += from.other_fringe_to_plan;
    to.other_fringe_as_cash += from.other_fringe_as_cash;
    // The derived totals are added as well, so summing finished employees gives complete report
    // totals without another call to finish.
    to.total_fringe_to_plan += from.total_fringe_to_plan;
    to.total_fringe_as_cash += from.total_fringe_as_cash;
    to.total_package += from.total_package;
}

}  // namespace

// ---- tax payments ------------------------------------------------------------------
Result<std::int64_t> create_tax_payment(db::Database& db, const TaxPayment& p) {
    TRY(common::validate_amount(p.amount, "Amount"));
    // Zero is refused along with negative amounts.
    if (p.amount.sign() <= 0) return fail(AppError::validation("Amount must be greater than zero"));
    // The id and created_at are left out of the insert, so the database supplies them.
    static const db::WrittenColumns<TaxPayment> columns({"id", "created_at"});
    static const std::string sql = columns.insert_into("tax_payments");
    auto g = db.lock();
    TRY(columns.execute(g.connection(), sql, p));
    // Still under the hold that covered the insert, so the id is that of this payment.
    return g->last_insert_rowid();
}

Result<std::vector<TaxPayment>> list_tax_payments(db::Database& db, const TaxPaymentFilter& filter) {
    static const std::string head = "SELECT " + db::column_list<TaxPayment>() + " FROM tax_payments WHERE 1=1";
    const db::PageWindow page = db::page_window(filter.page, filter.per_page, db::kPayrollPages);
    sql::FilteredQuery q(head);
    if (filter.tax_type) q.add(" AND +tax_type = ?", *filter.tax_type);
    // strftime returns text, so the year is bound as text too. The filter goes by the period a
    // payment is for: one made in January 2025 for the last quarter of 2024 is listed under 2024.
    if (filter.year) q.add(" AND strftime('%Y', period_start) = ?", std::to_string(*filter.year));
    // The id settles the order of payments made on the same day, so rows do not shift between
    // pages.
    q.append(" ORDER BY payment_date DESC, id DESC");
    q.add_page(page.limit, page.offset);
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<TaxPayment>);
}

Status delete_tax_payment(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    // SQLite treats a DELETE that matches no row as success, so an unknown id is no error here.
    TRY(g->execute("DELETE FROM tax_payments WHERE id = ?1", id));
    return {};
}

// ---- liability ---------------------------------------------------------------------------
Result<TaxLiabilitySummary> tax_liability_summary(db::Database& db, std::int32_t year) {
    // First and last day of each quarter without the year: for 2025, the second row gives
    // 2025-04-01 to 2025-06-30 under the label 2025-Q2.
    static constexpr std::string_view kQuarters[4][2] = {
        {"01-01", "03-31"}, {"04-01", "06-30"}, {"07-01", "09-30"}, {"10-01", "12-31"}};
    TaxLiabilitySummary s;
    s.year = year;
    // One hold of the lock: every period sees the same runs.
    auto g = db.lock();
    for (int q = 0; q < 4; ++q)
        s.quarters.push_back(TRY(sum_processed_payroll_taxes(g.connection(), fmt::format("{}-Q{}", year, q + 1),
                                                             fmt::format("{}-{}", year, kQuarters[q][0]),
                                                             fmt::format("{}-{}", year, kQuarters[q][1]))));
    // Computed over the whole year, not by adding the quarters: someone paid in all four would
    // otherwise count as four employees.
    s.ytd_totals = TRY(sum_processed_payroll_taxes(g.connection(), fmt::format("{} YTD", year),
                                                   fmt::format("{}-01-01", year), fmt::format("{}-12-31", year)));
    return s;
}

// ---- W-2 -------------------------------------------------------------------------------------
Result<W2Report> w2_report(db::Database& db, std::int32_t tax_year) {
    W2Report rep;
    rep.tax_year = tax_year;
    const Money wage_base = social_security_wage_base(*TRY(federal_figures(tax_year)));
    // The inner joins leave out employees without a processed line in the year. Local taxes are
    // read in subqueries, because joining them would repeat a pay line once per tax and inflate
    // the other sums. The localities subquery finds its own pay lines, so it repeats the status
    // and date conditions; a change to one set must be made to both.
    static const std::string sql =
        "SELECT e.id, e.first_name, e.last_name, e.ssn_last_four, e.address_line1, e.city, e.state, e.postal_code, "
        "COALESCE(e.retirement_plan_type, 'none') AS retirement_plan_type, "
        "MONEY_SUM(pi.gross_pay) / 1e6 AS total_gross, MONEY_SUM(" +
        detail::shareholder_cover_sql("pi", "e") +
        ") / 1e6 AS total_shareholder_cover, MONEY_SUM(pi.federal_tax) / 1e6 AS total_federal_tax, "
        "MONEY_SUM(pi.social_security) / 1e6 AS total_ss_tax, MONEY_SUM(pi.medicare) / 1e6 AS total_medicare_tax, "
        "MONEY_SUM(pi.state_tax) / 1e6 AS total_state_tax, "
        "MONEY_SUM(pi.retirement_employee) / 1e6 AS total_retirement, "
        "MONEY_SUM(pi.health_insurance) / 1e6 AS total_health, MONEY_SUM(pi.dental_insurance) / 1e6 AS total_dental, "
        "MONEY_SUM(pi.vision_insurance) / 1e6 AS total_vision, MONEY_SUM(pi.hsa_contribution) / 1e6 AS total_hsa, "
        // Boxes 18 to 20: the wages of the lines that withheld a local
        // income tax, that tax, and the names of the localities.
        "COALESCE(MONEY_SUM(CASE WHEN EXISTS (SELECT 1 FROM payroll_local_taxes plt WHERE plt.payroll_item_id = pi.id "
        "AND plt.is_employer_paid = 0) THEN pi.gross_pay ELSE 0 END) / 1e6, 0) AS total_local_wages, "
        "COALESCE(MONEY_SUM((SELECT MONEY_SUM(plt.tax_amount) / 1e6 FROM payroll_local_taxes plt "
        "WHERE plt.payroll_item_id = pi.id AND plt.is_employer_paid = 0)) / 1e6, 0) AS total_local_tax, "
        "(SELECT group_concat(name, ', ') FROM (SELECT DISTINCT d.name FROM payroll_local_taxes plt "
        "JOIN local_tax_definitions d ON d.id = plt.local_tax_id JOIN payroll_items li ON li.id = plt.payroll_item_id "
        "JOIN pay_runs lr ON lr.id = li.pay_run_id WHERE li.employee_id = e.id AND plt.is_employer_paid = 0 "
        "AND lr.status = 'processed' AND lr.pay_date >= ?1 AND lr.pay_date <= ?2 ORDER BY d.name)) AS localities, "
        // Premiums count as pre-tax unless the flag is a stored 0.
        "CASE WHEN typeof(e.health_insurance_pretax) = 'integer' AND e.health_insurance_pretax = 0 THEN 0 ELSE 1 END "
        "AS premiums_pretax "
        "FROM employees e JOIN payroll_items pi ON pi.employee_id = e.id JOIN pay_runs pr ON pr.id = pi.pay_run_id "
        "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 "
        "GROUP BY e.id ORDER BY e.last_name, e.first_name";
    auto g = db.lock();
    // Binds the first and last day of the tax year, which the localities subquery shares.
    rep.employees = TRY(g->query_all(
        sql, [&](const db::Row& r) { return w2_line_from_row(r, tax_year, wage_base); },
        fmt::format("{}-01-01", tax_year), fmt::format("{}-12-31", tax_year)));
    CompanySettings company = TRY(company::load_company_settings(db));
    rep.employer_name = filled(company.company_name);
    rep.employer_ein = filled(company.tax_id);
    rep.employer_address = filled(joined_address(company));
    // Adds up the finished boxes, so the report's totals equal the sum of the lines shown,
    // including any wages held at zero.
    for (const W2Line& l : rep.employees) {
        rep.total_wages += l.box1_wages;
        rep.total_federal_tax += l.box2_federal_tax;
        rep.total_ss_tax += l.box4_ss_tax;
        rep.total_medicare_tax += l.box6_medicare_tax;
        rep.total_state_tax += l.box17_state_tax;
    }
    return rep;
}

// ---- prevailing wages ------------------------------------------------------------------------
Result<PrevailingWageReport> prevailing_wage_report(db::Database& db, const std::string& start_date,
                                                    const std::string& end_date) {
    // Declared outside the block so that the lock is released once the rows are read; the grouping
    // below works in memory.
    std::vector<AllocationRow> rows;
    {
        auto g = db.lock();
        // An allocation without a base rate uses its plain rate, and missing fringe rates count as
        // 0. The LEFT JOIN keeps hours without a project, reported as Unassigned with no project
        // id.
        rows = TRY(g->query_all(
            "SELECT e.id AS employee_id, e.first_name || ' ' || e.last_name AS employee_name, p.id AS project_id, "
            "COALESCE(p.name, 'Unassigned') AS project_name, wa.work_state, wa.hours, "
            "COALESCE(wa.base_rate, wa.rate) AS base_rate, "
            "COALESCE(wa.health_welfare_rate, 0) AS health_welfare_rate, "
            "COALESCE(wa.health_welfare_as_cash, 0) AS health_welfare_as_cash, "
            "COALESCE(wa.pension_rate, 0) AS pension_rate, COALESCE(wa.pension_as_cash, 0) AS pension_as_cash, "
            "COALESCE(wa.training_rate, 0) AS training_rate, COALESCE(wa.training_as_cash, 0) AS training_as_cash, "
            "COALESCE(wa.other_fringe_rate, 0) AS other_fringe_rate, "
            "COALESCE(wa.other_fringe_as_cash, 0) AS other_fringe_as_cash "
            "FROM payroll_wage_allocations wa JOIN payroll_items pi ON pi.id = wa.payroll_item_id "
            "JOIN pay_runs pr ON pr.id = pi.pay_run_id JOIN employees e ON e.id = pi.employee_id "
            "LEFT JOIN projects p ON p.id = wa.project_id "
            // Only what the lines booked: a salaried line's allocations paid nothing.
            "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 AND e.pay_type = 'hourly' "
            "ORDER BY e.last_name, e.first_name, p.name, wa.id",
            [](const db::Row& r) -> Result<AllocationRow> {
                AllocationRow row;
                row.employee_id = TRY(named<std::int64_t>(r, "employee_id"));
                row.employee_name = TRY(named<std::string>(r, "employee_name"));
                row.a.project_id = TRY(named<std::optional<std::int64_t>>(r, "project_id"));
                row.project_name = TRY(named<std::string>(r, "project_name"));
                row.a.work_state = TRY(named<std::optional<std::string>>(r, "work_state"));
                row.a.hours = TRY(named<double>(r, "hours"));
                row.a.base_rate = TRY(named<double>(r, "base_rate"));
                row.a.health_welfare_rate = TRY(named<double>(r, "health_welfare_rate"));
                row.a.health_welfare_as_cash = TRY(r.flag(r.column_index("health_welfare_as_cash")));
                row.a.pension_rate = TRY(named<double>(r, "pension_rate"));
                row.a.pension_as_cash = TRY(r.flag(r.column_index("pension_as_cash")));
                row.a.training_rate = TRY(named<double>(r, "training_rate"));
                row.a.training_as_cash = TRY(r.flag(r.column_index("training_as_cash")));
                row.a.other_fringe_rate = TRY(named<double>(r, "other_fringe_rate"));
                row.a.other_fringe_as_cash = TRY(r.flag(r.column_index("other_fringe_as_cash")));
                return row;
            },
            start_date, end_date));
    }
    PrevailingWageReport rep;
    rep.start_date = start_date;
    rep.end_date = end_date;
    // Maps an employee id to a position in rep.employees. Positions stay valid when the vector
    // grows, while pointers into it would not.
    std::unordered_map<std::int64_t, std::size_t> index;
    for (const AllocationRow& row : rows) {
        // The current size is the position the new entry will take, so an employee seen for the
        // first time must be appended right away.
        auto [it, fresh] = index.try_emplace(row.employee_id, rep.employees.size());
        if (fresh) {
            rep.employees.emplace_back();
            rep.employees.back().employee_id = row.employee_id;
            rep.employees.back().employee_name = row.employee_name;
        }
        // Taken after the append, which may move the elements; the reference is good for this row
        // only.
        PrevailingWageEmployee& e = rep.employees[it->second];
        const WageAllocationInput& a = row.a;
        const double h = a.hours;
        e.total_hours += h;
        e.total_base_pay += h * a.base_rate;
        // Each fringe is hours times its rate, put on one side by its flag. For 40 hours at a 30
        // base with health at 5 to the plan and pension at 3 in cash, base pay grows by 1,200, the
        // plan side by 200 and the cash side by 120.
        add_fringe(h * a.health_welfare_rate, a.health_welfare_as_cash, e.health_welfare_to_plan,
                   e.health_welfare_as_cash);
        add_fringe(h * a.pension_rate, a.pension_as_cash, e.pension_to_plan, e.pension_as_cash);
        add_fringe(h * a.training_rate, a.training_as_cash, e.training_to_plan, e.training_as_cash);
        add_fringe(h * a.other_fringe_rate, a.other_fringe_as_cash, e.other_fringe_to_plan, e.other_fringe_as_cash);
        PrevailingWageProjectLine line;
        line.project_id = a.project_id;
        line.project_name = row.project_name;
        line.work_state = a.work_state;
        line.hours = h;
        line.base_rate = a.base_rate;
        line.base_pay = h * a.base_rate;
        line.health_welfare_rate = a.health_welfare_rate;
        // On a project line the to_plan fields are yes-or-no flags, the reverse of the stored
        // as_cash; on the employee the fields of the same name are amounts.
        line.health_welfare_to_plan = !a.health_welfare_as_cash;
        line.pension_rate = a.pension_rate;
        line.pension_to_plan = !a.pension_as_cash;
        line.training_rate = a.training_rate;
        line.training_to_plan = !a.training_as_cash;
        line.other_fringe_rate = a.other_fringe_rate;
        line.other_fringe_to_plan = !a.other_fringe_as_cash;
        // Counts every fringe, whether paid to a plan or in cash. The 40 hours above have a
        // package rate of 38 and an amount of 1,520, the same as 1,200 + 200 + 120.
        line.total_package_rate =
            a.base_rate + a.health_welfare_rate + a.pension_rate + a.training_rate + a.other_fringe_rate;
        line.total_amount = h * line.total_package_rate;
        e.projects.push_back(std::move(line));
    }
    // finish takes only the totals type, so the employee's sums pass through a temporary and the
    // three results are copied back. This must come before the totals loop below, which adds these
    // fields too.
    for (PrevailingWageEmployee& e : rep.employees) {
        PrevailingWageTotals t;
        add_figures(t, e);
        finish(t);
        e.total_fringe_to_plan = t.total_fringe_to_plan;
        e.total_fringe_as_cash = t.total_fringe_as_cash;
        e.total_package = t.total_package;
    }
    // The query sorts by last name, but the report goes by the full name, which starts with the
    // first name. Sorting has to wait until here, since it breaks the positions held in index.
    // Employees with equal names keep the query's order.
    std::stable_sort(rep.employees.begin(), rep.employees.end(),
                     [](const auto& x, const auto& y) { return x.employee_name < y.employee_name; });
    for (const PrevailingWageEmployee& e : rep.employees) add_figures(rep.totals, e);
    return rep;
}

}  // namespace corvanta::payroll
