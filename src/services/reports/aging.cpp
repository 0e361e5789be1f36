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
#include "services/reports/aging.hpp"
#include "core/money.hpp"
#include "services/ledger/trial_balance.hpp"
#include "services/sales/customer_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace corvanta::reports {

namespace {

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
    // A document's balance by its age in days on the as-of date: an age
    // that is no whole number of a bucket, or no number at all (a date that
    // is none), counts in the total only.
    void add(double balance, std::optional<double> age) {
        total.add(balance);
        if (!age) return;
        const double a = *age;
        if (a <= 0) current.add(balance);
        else if (a >= 1 && a <= 30) days_1_30.add(balance);
        else if (a >= 31 && a <= 60) days_31_60.add(balance);
        else if (a >= 61 && a <= 90) days_61_90.add(balance);
        else if (a > 90) over_90.add(balance);
    }
    AgingBuckets amounts() const {
        return {current.money(),    days_1_30.money(), days_31_60.money(),
                days_61_90.money(), over_90.money(),   total.money()};
    }
};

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

// Calls on_document(party id, balance, age) for each open document, its
// age in days on the as-of date (?1) read with its balance off the index of
// its part (0 or 1); the sums are made here, one step per document (six
// sums in SQL, each a call per row, were most of the reports' time). The
// index is named: the open-balance indexes hold the same documents and the
// planner may take them, working out each Julian day again.
template <typename OnDocument>
Status each_open_document(db::Connection& c, const OpenDocuments& docs, std::string_view as_of_date,
                          OnDocument on_document) {
    for (int part : {0, 1}) {
        const std::string sql =
            fmt::format("SELECT {} AS party_id, balance_due, julianday(?1) - julianday(due_date) AS age"
                        " FROM {} INDEXED BY {} WHERE {} AND {}",
                        docs.party, docs.table, docs.indexes[part], docs.open, kIndexedDue[part]);
        TRY(c.query_each(
            sql,
            [&](const db::Row& r) -> Status {
                auto age = TRY(r.get<std::optional<double>>(2));
                on_document(r.integer_as_summed(0), r.number_as_summed(1), age);
                return {};
            },
            as_of_date));
    }
    return {};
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
// and `read_name` give its name from the party table. A party no longer on
// file is left out.
template <typename ReadName>
Result<std::vector<PartyBuckets>> party_buckets(db::Connection& c, const OpenDocuments& docs,
                                                std::string_view as_of_date, const char* name_columns,
                                                ReadName read_name) {
    std::unordered_map<std::int64_t, ExactBuckets> sums;
    TRY(each_open_document(c, docs, as_of_date, [&](std::int64_t party, double balance, std::optional<double> age) {
        sums[party].add(balance, age);
    }));
    std::vector<PartyBuckets> rows;
    rows.reserve(sums.size());
    TRY(c.query_each(fmt::format("SELECT id, {} FROM {} ORDER BY id", name_columns, docs.party_table),
                     [&](const db::Row& r) -> Status {
                         const auto id = TRY(r.get<std::int64_t>(0));
                         auto found = sums.find(id);
                         if (found == sums.end()) return {};
                         rows.push_back({id, TRY(read_name(r)), found->second});
                         return {};
                     }));
    return rows;
}

Result<AgingBuckets> all_buckets(db::Connection& c, const OpenDocuments& docs, std::string_view as_of_date) {
    ExactBuckets b;
    TRY(each_open_document(c, docs, as_of_date,
                           [&](std::int64_t, double balance, std::optional<double> age) { b.add(balance, age); }));
    return b.amounts();
}

}  // namespace

Result<AgingReport> receivable_aging(db::Database& db, std::string_view as_of_date) {
    auto g = db.lock();
    auto rows = TRY(party_buckets(g.connection(), kOpenInvoices, as_of_date, "company_name, first_name, last_name",
                                  sales::customer_name_from_row));
    return aging_report(as_of_date, std::move(rows));
}

Result<AgingReport> payable_aging(db::Database& db, std::string_view as_of_date) {
    auto g = db.lock();
    auto rows = TRY(party_buckets(g.connection(), kOpenBills, as_of_date, "company_name",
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
