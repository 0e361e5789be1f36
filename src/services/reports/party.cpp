#include "services/reports/party.hpp"

#include "services/ledger/trial_balance.hpp"
#include "core/money.hpp"
#include "services/sales/customer_service.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace corvanta::reports {

namespace {

template <typename T>
Result<T> column(const db::Row& r, std::string_view name) {
    return r.get<T>(r.column_index(name));
}

// One party's documents of the period: how many, their totals and what
// they still owe; the paid part is the difference, exact in millionths.
struct PartySummary {
    std::int64_t id = 0;
    std::string name;
    std::int64_t count = 0;
    money::Sum total;
    money::Sum outstanding;

    money::Sum paid() const { return total - outstanding; }
};

Result<PartySummary> party_summary_from_row(const db::Row& r, std::string name) {
    PartySummary s;
    s.id = TRY(column<std::int64_t>(r, "id"));
    s.name = std::move(name);
    s.count = TRY(column<std::int64_t>(r, "document_count"));
    s.total = TRY(ledger::money_sum_column(r, "total"));
    s.outstanding = TRY(ledger::money_sum_column(r, "outstanding"));
    return s;
}

// Largest total first; equal totals keep the query's order (by id).
void largest_total_first(std::vector<PartySummary>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const PartySummary& a, const PartySummary& b) {
        return a.total.micros() > b.total.micros();
    });
}

// The period's documents are found through their date index first (CROSS
// JOIN keeps that order): a year is a small slice of years of books, and
// the planner, left alone, walks every line or every party's documents.
#define PARTY_SUMS " COUNT(*) AS document_count, MONEY_SUM(d.total) AS total, MONEY_SUM(d.balance_due) AS outstanding"

// A margin in percent of the revenue; nothing earned gives 0.
double margin_pct(const money::Sum& profit, const money::Sum& revenue) {
    if (revenue.sign() <= 0) return 0;
    return static_cast<double>(profit.micros()) / static_cast<double>(revenue.micros()) * 100.0 + 0.0;
}

struct MarginRow {
    ProfitMarginItem item;
    money::Sum revenue, cost;
};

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
    m.revenue = TRY(ledger::money_sum_column(r, "total_revenue"));
    // Every line is costed at the product's present cost price, so the
    // cost is that price times the units sold.
    m.cost = money::Sum().add(it.unit_cost * units.amount());
    it.units_sold = units.amount();
    it.total_revenue = m.revenue.amount();
    it.total_cost = m.cost.amount();
    it.gross_profit = (m.revenue - m.cost).amount();
    it.profit_margin_pct = margin_pct(m.revenue - m.cost, m.revenue);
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
    m.revenue = TRY(ledger::money_sum_column(r, "total_revenue"));
    // A service has no cost of its own: all it earns is profit.
    it.total_revenue = m.revenue.amount();
    it.gross_profit = it.total_revenue;
    it.profit_margin_pct = 100;
    it.item_type = "service";
    return m;
}

// Largest profit first (equal profits by id), added into the totals.
std::vector<ProfitMarginItem> by_profit(std::vector<MarginRow> rows, money::Sum& revenue, money::Sum& cost) {
    std::stable_sort(rows.begin(), rows.end(), [](const MarginRow& a, const MarginRow& b) {
        return (a.revenue - a.cost).micros() > (b.revenue - b.cost).micros();
    });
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
    auto rows = TRY(g->query_all(
        "SELECT c.id AS id, c.company_name AS company_name, c.first_name AS first_name, c.last_name AS last_name,"
        PARTY_SUMS " FROM invoices d CROSS JOIN customers c ON c.id = d.customer_id"
        " WHERE d.invoice_date >= ?1 AND d.invoice_date <= ?2 AND d.status NOT IN ('void', 'draft')"
        " GROUP BY c.id ORDER BY c.id",
        [](const db::Row& r) -> Result<PartySummary> {
            return party_summary_from_row(r, TRY(sales::customer_name_from_row(r)));
        },
        start_date, end_date));
    largest_total_first(rows);
    IncomeByCustomerReport report;
    report.start_date = std::string(start_date);
    report.end_date = std::string(end_date);
    money::Sum income;
    report.customers.reserve(rows.size());
    for (const auto& p : rows) {
        report.customers.push_back(
            {p.id, p.name, p.count, p.total.amount(), p.paid().amount(), p.outstanding.amount()});
        income += p.total;
    }
    report.total_income = income.amount();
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
    largest_total_first(rows);
    ExpenseByVendorReport report;
    report.start_date = std::string(start_date);
    report.end_date = std::string(end_date);
    money::Sum expenses;
    report.vendors.reserve(rows.size());
    for (const auto& p : rows) {
        report.vendors.push_back({p.id, p.name, p.count, p.total.amount(), p.paid().amount(), p.outstanding.amount()});
        expenses += p.total;
    }
    report.total_expenses = expenses.amount();
    return report;
}

Result<ProfitMarginReport> profit_margin(db::Database& db, std::string_view start_date, std::string_view end_date) {
    auto g = db.lock();
    auto products = TRY(g->query_all(
        "SELECT p.id AS id, p.sku AS sku_or_code, p.name AS name, p.cost_price AS unit_cost,"
        " MONEY_SUM(li.quantity) AS units_sold, MONEY_SUM(li.line_total) AS total_revenue"
        " FROM invoices i CROSS JOIN invoice_line_items li ON li.invoice_id = i.id"
        " JOIN products p ON p.id = li.product_id"
        COUNTED_LINES " GROUP BY p.id ORDER BY p.id",
        product_margin_from_row, start_date, end_date));
    auto services = TRY(g->query_all(
        "SELECT s.id AS id, s.code AS sku_or_code, s.name AS name,"
        " MONEY_SUM(li.quantity) AS units_sold, MONEY_SUM(li.line_total) AS total_revenue"
        " FROM invoices i CROSS JOIN invoice_line_items li ON li.invoice_id = i.id"
        " JOIN services s ON s.id = li.service_id"
        COUNTED_LINES " GROUP BY s.id ORDER BY s.id",
        service_margin_from_row, start_date, end_date));
    ProfitMarginReport report;
    report.start_date = std::string(start_date);
    report.end_date = std::string(end_date);
    money::Sum revenue, cost;
    report.products = by_profit(std::move(products), revenue, cost);
    report.services = by_profit(std::move(services), revenue, cost);
    report.total_revenue = revenue.amount();
    report.total_cost = cost.amount();
    report.total_profit = (revenue - cost).amount();
    report.overall_margin_pct = margin_pct(revenue - cost, revenue);
    return report;
}

Result<Vendor1099Report> report_1099(db::Database& db, std::int32_t tax_year, std::optional<double> threshold) {
    Vendor1099Report report;
    report.tax_year = tax_year;
    report.threshold = threshold.value_or(kDefault1099Threshold);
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
            v.total_payments = paid.amount();
            v.payment_count = TRY(column<std::int32_t>(r, "payment_count"));
            return std::pair{std::move(v), paid};
        },
        start, end));
    report.total_vendors = static_cast<std::int32_t>(rows.size());
    // Judged in millionths, so 600.00 reached by cents adding up to a hair
    // below it in binary still counts.
    const std::int64_t bar = money::micros(report.threshold);
    money::Sum reportable;
    for (auto& [vendor, paid] : rows) {
        if (paid.micros() < bar) continue;
        reportable += paid;
        report.vendors.push_back(std::move(vendor));
    }
    report.vendors_above_threshold = static_cast<std::int32_t>(report.vendors.size());
    report.total_reportable_payments = reportable.amount();
    return report;
}

}  // namespace corvanta::reports
