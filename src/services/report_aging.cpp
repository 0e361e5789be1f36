// Open balances by age: the aging reports per customer and per vendor, and
// the same buckets over all open documents for the dashboard chart.
//
// Open invoices and bills are read through partial indexes that hold the
// open documents only (made by ensure_report_indexes), so a report steps
// over the open rows of a large book, not over every paid one; the queries
// name the very conditions of those indexes.
#include "services/ledger_service.hpp"
#include "services/money.hpp"
#include "services/report_service.hpp"
#include "services/sales_catalog.hpp"

#include <algorithm>

namespace corvanta::reports {

namespace {

// The bucket rule over a subquery giving each document's `age` in days on
// the as-of date (?1) and its `balance_due`: an age that is no whole number
// of a bucket, or no number at all, counts in the total only.
#define AGING_BUCKETS                                                                                  \
    " MONEY_SUM(CASE WHEN d.age <= 0 THEN d.balance_due END) AS current,"                              \
    " MONEY_SUM(CASE WHEN d.age >= 1 AND d.age <= 30 THEN d.balance_due END) AS days_1_30,"           \
    " MONEY_SUM(CASE WHEN d.age >= 31 AND d.age <= 60 THEN d.balance_due END) AS days_31_60,"         \
    " MONEY_SUM(CASE WHEN d.age >= 61 AND d.age <= 90 THEN d.balance_due END) AS days_61_90,"         \
    " MONEY_SUM(CASE WHEN d.age > 90 THEN d.balance_due END) AS over_90,"                              \
    " MONEY_SUM(d.balance_due) AS total"
#define OPEN_INVOICES                                                                                  \
    "(SELECT customer_id AS party_id, balance_due, julianday(?1) - julianday(due_date) AS age"         \
    " FROM invoices WHERE status NOT IN ('paid', 'void', 'draft') AND balance_due > 0) d"
#define OPEN_BILLS                                                                                     \
    "(SELECT vendor_id AS party_id, balance_due, julianday(?1) - julianday(due_date) AS age"           \
    " FROM bills WHERE status NOT IN ('paid', 'void') AND balance_due > 0) d"

struct ExactBuckets {
    money::Sum current, days_1_30, days_31_60, days_61_90, over_90, total;

    ExactBuckets& operator+=(const ExactBuckets& o) {
        current += o.current;
        days_1_30 += o.days_1_30;
        days_31_60 += o.days_31_60;
        days_61_90 += o.days_61_90;
        over_90 += o.over_90;
        total += o.total;
        return *this;
    }
    AgingBuckets amounts() const {
        return {current.amount(),  days_1_30.amount(), days_31_60.amount(),
                days_61_90.amount(), over_90.amount(), total.amount()};
    }
};

Result<ExactBuckets> buckets_from_row(const db::Row& r) {
    ExactBuckets b;
    b.current = TRY(ledger::money_sum_column(r, "current"));
    b.days_1_30 = TRY(ledger::money_sum_column(r, "days_1_30"));
    b.days_31_60 = TRY(ledger::money_sum_column(r, "days_31_60"));
    b.days_61_90 = TRY(ledger::money_sum_column(r, "days_61_90"));
    b.over_90 = TRY(ledger::money_sum_column(r, "over_90"));
    b.total = TRY(ledger::money_sum_column(r, "total"));
    return b;
}

struct PartyBuckets {
    std::int64_t id = 0;
    std::string name;
    ExactBuckets buckets;
};

// Rows with an open balance, largest total first (equal totals by id).
AgingReport aging_report(std::string_view as_of_date, std::vector<PartyBuckets> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const PartyBuckets& a, const PartyBuckets& b) {
        return a.buckets.total.micros() > b.buckets.total.micros();
    });
    AgingReport r;
    r.as_of_date = std::string(as_of_date);
    ExactBuckets totals;
    for (const auto& row : rows) {
        if (row.buckets.total.sign() <= 0) continue;
        AgingBuckets b = row.buckets.amounts();
        r.items.push_back({row.id, row.name, b.current, b.days_1_30, b.days_31_60, b.days_61_90, b.over_90, b.total});
        totals += row.buckets;
    }
    r.totals = totals.amounts();
    return r;
}

}  // namespace

Status ensure_report_indexes(db::Database& db) {
    auto g = db.lock();
    TRY(g->execute_batch(
        "CREATE INDEX IF NOT EXISTS idx_invoices_open ON invoices (customer_id, due_date, balance_due)"
        " WHERE status NOT IN ('paid', 'void', 'draft');"
        "CREATE INDEX IF NOT EXISTS idx_bills_open ON bills (vendor_id, due_date, balance_due)"
        " WHERE status NOT IN ('paid', 'void');"
        "CREATE INDEX IF NOT EXISTS idx_invoices_created ON invoices (created_at);"
        "CREATE INDEX IF NOT EXISTS idx_bills_created ON bills (created_at);"));
    return {};
}

Result<AgingReport> receivable_aging(db::Database& db, std::string_view as_of_date) {
    auto g = db.lock();
    auto rows = TRY(g->query_all(
        "SELECT c.id AS id, c.company_name AS company_name, c.first_name AS first_name, c.last_name AS last_name,"
        AGING_BUCKETS " FROM " OPEN_INVOICES " JOIN customers c ON c.id = d.party_id GROUP BY c.id ORDER BY c.id",
        [](const db::Row& r) -> Result<PartyBuckets> {
            PartyBuckets p;
            p.id = TRY(r.get<std::int64_t>(r.column_index("id")));
            auto company = TRY(r.get<std::optional<std::string>>(r.column_index("company_name")));
            // A customer without a company name goes by its person's name,
            // as every list of customers shows it.
            if (company && !company->empty()) p.name = std::move(*company);
            else
                p.name = sales::customer_display_name(TRY(r.get<std::optional<std::string>>(r.column_index("first_name"))),
                                                      TRY(r.get<std::optional<std::string>>(r.column_index("last_name"))));
            p.buckets = TRY(buckets_from_row(r));
            return p;
        },
        as_of_date));
    return aging_report(as_of_date, std::move(rows));
}

Result<AgingReport> payable_aging(db::Database& db, std::string_view as_of_date) {
    auto g = db.lock();
    auto rows = TRY(g->query_all(
        "SELECT v.id AS id, v.company_name AS company_name," AGING_BUCKETS " FROM " OPEN_BILLS
        " JOIN vendors v ON v.id = d.party_id GROUP BY v.id ORDER BY v.id",
        [](const db::Row& r) -> Result<PartyBuckets> {
            PartyBuckets p;
            p.id = TRY(r.get<std::int64_t>(r.column_index("id")));
            p.name = TRY(r.get<std::string>(r.column_index("company_name")));
            p.buckets = TRY(buckets_from_row(r));
            return p;
        },
        as_of_date));
    return aging_report(as_of_date, std::move(rows));
}

Result<AgingBuckets> open_invoice_buckets(db::Connection& c, std::string_view as_of_date) {
    return TRY(c.query_row("SELECT" AGING_BUCKETS " FROM " OPEN_INVOICES, buckets_from_row, as_of_date)).amounts();
}

Result<AgingBuckets> open_bill_buckets(db::Connection& c, std::string_view as_of_date) {
    return TRY(c.query_row("SELECT" AGING_BUCKETS " FROM " OPEN_BILLS, buckets_from_row, as_of_date)).amounts();
}

}  // namespace corvanta::reports
