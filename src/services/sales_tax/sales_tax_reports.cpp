// Sales-tax figures, summed exactly (MONEY_SUM) and answered to the cent.
// Periods are compared as "YYYY-MM-DD" texts, both ends included.
#include "services/sales_tax/sales_tax_reports.hpp"

#include "db/document_status.hpp"
#include "db/money_sum.hpp"
#include "db/record_rows.hpp"
#include "services/sales_tax/jurisdictions.hpp"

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

Result<Money> gross_sales(db::Connection& c, std::string_view start, std::string_view end) {
    return c.query_row(kGrossSales, read_gross, start, end);
}

Result<Money> jurisdiction_gross_sales(db::Connection& c, std::int64_t jurisdiction_id, std::string_view start,
                                       std::string_view end) {
    return c.query_row(kGrossSales + kJurisdictionSale, read_gross, start, end, jurisdiction_id);
}

// The period's taxable sales, each sale once though a state and a city
// both taxed it (counted_taxable_amount), over the active jurisdictions.
const std::string kCountedTaxable =
    "SELECT MONEY_SUM(COALESCE(stc.counted_taxable_amount, stc.taxable_amount)) AS taxable"
    " FROM sales_tax_collected stc JOIN tax_jurisdictions tj ON tj.id = stc.jurisdiction_id"
    " WHERE tj.is_active = 1 AND stc.invoice_date >= ?1 AND stc.invoice_date <= ?2";

const std::string kReportLines =
    "SELECT tj.id AS jurisdiction_id, tj.name AS jurisdiction_name, tj.jurisdiction_type AS jurisdiction_type,"
    " tj.state_code AS state_code, tj.tax_rate AS tax_rate, MONEY_SUM(stc.taxable_amount) AS total_taxable,"
    " MONEY_SUM(stc.tax_amount) AS total_tax, COUNT(DISTINCT stc.invoice_id) AS invoice_count"
    " FROM tax_jurisdictions tj LEFT JOIN sales_tax_collected stc ON stc.jurisdiction_id = tj.id"
    " AND stc.invoice_date >= ?1 AND stc.invoice_date <= ?2"
    " WHERE tj.is_active = 1 GROUP BY tj.id ORDER BY tj.name";

Result<SalesTaxReportLine> report_line_from_row(const db::Row& r) {
    SalesTaxReportLine l = TRY(db::read_record<SalesTaxReportLine>(r));
    l.total_taxable_sales = TRY(money_sum::column(r, "total_taxable")).money();
    l.total_tax_collected = TRY(money_sum::column(r, "total_tax")).money();
    return l;
}

// The days are whole calendar days from today (?2) to the due date: a
// filing due tomorrow is 1 day away, one due yesterday -1. The estimate is
// the tax of the month before the due date, the due date left out. A stored
// date that is not a date ("YYYY-MM-DD" of a real day) has no days to count
// and is passed over.
const std::string kUpcoming =
    "SELECT tj.id AS jurisdiction_id, tj.name AS jurisdiction_name, tj.filing_frequency AS filing_frequency,"
    " tj.next_filing_date AS next_filing_date,"
    " CAST(julianday(tj.next_filing_date) - julianday(?2) AS INTEGER) AS days_until_due,"
    " (SELECT MONEY_SUM(stc.tax_amount) FROM sales_tax_collected stc WHERE stc.jurisdiction_id = tj.id"
    " AND stc.invoice_date >= date(tj.next_filing_date, '-1 month') AND stc.invoice_date < tj.next_filing_date)"
    " AS estimated_tax"
    " FROM tax_jurisdictions tj WHERE tj.is_active = 1 AND date(tj.next_filing_date) IS tj.next_filing_date"
    " AND tj.next_filing_date <= date(?2, '+' || ?1 || ' days') ORDER BY tj.next_filing_date";

Result<UpcomingFiling> upcoming_from_row(const db::Row& r) {
    UpcomingFiling u = TRY(db::read_record<UpcomingFiling>(r));
    u.estimated_tax_due = TRY(money_sum::column(r, "estimated_tax")).money();
    return u;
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
    auto sums = TRY(g->query_row(
        "SELECT MONEY_SUM(taxable_amount) AS taxable, MONEY_SUM(tax_amount) AS tax FROM sales_tax_collected"
        " WHERE jurisdiction_id = ?1 AND invoice_date >= ?2 AND invoice_date <= ?3",
        [](const db::Row& r) -> Result<std::pair<Money, Money>> {
            return std::pair{TRY(money_sum::column(r, "taxable")).money(), TRY(money_sum::column(r, "tax")).money()};
        },
        jurisdiction_id, period_start, period_end));
    f.taxable_sales = sums.first;
    // What the jurisdiction's invoices sold untaxed or at another's rate.
    f.exempt_sales = f.gross_sales - f.taxable_sales;
    f.tax_collected = sums.second;
    f.tax_due = sums.second;
    f.status = SalesTaxFilingStatus::draft;
    f.jurisdiction_name = j.name;
    return f;
}

Result<SalesTaxReport> sales_tax_report(db::Database& db, std::string_view period_start, std::string_view period_end) {
    auto g = db.lock();
    SalesTaxReport rep;
    rep.period_start = std::string(period_start);
    rep.period_end = std::string(period_end);
    rep.jurisdictions = TRY(g->query_all(kReportLines, report_line_from_row, period_start, period_end));
    rep.total_gross_sales = TRY(gross_sales(g.connection(), period_start, period_end));
    for (const auto& l : rep.jurisdictions) rep.total_tax_collected += l.total_tax_collected;
    rep.total_taxable_sales = TRY(g->query_row(
        kCountedTaxable, [](const db::Row& r) -> Result<Money> { return TRY(money_sum::column(r, "taxable")).money(); },
        period_start, period_end));
    rep.total_exempt_sales = rep.total_gross_sales - rep.total_taxable_sales;
    return rep;
}

Result<std::vector<UpcomingFiling>> list_upcoming_filings(db::Database& db, std::int64_t days_ahead,
                                                          std::string_view today) {
    auto g = db.lock();
    return g->query_all(kUpcoming, upcoming_from_row, days_ahead, today);
}

}  // namespace corvanta::sales_tax
