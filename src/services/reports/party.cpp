#include "services/reports/party.hpp"

#include "core/money.hpp"
#include "db/document_status.hpp"
#include "db/money_sum.hpp"
#include "services/common/month_passes.hpp"
#include "services/common/validators.hpp"
#include "services/sales/customer_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvanta::reports {

namespace {

using common::DatedRows, common::NoYears, common::Pass, common::PassSql, common::sum_by_months, common::YearSums;

// One party's documents of the period: how many, their totals and what
// they still owe; the paid part is the difference of the two, exact before
// it is rounded.
struct PartySummary {
    std::int64_t id = 0;
    std::string name;
    std::int64_t count = 0;
    money::Sum total;
    money::Sum outstanding;

    money::Sum paid() const { return total - outstanding; }
};

// The period's documents of `sql` (party id, total, balance due, off a
// covering index), added per party in one step a document: grouped and
// summed in SQL, a year's documents went through a sorter and the sums
// were called per row; joined to the parties first, each read its party's
// row. A document without a party is left out.
using SumsByParty = std::unordered_map<std::int64_t, PartySummary>;
Status add_by_party(db::Connection& c, const std::string& sql, std::string_view from, std::string_view to, int sign,
                    SumsByParty& sums) {
    return c.query_each(
        sql,
        [&](const db::Row& r) -> Status {
            const auto party = TRY(r.get<std::optional<std::int64_t>>(0));
            if (!party) return {};
            PartySummary& p = sums[*party];
            // Negated exactly, a row taken out takes out what it put in.
            p.count += sign;
            p.total.add(sign * r.number_as_summed(1));
            p.outstanding.add(sign * r.number_as_summed(2));
            return {};
        },
        from, to);
}

// The sums kept per party and month of `sql` (party id, count, total and
// balance in millionths; the months from ?1 to ?2), added per party.
Status add_party_months(db::Connection& c, std::string_view sql, std::string_view first, std::string_view last,
                        int sign, SumsByParty& sums) {
    return c.query_each(
        sql,
        [&](const db::Row& r) -> Status {
            PartySummary& p = sums[r.integer_as_summed(0)];
            p.count += sign * r.integer_as_summed(1);
            p.total += money::Sum::of_micros(static_cast<__int128>(sign) * r.integer_as_summed(2));
            p.outstanding += money::Sum::of_micros(static_cast<__int128>(sign) * r.integer_as_summed(3));
            return {};
        },
        first, last);
}

// The parties of `sql` (id first, in id order) that have documents, each named
// by `name` of its row. A party no longer on file is left out, as the join
// with it did.
template <typename Name>
Result<std::vector<PartySummary>> named_parties(db::Connection& c, const char* sql, SumsByParty& sums, Name name) {
    std::vector<PartySummary> rows;
    if (sums.empty()) return rows;
    rows.reserve(sums.size());
    TRY(c.query_each(sql, [&](const db::Row& r) -> Status {
        const auto id = TRY(r.get<std::int64_t>(0));
        auto found = sums.find(id);
        if (found == sums.end() || found->second.count == 0) return {};  // none, or all taken out again
        PartySummary p = std::move(found->second);
        p.id = id;
        p.name = TRY(name(r));
        rows.push_back(std::move(p));
        return {};
    }));
    return rows;
}

// Largest total first; equal totals keep the query's order (by id).
void largest_total_first(std::vector<PartySummary>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PartySummary& a, const PartySummary& b) { return a.total.micros() > b.total.micros(); });
}

// The period's documents are found through their date index first (CROSS
// JOIN keeps that order): a year is a small slice of years of books, and
// the planner, left alone, walks every line or every party's documents.
// A margin in percent of the revenue; nothing earned gives 0.
double margin_pct(Money profit, Money revenue) {
    if (revenue.sign() <= 0) return 0;
    return static_cast<double>(profit.cents()) / static_cast<double>(revenue.cents()) * 100.0 + 0.0;
}

struct MarginRow {
    ProfitMarginItem item;
    Money revenue, cost;
};

// The sums a party report keeps per party (id, count, total and balance in
// millionths): of the months from ?1 to ?2, and, where kept, of the years
// from ?1 to ?2 and of the months other than 01 to 12 from ?1 to ?2.
struct PartyKept {
    std::string_view months;
    std::string_view years = {}, odd_months = {};
};

// The period's sums per party: what `kept` holds of its months, and from
// `select` (party id, total, balance due) of `docs` the rest.
Result<SumsByParty> sum_by_party(db::Connection& c, const PartyKept& kept, std::string_view select,
                                 const DatedRows& docs, std::string_view start_date, std::string_view end_date) {
    SumsByParty sums;
    auto kept_sums = [&](std::string_view sql) {
        return [&c, &sums, sql](std::string_view first, std::string_view last, int sign) {
            return add_party_months(c, sql, first, last, sign, sums);
        };
    };
    auto rows = [&](Pass p, std::string_view from, std::string_view to, int sign) {
        const PassSql pass = docs.pass(p);
        return add_by_party(c, fmt::format("{} FROM {}{}", select, pass.from, pass.where), from, to, sign, sums);
    };
    if (kept.years.empty()) {
        TRY(sum_by_months(start_date, end_date, kept_sums(kept.months), NoYears{}, rows));
    } else {
        auto odd_months = [&, sql = kept.odd_months](std::string_view first, std::string_view last) {
            return add_party_months(c, sql, first, last, 1, sums);
        };
        TRY(sum_by_months(start_date, end_date, kept_sums(kept.months), YearSums{kept_sums(kept.years), odd_months},
                          rows));
    }
    return sums;
}

// Issued invoices: their lines are counted.
const DatedRows kCountedInvoices{"invoices i", "invoices i INDEXED BY idx_invoices_unmonthly_date", "i.invoice_date",
                                 document_status::kCounted.of("i.status")};

// A product's or a service's lines of the period, summed exactly as
// MONEY_SUM sums them (a NULL adds nothing).
struct LineSums {
    money::Sum units, line_totals, line_tax;

    std::int64_t lines = 0;

    // Negated exactly, a line taken out takes out what it put in.
    void add(double quantity, double total, double tax, int sign) {
        units.add(sign * quantity);
        line_totals.add(sign * total);
        line_tax.add(sign * tax);
        lines += sign;
    }
    // The lines' nets: their totals less the sales tax they carry, which is
    // owed, not earned.
    Money revenue() const { return (line_totals - line_tax).money(); }
};

// The sums per item id. Catalog ids are dense, so up to the catalog's
// highest id (within a bound) a lookup is an index into a table; any other
// id goes to a hash table. Hashing each of a period's 80,000 lines cost more
// than reading it.
class SumsById {
public:
    explicit SumsById(std::int64_t highest_id)
        : dense_(static_cast<std::size_t>(std::clamp<std::int64_t>(highest_id + 1, 0, kDenseMax))),
          used_(dense_.size(), false) {}

    LineSums& operator[](std::int64_t id) {
        if (id >= 0 && static_cast<std::size_t>(id) < dense_.size()) {
            if (!used_[static_cast<std::size_t>(id)]) {
                used_[static_cast<std::size_t>(id)] = true;
                ++count_;
            }
            return dense_[static_cast<std::size_t>(id)];
        }
        auto [at, added] = sparse_.try_emplace(id);
        if (added) ++count_;
        return at->second;
    }
    const LineSums* find(std::int64_t id) const {
        if (id >= 0 && static_cast<std::size_t>(id) < dense_.size())
            return used_[static_cast<std::size_t>(id)] ? &dense_[static_cast<std::size_t>(id)] : nullptr;
        auto at = sparse_.find(id);
        return at == sparse_.end() ? nullptr : &at->second;
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    static constexpr std::int64_t kDenseMax = 1 << 17;  // 6 MB of sums at most
    std::vector<LineSums> dense_;
    std::vector<bool> used_;
    std::unordered_map<std::int64_t, LineSums> sparse_;
    std::size_t count_ = 0;
};

// The line columns a margin pass reads, found once per statement.
struct LineColumns {
    int invoice, product, service, quantity, total, tax;
    explicit LineColumns(const db::Row& r)
        : invoice(r.column_index("invoice_id")),
          product(r.column_index("product_id")),
          service(r.column_index("service_id")),
          quantity(r.column_index("quantity")),
          total(r.column_index("line_total")),
          tax(r.column_index("tax_amount")) {}
};

// Each of the period's 80,000 lines is read as the sums read it, unchecked:
// checked reads took more time than the rest of the report.
void add_line(const db::Row& r, const LineColumns& at, int sign, SumsById& products, SumsById& services) {
    const std::int64_t product = r.integer_as_summed(at.product), service = r.integer_as_summed(at.service);
    if (!product && !service) return;  // NULL: no item
    const double quantity = r.number_as_summed(at.quantity), total = r.number_as_summed(at.total),
                 tax = r.number_as_summed(at.tax);
    if (product) products[product].add(quantity, total, tax, sign);
    if (service) services[service].add(quantity, total, tax, sign);
}

// Read the lines in one range of idx_invoice_items_margin_net while the
// period's invoices hold at least this share of the invoice ids the range
// spans; past it, each invoice's lines are looked up on their own.
constexpr std::int64_t kSpanPerCountedInvoice = 4;

// The period's lines in one pass, off the covering indexes, summed per
// product and per service in hash tables (grouped in SQL, each list sorted
// every line of the period again). The period's issued invoices come from
// idx_invoices_party_sums; their ids are usually close together (a year of
// them made in turn), and then their lines are one run of the lines' index,
// read in order beside the sorted ids: one descent of the index instead of
// one per invoice.
Status sum_counted_lines(db::Connection& c, const PassSql& pass, std::string_view from_date, std::string_view to_date,
                         int sign, SumsById& products, SumsById& services) {
    std::vector<std::int64_t> ids = TRY(c.query_all(
        fmt::format("SELECT i.id FROM {}{}", pass.from, pass.where),
        [](const db::Row& r) { return r.get<std::int64_t>(0); }, from_date, to_date));
    if (ids.empty()) return {};
    std::sort(ids.begin(), ids.end());
    const std::int64_t span = ids.back() - ids.front() + 1;
    std::optional<LineColumns> at;
    if (span > kSpanPerCountedInvoice * static_cast<std::int64_t>(ids.size()))
        return c.query_each(
            fmt::format("SELECT li.invoice_id AS invoice_id, li.product_id AS product_id, li.service_id AS service_id,"
                        " li.quantity AS quantity, li.line_total AS line_total, li.tax_amount AS tax_amount"
                        " FROM {} CROSS JOIN invoice_line_items li ON li.invoice_id = i.id{}",
                        pass.from, pass.where),
            [&](const db::Row& r) -> Status {
                if (!at) at.emplace(r);
                add_line(r, *at, sign, products, services);
                return {};
            },
            from_date, to_date);
    auto next = ids.begin();
    return c.query_each(
        "SELECT invoice_id, product_id, service_id, quantity, line_total, tax_amount"
        " FROM invoice_line_items INDEXED BY idx_invoice_items_margin_net"
        " WHERE invoice_id >= ?1 AND invoice_id <= ?2 ORDER BY invoice_id",
        [&](const db::Row& r) -> Status {
            if (!at) at.emplace(r);
            const std::int64_t invoice = r.integer_as_summed(at->invoice);
            while (next != ids.end() && *next < invoice) ++next;
            if (next != ids.end() && *next == invoice) add_line(r, *at, sign, products, services);
            return {};  // else a draft's line, a void one's, another period's
        },
        ids.front(), ids.back());
}

// The sums kept beside the lines of the months (or years) of `sql` from
// ?1 to ?2, added (sign 1) or taken out (-1).
Status add_kept_sums(db::Connection& c, const char* sql, std::string_view first, std::string_view last, int sign,
                     SumsById& products, SumsById& services) {
    return c.query_each(
        sql,
        [&](const db::Row& r) -> Status {
            LineSums& sums =
                r.integer_as_summed(0) == 0 ? products[r.integer_as_summed(1)] : services[r.integer_as_summed(1)];
            sums.units += money::Sum::of_micros(static_cast<__int128>(sign) * r.integer_as_summed(2));
            sums.line_totals += money::Sum::of_micros(static_cast<__int128>(sign) * r.integer_as_summed(3));
            sums.line_tax += money::Sum::of_micros(static_cast<__int128>(sign) * r.integer_as_summed(4));
            sums.lines += sign * r.integer_as_summed(5);
            return {};
        },
        first, last);
}

// The columns add_kept_sums reads of the sums kept per item.
#define ITEM_SUMS "SELECT item_kind, item_id, quantity_micros, total_micros, tax_micros, line_count"

// The period's lines summed per item: its months from the sums kept per
// month and year, the rest from the lines.
Status sum_period(db::Connection& c, std::string_view start_date, std::string_view end_date, SumsById& products,
                  SumsById& services) {
    auto kept = [&](const char* sql) {
        return [&, sql](std::string_view first, std::string_view last, int sign) {
            return add_kept_sums(c, sql, first, last, sign, products, services);
        };
    };
    auto odd_months = [odd = kept(ITEM_SUMS " FROM invoice_item_month_totals INDEXED BY idx_invoice_item_odd_months"
                                            " WHERE substr(month, 6, 2) NOT BETWEEN '01' AND '12'"
                                            " AND month >= ?1 AND month <= ?2")](
                          std::string_view first, std::string_view last) { return odd(first, last, 1); };
    return sum_by_months(
        start_date, end_date, kept(ITEM_SUMS " FROM invoice_item_month_totals WHERE month >= ?1 AND month <= ?2"),
        YearSums{kept(ITEM_SUMS " FROM invoice_item_year_totals WHERE year >= ?1 AND year <= ?2"), odd_months},
        [&](Pass p, std::string_view from, std::string_view to, int sign) {
            return sum_counted_lines(c, kCountedInvoices.pass(p), from, to, sign, products, services);
        });
}

#undef ITEM_SUMS

MarginRow product_margin(ProfitMarginItem it, const LineSums& sums) {
    MarginRow m;
    m.revenue = sums.revenue();
    // Every line is costed at the product's present cost price, so the
    // cost is that price times the units sold, to the cent.
    it.units_sold = sums.units.amount();
    m.cost = Money::round(it.unit_cost * it.units_sold);
    it.total_revenue = m.revenue;
    it.total_cost = m.cost;
    it.gross_profit = m.revenue - m.cost;
    it.profit_margin_pct = margin_pct(it.gross_profit, m.revenue);
    it.item_type = "product";
    m.item = std::move(it);
    return m;
}

MarginRow service_margin(ProfitMarginItem it, const LineSums& sums) {
    MarginRow m;
    it.units_sold = sums.units.amount();
    m.revenue = sums.revenue();
    // A service has no cost of its own: all it earns is profit.
    it.total_revenue = m.revenue;
    it.gross_profit = it.total_revenue;
    it.profit_margin_pct = 100;
    it.item_type = "service";
    m.item = std::move(it);
    return m;
}

// The items of `sql` (id, sku_or_code, name and, for products, unit_cost;
// in id order) that sold in the period, each with its sums. An item no
// longer on file is left out, as the join with it did.
template <typename Make>
Result<std::vector<MarginRow>> margin_rows(db::Connection& c, const char* sql, const SumsById& sums, Make make) {
    std::vector<MarginRow> rows;
    if (sums.empty()) return rows;
    rows.reserve(sums.size());
    struct Columns {
        int id, code, name, cost;
    };
    std::optional<Columns> at;
    TRY(c.query_each(sql, [&](const db::Row& r) -> Status {
        if (!at)
            at = Columns{r.column_index("id"), r.column_index("sku_or_code"), r.column_index("name"),
                         r.column_index("unit_cost")};
        const std::int64_t id = TRY(r.get<std::int64_t>(at->id));
        const LineSums* found = sums.find(id);
        if (!found || found->lines == 0) return {};  // none, or all taken out again
        ProfitMarginItem it;
        it.id = id;
        it.sku_or_code = TRY(r.get<std::optional<std::string>>(at->code));
        it.name = TRY(r.get<std::string>(at->name));
        if (at->cost >= 0) it.unit_cost = TRY(r.get<double>(at->cost)) + 0.0;
        rows.push_back(make(std::move(it), *found));
        return {};
    }));
    return rows;
}

// Largest profit first (equal profits by id), added into the totals.
std::vector<ProfitMarginItem> by_profit(std::vector<MarginRow> rows, Money& revenue, Money& cost) {
    // The order is sorted as profits and places, then each item moved once
    // into it: sorting the rows themselves moved every item many times.
    std::vector<std::pair<Money, std::size_t>> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) order.emplace_back(rows[i].revenue - rows[i].cost, i);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
    std::vector<ProfitMarginItem> items;
    items.reserve(rows.size());
    for (const auto& [profit, i] : order) {
        revenue += rows[i].revenue;
        cost += rows[i].cost;
        items.push_back(std::move(rows[i].item));
    }
    return items;
}

// The documents the party reports count, off their covering date indexes.
const DatedRows kPartyInvoices{"invoices INDEXED BY idx_invoices_party_sums",
                               "invoices INDEXED BY idx_invoices_unmonthly_date", "invoice_date",
                               document_status::kCounted.of("status")};
const DatedRows kPartyBills{"bills INDEXED BY idx_bills_party_sums", "bills INDEXED BY idx_bills_unmonthly_date",
                            "bill_date", "status != 'void'"};
// The bill payments the 1099 report counts, off their date index: those of
// bills that are not void.
const DatedRows kPaymentsToVendors{
    "bill_payments bp INDEXED BY idx_bill_payments_date JOIN bills b ON b.id = bp.bill_id",
    "bill_payments bp INDEXED BY idx_bill_payments_unmonthly_date JOIN bills b ON b.id = bp.bill_id", "bp.payment_date",
    "b.status != 'void'"};

}  // namespace

// The columns add_party_months reads of the sums kept per customer.
#define CUSTOMER_SUMS "SELECT customer_id, invoice_count, total_micros, balance_micros"

Result<IncomeByCustomerReport> income_by_customer(db::Database& db, std::string_view start_date,
                                                  std::string_view end_date) {
    auto g = db.lock();
    // What the customers were billed: the invoices' totals, tax included,
    // so that a row's invoiced amount is its paid part and its open part.
    auto sums = TRY(sum_by_party(
        g.connection(),
        {CUSTOMER_SUMS " FROM invoice_party_month_totals WHERE month >= ?1 AND month <= ?2",
         CUSTOMER_SUMS " FROM invoice_party_year_totals WHERE year >= ?1 AND year <= ?2",
         CUSTOMER_SUMS " FROM invoice_party_month_totals INDEXED BY idx_invoice_party_odd_months"
                       " WHERE substr(month, 6, 2) NOT BETWEEN '01' AND '12' AND month >= ?1 AND month <= ?2"},
        "SELECT customer_id, total, balance_due", kPartyInvoices, start_date, end_date));
    auto rows =
        TRY(named_parties(g.connection(), "SELECT id, company_name, first_name, last_name FROM customers ORDER BY id",
                          sums, [](const db::Row& r) { return sales::customer_name_from_row(r); }));
    largest_total_first(rows);
    IncomeByCustomerReport report;
    report.start_date = std::string(start_date);
    report.end_date = std::string(end_date);
    money::Sum income;
    report.customers.reserve(rows.size());
    for (const auto& p : rows) {
        report.customers.push_back({p.id, p.name, p.count, p.total.money(), p.paid().money(), p.outstanding.money()});
        income += p.total;
    }
    report.total_income = income.money();
    return report;
}

#undef CUSTOMER_SUMS

Result<ExpenseByVendorReport> expense_by_vendor(db::Database& db, std::string_view start_date,
                                                std::string_view end_date) {
    auto g = db.lock();
    // Summed as income by customer: through the date index each bill's row
    // was read for its status, vendor and sums.
    auto sums = TRY(sum_by_party(g.connection(),
                                 {"SELECT vendor_id, bill_count, total_micros, balance_micros"
                                  " FROM bill_party_month_totals WHERE month >= ?1 AND month <= ?2"},
                                 "SELECT vendor_id, total, balance_due", kPartyBills, start_date, end_date));
    auto rows = TRY(named_parties(g.connection(), "SELECT id, company_name FROM vendors ORDER BY id", sums,
                                  [](const db::Row& r) { return r.get<std::string>(1); }));
    largest_total_first(rows);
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
    SumsById product_sums(TRY(g->query_value<std::int64_t>("SELECT COALESCE(MAX(id), 0) FROM products")));
    SumsById service_sums(TRY(g->query_value<std::int64_t>("SELECT COALESCE(MAX(id), 0) FROM services")));
    TRY(sum_period(g.connection(), start_date, end_date, product_sums, service_sums));
    auto products = TRY(margin_rows(g.connection(),
                                    "SELECT id, sku AS sku_or_code, name, cost_price AS unit_cost FROM products"
                                    " ORDER BY id",
                                    product_sums, product_margin));
    auto services = TRY(margin_rows(g.connection(), "SELECT id, code AS sku_or_code, name FROM services ORDER BY id",
                                    service_sums, service_margin));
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
    // The eligible vendors first, then the year's payments off their date
    // index, each added to its vendor: joined the other way, every bill of
    // the eligible vendors over all the years was read and its payments
    // probed for the year's.
    std::vector<std::pair<Vendor1099Item, money::Sum>> rows = TRY(
        g->query_all("SELECT id, vendor_number, company_name, contact_name, address_line1, address_line2, city, state,"
                     " postal_code, tax_id, COALESCE(tax_id_type, 'ein') FROM vendors WHERE is_1099_eligible = 1"
                     " ORDER BY company_name COLLATE BINARY, id",
                     [](const db::Row& r) -> Result<std::pair<Vendor1099Item, money::Sum>> {
                         Vendor1099Item v;
                         v.vendor_id = TRY(r.get<std::int64_t>(0));
                         v.vendor_number = TRY(r.get<std::optional<std::string>>(1));
                         v.company_name = TRY(r.get<std::string>(2));
                         v.contact_name = TRY(r.get<std::optional<std::string>>(3));
                         v.address_line1 = TRY(r.get<std::optional<std::string>>(4));
                         v.address_line2 = TRY(r.get<std::optional<std::string>>(5));
                         v.city = TRY(r.get<std::optional<std::string>>(6));
                         v.state = TRY(r.get<std::optional<std::string>>(7));
                         v.postal_code = TRY(r.get<std::optional<std::string>>(8));
                         v.tax_id = TRY(r.get<std::optional<std::string>>(9));
                         v.tax_id_type = TRY(r.get<std::string>(10));
                         return std::pair{std::move(v), money::Sum{}};
                     }));
    if (!rows.empty()) {
        // The year's payments per vendor: its months from the sums kept per
        // vendor and month, any payment dated without a month from the
        // payments.
        auto sums = TRY(sum_by_party(g.connection(),
                                     {"SELECT vendor_id, payment_count, amount_micros, 0"
                                      " FROM vendor_payment_month_totals WHERE month >= ?1 AND month <= ?2"},
                                     "SELECT b.vendor_id, bp.amount, 0", kPaymentsToVendors, start, end));
        for (auto& [item, paid] : rows) {
            if (auto found = sums.find(item.vendor_id); found != sums.end()) {
                paid = found->second.total;
                item.payment_count = static_cast<std::int32_t>(found->second.count);
            }
            item.total_payments = paid.money();
        }
    }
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
