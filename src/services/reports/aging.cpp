// Open balances by age: the aging reports per customer and per vendor, and
// the same buckets over all open documents for the dashboard chart.
//
// Open invoices and bills are read through partial indexes that hold the
// open documents only, each with the Julian day of its due date (made at
// open, src/db/derived): a report steps over the open rows of a large book,
// not over every paid one, and takes each age from the index instead of
// working out dates per row and bucket, which was most of its time. The
// queries name the very conditions of those indexes. An engine refuses an
// index entry whose date is 'now', so the indexes hold the due dates that
// start with a digit and the few others are read apart (the same rule
// applied to them).
#include "services/ledger/trial_balance.hpp"
#include "core/money.hpp"
#include "services/reports/aging.hpp"
#include "services/sales/customer_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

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
        return {current.money(),    days_1_30.money(), days_31_60.money(),
                days_61_90.money(), over_90.money(),   total.money()};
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

// Where the open documents are and which rows of them an index holds.
struct OpenDocuments {
    const char* table;
    const char* party;  // the party's id column
    const char* party_table;
    const char* open;  // the open documents' condition
    // The indexes of the due dates that start with a digit (with their
    // Julian days) and of the rest.
    const char* indexes[2];
};
constexpr OpenDocuments kOpenInvoices{"invoices",
                                      "customer_id",
                                      "customers",
                                      "status NOT IN ('paid', 'void', 'draft') AND balance_due > 0",
                                      {"idx_invoices_open_age", "idx_invoices_open_odd_due"}};
constexpr OpenDocuments kOpenBills{"bills",
                                   "vendor_id",
                                   "vendors",
                                   "status NOT IN ('paid', 'void') AND balance_due > 0",
                                   {"idx_bills_open_age", "idx_bills_open_odd_due"}};
// The due dates the age indexes hold, and the rest.
constexpr const char* kIndexedDue[] = {"due_date GLOB '[0-9]*'", "NOT due_date GLOB '[0-9]*'"};

// Each open document's `party_id`, `balance_due` and `age` on ?1, as the
// subquery `d` of AGING_BUCKETS; `part` (0 or 1) picks the indexed due
// dates or the rest. The index is named: the open-balance indexes hold the
// same documents and the planner may take them, working out each Julian day
// again (twice the time of the dashboard's chart).
std::string open_documents(const OpenDocuments& docs, int part) {
    return fmt::format("(SELECT {} AS party_id, balance_due, julianday(?1) - julianday(due_date) AS age"
                       " FROM {} INDEXED BY {} WHERE {} AND {}) d",
                       docs.party, docs.table, docs.indexes[part], docs.open, kIndexedDue[part]);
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
        if (row.buckets.total.money().sign() <= 0) continue;
        AgingBuckets b = row.buckets.amounts();
        r.items.push_back({row.id, row.name, b.current, b.days_1_30, b.days_31_60, b.days_61_90, b.over_90, b.total});
        totals += row.buckets;
    }
    r.totals = totals.amounts();
    return r;
}

// Each party's buckets over its open documents, by id; `name_columns`
// and `read_name` give its name from the party table `p`.
template <typename ReadName>
Result<std::vector<PartyBuckets>> party_buckets(db::Connection& c, const OpenDocuments& docs,
                                                std::string_view as_of_date, const char* name_columns,
                                                ReadName read_name) {
    std::map<std::int64_t, PartyBuckets> parties;
    for (int part : {0, 1}) {
        // Grouped in the index's order, then joined to the few parties.
        const std::string sql = fmt::format(
            "SELECT p.id AS id, {}, g.* FROM (SELECT d.party_id AS party_id," AGING_BUCKETS " FROM {}"
            " GROUP BY d.party_id) g JOIN {} p ON p.id = g.party_id",
            name_columns, open_documents(docs, part), docs.party_table);
        TRY(c.query_each(
            sql,
            [&](const db::Row& r) -> Status {
                const auto id = TRY(r.get<std::int64_t>(r.column_index("id")));
                PartyBuckets& p = parties[id];
                if (p.id == 0) {
                    p.id = id;
                    p.name = TRY(read_name(r));
                }
                p.buckets += TRY(buckets_from_row(r));
                return {};
            },
            as_of_date));
    }
    std::vector<PartyBuckets> rows;
    rows.reserve(parties.size());
    for (auto& [id, p] : parties) rows.push_back(std::move(p));
    return rows;
}

Result<AgingBuckets> all_buckets(db::Connection& c, const OpenDocuments& docs, std::string_view as_of_date) {
    ExactBuckets b;
    for (int part : {0, 1})
        b += TRY(c.query_row("SELECT" AGING_BUCKETS " FROM " + open_documents(docs, part), buckets_from_row, as_of_date));
    return b.amounts();
}

}  // namespace

Result<AgingReport> receivable_aging(db::Database& db, std::string_view as_of_date) {
    auto g = db.lock();
    auto rows = TRY(party_buckets(
        g.connection(), kOpenInvoices, as_of_date,
        "p.company_name AS company_name, p.first_name AS first_name, p.last_name AS last_name",
        sales::customer_name_from_row));
    return aging_report(as_of_date, std::move(rows));
}

Result<AgingReport> payable_aging(db::Database& db, std::string_view as_of_date) {
    auto g = db.lock();
    auto rows = TRY(party_buckets(g.connection(), kOpenBills, as_of_date, "p.company_name AS company_name",
                                  [](const db::Row& r) { return r.get<std::string>(r.column_index("company_name")); }));
    return aging_report(as_of_date, std::move(rows));
}

Result<AgingBuckets> open_invoice_buckets(db::Connection& c, std::string_view as_of_date) {
    return all_buckets(c, kOpenInvoices, as_of_date);
}

Result<AgingBuckets> open_bill_buckets(db::Connection& c, std::string_view as_of_date) {
    return all_buckets(c, kOpenBills, as_of_date);
}

}  // namespace corvanta::reports
