// Sales-tax figures, summed exactly (MONEY_SUM) and answered to the cent.
// Periods are compared as "YYYY-MM-DD" texts, both ends included.
#include "services/sales_tax/sales_tax_reports.hpp"

#include "db/document_status.hpp"
#include "db/money_sum.hpp"
#include "db/record_rows.hpp"
#include "services/common/month_passes.hpp"
#include "services/sales_tax/jurisdictions.hpp"

#include <fmt/format.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace corvanta::sales_tax {

namespace {

// Gross sales: what the invoices of the period that were issued charge
// before tax, their lines' nets less the invoice's discount (the base the
// taxable amounts are shares of): a draft is no sale and has no tax rows, a
// void one is undone. The invoice total would count the tax itself (and
// late fees) as sales.
const std::string kGrossSales = "SELECT MONEY_SUM(i.subtotal - i.discount_amount) AS gross FROM invoices i"
                                " WHERE i.invoice_date >= ?1 AND i.invoice_date <= ?2 AND " +
                                document_status::kCounted.of("i.status");

// The rates whose tax is filed with jurisdiction ?3: its own, and the
// combined rates one of whose components is its own.
const std::string kJurisdictionRates =
    "SELECT id FROM tax_rates WHERE jurisdiction_id = ?3 UNION SELECT k.combined_rate_id FROM tax_rate_components k"
    " JOIN tax_rates c ON c.id = k.component_rate_id WHERE c.jurisdiction_id = ?3";

// A jurisdiction's sales are every sale of the period made in it, taxed or
// exempt: the invoices with a line at one of its rates (a combined rate's
// jurisdictions are its components'), or tax collected for it, and the
// invoices naming no rate at all (an exempt customer's, untaxed labour),
// which are sales at home, where the default rate is filed. Another
// county's sales are not its exempt sales. The rows of tax collected (dated
// with their invoice) and the subqueries of rates are read once for the
// statement, not once an invoice.
const std::string kJurisdictionSale =
    " AND (i.id IN (SELECT stc.invoice_id FROM sales_tax_collected stc WHERE stc.jurisdiction_id = ?3"
    " AND stc.invoice_date >= ?1 AND stc.invoice_date <= ?2)"
    " OR EXISTS (SELECT 1 FROM invoice_line_items li WHERE li.invoice_id = i.id AND li.tax_rate_id IN (" +
    kJurisdictionRates +
    ")) OR ((SELECT id FROM tax_rates WHERE is_active = 1 AND is_default = 1 ORDER BY name LIMIT 1) IN (" +
    kJurisdictionRates +
    ") AND NOT EXISTS (SELECT 1 FROM invoice_line_items li WHERE li.invoice_id = i.id AND li.tax_rate_id IS NOT "
    "NULL)))";

Result<Money> read_gross(const db::Row& r) { return TRY(money_sum::column(r, "gross")).money(); }

Result<Money> jurisdiction_gross_sales(db::Connection& c, std::int64_t jurisdiction_id, std::string_view start,
                                       std::string_view end) {
    return c.query_row(kGrossSales + kJurisdictionSale, read_gross, start, end, jurisdiction_id);
}

// The issued invoices, off the covering date index the party reports read.
const common::DatedRows kIssuedInvoices{"invoices INDEXED BY idx_invoices_party_sums",
                                        "invoices INDEXED BY idx_invoices_unmonthly_date", "invoice_date",
                                        document_status::kCounted.of("status")};

// The period's gross sales (kGrossSales): its whole months from the sums
// kept per month, the days at its edges from the invoices.
Result<Money> gross_sales(db::Connection& c, std::string_view start, std::string_view end) {
    money::Sum gross;
    TRY(common::sum_by_months(
        start, end,
        [&](std::string_view first, std::string_view last, int sign) {
            return c.query_each(
                "SELECT gross_micros FROM invoice_gross_month_totals WHERE month >= ?1 AND month <= ?2",
                [&](const db::Row& r) -> Status {
                    gross += money::Sum::of_micros(static_cast<__int128>(sign) * r.integer_as_summed(0));
                    return {};
                },
                first, last);
        },
        common::NoYears{},
        [&](common::Pass p, std::string_view from, std::string_view to, int sign) -> Status {
            const common::PassSql pass = kIssuedInvoices.pass(p);
            const money::Sum part = TRY(c.query_row(
                fmt::format("SELECT MONEY_SUM(subtotal - discount_amount) AS gross FROM {}{}", pass.from, pass.where),
                [](const db::Row& r) { return money_sum::column(r, "gross"); }, from, to));
            gross += money::Sum::of_micros(sign * part.micros());  // negated exactly
            return {};
        }));
    return gross.money();
}

// One jurisdiction's rows of tax collected in a period, summed exactly: the
// taxable amounts, the counted taxable amounts (each sale once though a
// state and a city both taxed it), the tax, and the invoices they name.
struct CollectedSums {
    money::Sum taxable, counted_taxable, tax;
    std::int64_t invoices = 0;
};
using SumsByJurisdiction = std::map<std::int64_t, CollectedSums>;

// What a read of the rows of tax collected sums, whatever their invoice's
// status: its rows, and its columns of the rows and of the months (taxable,
// counted, tax, invoices).
struct CollectedRead {
    common::DatedRows rows;
    std::string_view row_columns, month_columns, months_of;
};
// The report's: every jurisdiction's rows (each counts: "1"), off the date
// index.
const CollectedRead kReportRead{{"sales_tax_collected stc INDEXED BY idx_sales_tax_collected_date",
                                 "sales_tax_collected stc INDEXED BY idx_sales_tax_collected_unmonthly_date",
                                 "stc.invoice_date", "1"},
                                "MONEY_SUM(stc.taxable_amount) AS taxable,"
                                " MONEY_SUM(COALESCE(stc.counted_taxable_amount, stc.taxable_amount)) AS counted,"
                                " MONEY_SUM(stc.tax_amount) AS tax, COUNT(DISTINCT stc.invoice_id) AS invoices",
                                "taxable_micros, counted_taxable_micros, tax_micros, invoice_count",
                                ""};
// A filing's: one jurisdiction's (?3) taxable amounts and tax, off the
// report index alone; its counted taxable amounts and invoices are 0.
const CollectedRead kFilingRead{
    {"sales_tax_collected stc INDEXED BY idx_sales_tax_collected_report",
     "sales_tax_collected stc INDEXED BY idx_sales_tax_collected_unmonthly_date", "stc.invoice_date",
     "stc.jurisdiction_id = ?3"},
    "MONEY_SUM(stc.taxable_amount) AS taxable, '0' AS counted, MONEY_SUM(stc.tax_amount) AS tax, 0 AS invoices",
    "taxable_micros, 0, tax_micros, 0",
    " AND jurisdiction_id = ?3"};

// The period's rows of tax collected summed per jurisdiction, for the
// report (every jurisdiction) or a filing (one): the whole months from the
// sums kept per month, the days at the edges from the rows, grouped in SQL
// (a few jurisdictions; MONEY_SUM adds a row for less than a call back here
// does). An invoice's rows of a jurisdiction share its one date, so each
// invoice is counted in one pass, once; the counts of an invoice whose rows
// were dated apart are mended by count_invoices_dated_apart.
Result<SumsByJurisdiction> collected_sums(db::Connection& c, std::string_view start, std::string_view end,
                                          std::optional<std::int64_t> jurisdiction) {
    SumsByJurisdiction sums;
    auto read = [&](std::string_view sql, std::string_view from, std::string_view to, auto&& on_row) {
        return jurisdiction ? c.query_each(sql, on_row, from, to, *jurisdiction) : c.query_each(sql, on_row, from, to);
    };
    const CollectedRead& read_of = jurisdiction ? kFilingRead : kReportRead;
    const std::string months =
        fmt::format("SELECT jurisdiction_id, {} FROM sales_tax_month_totals WHERE month >= ?1 AND month <= ?2{}",
                    read_of.month_columns, read_of.months_of);
    TRY(common::sum_by_months(
        start, end,
        [&](std::string_view first, std::string_view last, int sign) {
            return read(months, first, last, [&](const db::Row& r) -> Status {
                CollectedSums& s = sums[r.integer_as_summed(0)];
                const __int128 k = sign;
                s.taxable += money::Sum::of_micros(k * r.integer_as_summed(1));
                s.counted_taxable += money::Sum::of_micros(k * r.integer_as_summed(2));
                s.tax += money::Sum::of_micros(k * r.integer_as_summed(3));
                s.invoices += sign * r.integer_as_summed(4);
                return {};
            });
        },
        common::NoYears{},
        [&](common::Pass p, std::string_view from, std::string_view to, int sign) {
            const common::PassSql pass = read_of.rows.pass(p);
            return read(
                fmt::format("SELECT stc.jurisdiction_id AS jurisdiction, {} FROM {}{} GROUP BY stc.jurisdiction_id",
                            read_of.row_columns, pass.from, pass.where),
                from, to, [&](const db::Row& r) -> Status {
                    CollectedSums& s = sums[r.integer_as_summed(0)];
                            // Negated exactly, a pass taken out takes out what it put in.
                    auto add = [&](money::Sum& to, std::string_view column) -> Status {
                        const __int128 m = TRY(money_sum::column(r, column)).micros();
                        to += money::Sum::of_micros(sign * m);
                        return {};
                    };
                    TRY(add(s.taxable, "taxable"));
                    TRY(add(s.counted_taxable, "counted"));
                    TRY(add(s.tax, "tax"));
                    s.invoices += sign * r.integer_as_summed(4);
                    return {};
                });
        }));
    return sums;
}

// A jurisdiction with an invoice whose rows of it carry more than one date
// (a row recorded by hand) has that invoice in more than one pass: its
// count is the distinct invoices of its rows of the period.
Status count_invoices_dated_apart(db::Connection& c, std::string_view start, std::string_view end,
                                  SumsByJurisdiction& sums) {
    return c.query_each(
        "SELECT tj.id, (SELECT COUNT(DISTINCT stc.invoice_id) FROM sales_tax_collected stc"
        " WHERE stc.jurisdiction_id = tj.id AND stc.invoice_date >= ?1 AND stc.invoice_date <= ?2)"
        " FROM tax_jurisdictions tj WHERE tj.id IN (SELECT jurisdiction_id FROM sales_tax_invoices_dated_apart)",
        [&](const db::Row& r) -> Status {
            sums[TRY(r.get<std::int64_t>(0))].invoices = TRY(r.get<std::int64_t>(1));
            return {};
        },
        start, end);
}

// The active jurisdictions by name, each line's figures filled from the sums.
const char* const kActiveJurisdictions =
    "SELECT id AS jurisdiction_id, name AS jurisdiction_name, jurisdiction_type, state_code, tax_rate,"
    " 0 AS invoice_count FROM tax_jurisdictions WHERE is_active = 1 ORDER BY name, id";

// The days are whole calendar days from today (?2) to the due date: a
// filing due tomorrow is 1 day away, one due yesterday -1. The estimate is
// the tax of the month before the due date, from window_start (the
// engine's month step back) up to the due date left out. A stored date
// that is not a date ("YYYY-MM-DD" of a real day) has no days to count and
// is passed over.
const std::string kUpcoming =
    "SELECT tj.id AS jurisdiction_id, tj.name AS jurisdiction_name, tj.filing_frequency AS filing_frequency,"
    " tj.next_filing_date AS next_filing_date,"
    " CAST(julianday(tj.next_filing_date) - julianday(?2) AS INTEGER) AS days_until_due,"
    " date(tj.next_filing_date, '-1 month') AS window_start"
    " FROM tax_jurisdictions tj WHERE tj.is_active = 1 AND date(tj.next_filing_date) IS tj.next_filing_date"
    " AND tj.next_filing_date <= date(?2, '+' || ?1 || ' days') ORDER BY tj.next_filing_date";

// The tax of a jurisdiction's rows from `from` up to `before`, left out.
Result<Money> tax_before(db::Connection& c, std::int64_t jurisdiction, std::string_view from, std::string_view before) {
    auto sums = TRY(collected_sums(c, from, before, jurisdiction));
    money::Sum tax = sums[jurisdiction].tax;
    tax -= TRY(c.query_row(
        "SELECT MONEY_SUM(tax_amount) AS tax FROM sales_tax_collected WHERE jurisdiction_id = ?1 AND invoice_date = ?2",
        [](const db::Row& r) { return money_sum::column(r, "tax"); }, jurisdiction, before));
    return tax.money();
}

}  // namespace

Result<SalesTaxFiling> compute_sales_tax_filing(db::Database& db, std::int64_t jurisdiction_id,
                                                std::string_view period_start, std::string_view period_end) {
    auto g = db.lock();  // one state of the books for the lookup and the sums
    TaxJurisdiction j = TRY(load_tax_jurisdiction(db, jurisdiction_id));
    SalesTaxFiling f;
    f.jurisdiction_id = jurisdiction_id;
    f.period_start = std::string(period_start);
    f.period_end = std::string(period_end);
    f.gross_sales = TRY(jurisdiction_gross_sales(g.connection(), jurisdiction_id, period_start, period_end));
    auto sums = TRY(collected_sums(g.connection(), period_start, period_end, jurisdiction_id));
    const CollectedSums& collected = sums[jurisdiction_id];
    f.taxable_sales = collected.taxable.money();
    // What the jurisdiction's invoices sold untaxed or at another's rate.
    f.exempt_sales = f.gross_sales - f.taxable_sales;
    f.tax_collected = collected.tax.money();
    f.tax_due = f.tax_collected;
    f.status = SalesTaxFilingStatus::draft;
    f.jurisdiction_name = j.name;
    return f;
}

Result<SalesTaxReport> sales_tax_report(db::Database& db, std::string_view period_start, std::string_view period_end) {
    auto g = db.lock();
    SalesTaxReport rep;
    rep.period_start = std::string(period_start);
    rep.period_end = std::string(period_end);
    auto sums = TRY(collected_sums(g.connection(), period_start, period_end, std::nullopt));
    TRY(count_invoices_dated_apart(g.connection(), period_start, period_end, sums));
    rep.jurisdictions = TRY(g->query_all(kActiveJurisdictions, db::read_record<SalesTaxReportLine>));
    // The period's taxable sales over the active jurisdictions, each sale
    // once, rounded once.
    money::Sum counted_taxable;
    for (auto& l : rep.jurisdictions) {
        if (auto s = sums.find(l.jurisdiction_id); s != sums.end()) {
            l.total_taxable_sales = s->second.taxable.money();
            l.total_tax_collected = s->second.tax.money();
            l.invoice_count = s->second.invoices;
            counted_taxable += s->second.counted_taxable;
        }
        rep.total_tax_collected += l.total_tax_collected;
    }
    rep.total_gross_sales = TRY(gross_sales(g.connection(), period_start, period_end));
    rep.total_taxable_sales = counted_taxable.money();
    rep.total_exempt_sales = rep.total_gross_sales - rep.total_taxable_sales;
    return rep;
}

Result<std::vector<UpcomingFiling>> list_upcoming_filings(db::Database& db, std::int64_t days_ahead,
                                                          std::string_view today) {
    auto g = db.lock();
    std::vector<std::pair<UpcomingFiling, std::string>> due = TRY(g->query_all(
        kUpcoming,
        [](const db::Row& r) -> Result<std::pair<UpcomingFiling, std::string>> {
            return std::pair{TRY(db::read_record<UpcomingFiling>(r)),
                             TRY(r.get<std::string>(r.column_index("window_start")))};
        },
        days_ahead, today));
    std::vector<UpcomingFiling> out;
    out.reserve(due.size());
    for (auto& [u, window_start] : due) {
        u.estimated_tax_due = TRY(tax_before(g.connection(), u.jurisdiction_id, window_start, u.next_filing_date));
        out.push_back(std::move(u));
    }
    return out;
}

}  // namespace corvanta::sales_tax
