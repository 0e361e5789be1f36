#include "services/reports/party.hpp"

#include "core/money.hpp"
#include "services/common/validators.hpp"
#include "services/ledger/trial_balance.hpp"
#include "services/sales/customer_service.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace corvanta::reports {

namespace {

template <typename T>
Result<T> column(const db::Row& r, std::string_view name) {
    return r.get<T>(r.column_index(name));
}

// One party's documents of the period: how many, the amount the report
// lists for them, their totals and what they still owe; the paid part is
// the difference of the last two, exact before it is rounded.
struct PartySummary {
    std::int64_t id = 0;
    std::string name;
    std::int64_t count = 0;
    money::Sum amount;
    money::Sum total;
    money::Sum outstanding;

    money::Sum paid() const { return total - outstanding; }
};

// Lists the documents' totals; a report that lists another amount sets it.
Result<PartySummary> party_summary_from_row(const db::Row& r, std::string name) {
    PartySummary s;
    s.id = TRY(column<std::int64_t>(r, "id"));
    s.name = std::move(name);
    s.count = TRY(column<std::int64_t>(r, "document_count"));
    s.total = TRY(ledger::money_sum_column(r, "total"));
    s.outstanding = TRY(ledger::money_sum_column(r, "outstanding"));
    s.amount = s.total;
    return s;
}

// Largest listed amount first; equal amounts keep the query's order (by id).
void largest_amount_first(std::vector<PartySummary>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const PartySummary& a, const PartySummary& b) {
        return a.amount.micros() > b.amount.micros();
    });
}

// The period's documents are found through their date index first (CROSS
// JOIN keeps that order): a year is a small slice of years of books, and
// the planner, left alone, walks every line or every party's documents.
#define PARTY_SUMS " COUNT(*) AS document_count, MONEY_SUM(d.total) AS total, MONEY_SUM(d.balance_due) AS outstanding"

// A margin in percent of the revenue; nothing earned gives 0.
double margin_pct(Money profit, Money revenue) {
    if (revenue.sign() <= 0) return 0;
    return static_cast<double>(profit.cents()) / static_cast<double>(revenue.cents()) * 100.0 + 0.0;
}

struct MarginRow {
    ProfitMarginItem item;
    Money revenue, cost;
};

// The revenue of the lines summed by a margin statement: their nets, the
// line totals less the sales tax they carry, which is owed, not earned.
#define LINE_NETS " MONEY_SUM(li.line_total) AS line_totals, MONEY_SUM(li.tax_amount) AS line_tax"
Result<Money> line_nets(const db::Row& r) {
    return (TRY(ledger::money_sum_column(r, "line_totals")) - TRY(ledger::money_sum_column(r, "line_tax"))).money();
}

// Lines of issued invoices (i) dated in the range (?1 to ?2).
#define COUNTED_LINES                                                                              \
    " WHERE i.invoice_date >= ?1 AND i.invoice_date <= ?2 AND i.status NOT IN ('draft', 'void')"

Result<MarginRow> product_margin_from_row(const db::Row& r) {
    MarginRow m;
    ProfitMarginItem& it = m.item;
    it.id = TRY(column<std::int64_t>(r, "id"));
    it.sku_or_code = TRY(column<std::optional<std::string>>(r, "sku_or_code"));
    it.name = TRY(column<std::string>(r, "name"));
    it.unit_cost = TRY(column<double>(r, "unit_cost")) + 0.0;
    money::Sum units = TRY(ledger::money_sum_column(r, "units_sold"));
    m.revenue = TRY(line_nets(r));
    // Every line is costed at the product's present cost price, so the
    // cost is that price times the units sold, to the cent.
    it.units_sold = units.amount();
    m.cost = Money::round(it.unit_cost * it.units_sold);
    it.total_revenue = m.revenue;
    it.total_cost = m.cost;
    it.gross_profit = m.revenue - m.cost;
    it.profit_margin_pct = margin_pct(it.gross_profit, m.revenue);
    it.item_type = "product";
    return m;
}

Result<MarginRow> service_margin_from_row(const db::Row& r) {
    MarginRow m;
    ProfitMarginItem& it = m.item;
    it.id = TRY(column<std::int64_t>(r, "id"));
    it.sku_or_code = TRY(column<std::optional<std::string>>(r, "sku_or_code"));
    it.name = TRY(column<std::string>(r, "name"));
    it.units_sold = TRY(ledger::money_sum_column(r, "units_sold")).amount();
    m.revenue = TRY(line_nets(r));
    // A service has no cost of its own: all it earns is profit.
    it.total_revenue = m.revenue;
    it.gross_profit = it.total_revenue;
    it.profit_margin_pct = 100;
    it.item_type = "service";
    return m;
}

// Largest profit first (equal profits by id), added into the totals.
std::vector<ProfitMarginItem> by_profit(std::vector<MarginRow> rows, Money& revenue, Money& cost) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MarginRow& a, const MarginRow& b) { return a.revenue - a.cost > b.revenue - b.cost; });
    std::vector<ProfitMarginItem> items;
    items.reserve(rows.size());
    for (auto& r : rows) {
        revenue += r.revenue;
        cost += r.cost;
        items.push_back(std::move(r.item));
    }
    return items;
}

}  // namespace

Result<IncomeByCustomerReport> income_by_customer(db::Database& db, std::string_view start_date,
                                                  std::string_view end_date) {
    auto g = db.lock();
    // The income is the revenue the invoices earned: their lines' nets
    // (the subtotal) less the document's discount, without the sales tax,
    // as the sales entry credits revenue. Paid and outstanding stay what
    // the customer paid and owes, tax included.
    auto rows = TRY(g->query_all(
        "SELECT c.id AS id, c.company_name AS company_name, c.first_name AS first_name, c.last_name AS last_name," PARTY_SUMS
        ", MONEY_SUM(d.subtotal) AS subtotal, MONEY_SUM(d.discount_amount) AS discount"
        " FROM invoices d CROSS JOIN customers c ON c.id = d.customer_id"
        " WHERE d.invoice_date >= ?1 AND d.invoice_date <= ?2 AND d.status NOT IN ('void', 'draft')"
        " GROUP BY c.id ORDER BY c.id",
        [](const db::Row& r) -> Result<PartySummary> {
            PartySummary s = TRY(party_summary_from_row(r, TRY(sales::customer_name_from_row(r))));
            s.amount = TRY(ledger::money_sum_column(r, "subtotal")) - TRY(ledger::money_sum_column(r, "discount"));
            return s;
        },
        start_date, end_date));
    largest_amount_first(rows);
    IncomeByCustomerReport report;
    report.start_date = std::string(start_date);
    report.end_date = std::string(end_date);
    money::Sum income;
    report.customers.reserve(rows.size());
    for (const auto& p : rows) {
        report.customers.push_back({p.id, p.name, p.count, p.amount.money(), p.paid().money(), p.outstanding.money()});
        income += p.amount;
    }
    report.total_income = income.money();
    return report;
}

Result<ExpenseByVendorReport> expense_by_vendor(db::Database& db, std::string_view start_date,
                                                std::string_view end_date) {
    auto g = db.lock();
    auto rows = TRY(g->query_all(
        "SELECT v.id AS id, v.company_name AS company_name," PARTY_SUMS
        " FROM bills d CROSS JOIN vendors v ON v.id = d.vendor_id"
        " WHERE d.bill_date >= ?1 AND d.bill_date <= ?2 AND d.status != 'void' GROUP BY v.id ORDER BY v.id",
        [](const db::Row& r) -> Result<PartySummary> {
            return party_summary_from_row(r, TRY(column<std::string>(r, "company_name")));
        },
        start_date, end_date));
    largest_amount_first(rows);
    ExpenseByVendorReport report;
    report.start_date = std::string(start_date);
    report.end_date = std::string(end_date);
    money::Sum expenses;
    report.vendors.reserve(rows.size());
    for (const auto& p : rows) {
        report.vendors.push_back({p.id, p.name, p.count, p.total.money(), p.paid().money(), p.outstanding.money()});
        expenses += p.total;
    }
    report.total_expenses = expenses.money();
    return report;
}

Result<ProfitMarginReport> profit_margin(db::Database& db, std::string_view start_date, std::string_view end_date) {
    auto g = db.lock();
    auto products =
        TRY(g->query_all("SELECT p.id AS id, p.sku AS sku_or_code, p.name AS name, p.cost_price AS unit_cost,"
                         " MONEY_SUM(li.quantity) AS units_sold," LINE_NETS
                         " FROM invoices i CROSS JOIN invoice_line_items li ON li.invoice_id = i.id"
                         " JOIN products p ON p.id = li.product_id" COUNTED_LINES " GROUP BY p.id ORDER BY p.id",
                         product_margin_from_row, start_date, end_date));
    auto services =
        TRY(g->query_all("SELECT s.id AS id, s.code AS sku_or_code, s.name AS name,"
                         " MONEY_SUM(li.quantity) AS units_sold," LINE_NETS
                         " FROM invoices i CROSS JOIN invoice_line_items li ON li.invoice_id = i.id"
                         " JOIN services s ON s.id = li.service_id" COUNTED_LINES " GROUP BY s.id ORDER BY s.id",
                         service_margin_from_row, start_date, end_date));
    ProfitMarginReport report;
    report.start_date = std::string(start_date);
    report.end_date = std::string(end_date);
    Money revenue, cost;
    report.products = by_profit(std::move(products), revenue, cost);
    report.services = by_profit(std::move(services), revenue, cost);
    report.total_revenue = revenue;
    report.total_cost = cost;
    report.total_profit = revenue - cost;
    report.overall_margin_pct = margin_pct(report.total_profit, revenue);
    return report;
}

Money default_1099_threshold(std::int32_t tax_year) { return Money::from_cents(tax_year >= 2026 ? 2'000'00 : 600'00); }

Result<Vendor1099Report> report_1099(db::Database& db, std::int32_t tax_year, std::optional<Money> threshold) {
    if (threshold) {
        TRY(common::validate_amount(*threshold, "Threshold"));
        TRY(common::validate_non_negative(*threshold, "Threshold"));
    }
    Vendor1099Report report;
    report.tax_year = tax_year;
    report.threshold = threshold.value_or(default_1099_threshold(tax_year));
    const std::string start = fmt::format("{}-01-01", tax_year);
    const std::string end = fmt::format("{}-12-31", tax_year);
    auto g = db.lock();
    auto rows = TRY(g->query_all(
        "SELECT v.id AS vendor_id, v.vendor_number, v.company_name, v.contact_name, v.address_line1,"
        " v.address_line2, v.city, v.state, v.postal_code, v.tax_id, COALESCE(v.tax_id_type, 'ein') AS tax_id_type,"
        " MONEY_SUM(bp.amount) AS total_payments, COUNT(bp.id) AS payment_count"
        " FROM vendors v LEFT JOIN bills b ON b.vendor_id = v.id AND b.status != 'void'"
        " LEFT JOIN bill_payments bp ON bp.bill_id = b.id AND bp.payment_date >= ?1 AND bp.payment_date <= ?2"
        " WHERE v.is_1099_eligible = 1 GROUP BY v.id ORDER BY v.company_name COLLATE BINARY, v.id",
        [](const db::Row& r) -> Result<std::pair<Vendor1099Item, money::Sum>> {
            Vendor1099Item v;
            v.vendor_id = TRY(column<std::int64_t>(r, "vendor_id"));
            v.vendor_number = TRY(column<std::optional<std::string>>(r, "vendor_number"));
            v.company_name = TRY(column<std::string>(r, "company_name"));
            v.contact_name = TRY(column<std::optional<std::string>>(r, "contact_name"));
            v.address_line1 = TRY(column<std::optional<std::string>>(r, "address_line1"));
            v.address_line2 = TRY(column<std::optional<std::string>>(r, "address_line2"));
            v.city = TRY(column<std::optional<std::string>>(r, "city"));
            v.state = TRY(column<std::optional<std::string>>(r, "state"));
            v.postal_code = TRY(column<std::optional<std::string>>(r, "postal_code"));
            v.tax_id = TRY(column<std::optional<std::string>>(r, "tax_id"));
            v.tax_id_type = TRY(column<std::string>(r, "tax_id_type"));
            money::Sum paid = TRY(ledger::money_sum_column(r, "total_payments"));
            v.total_payments = paid.money();
            v.payment_count = TRY(column<std::int32_t>(r, "payment_count"));
            return std::pair{std::move(v), paid};
        },
        start, end));
    report.total_vendors = static_cast<std::int32_t>(rows.size());
    // Judged on the payments' rounded total, as listed.
    money::Sum reportable;
    for (auto& [vendor, paid] : rows) {
        if (vendor.total_payments < report.threshold) continue;
        reportable += paid;
        report.vendors.push_back(std::move(vendor));
    }
    report.vendors_above_threshold = static_cast<std::int32_t>(report.vendors.size());
    report.total_reportable_payments = reportable.money();
    return report;
}

}  // namespace corvanta::reports
