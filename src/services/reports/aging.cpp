// Open balances by age: the aging reports per customer and per vendor, and
// the same buckets over all open documents for the dashboard chart.
//
// The open documents with a balance are summed by party and due date, with
// each party's total, beside them (src/db/derived, made inside each write):
// a report reads the days due within its last 90 and after, each with its
// age, and puts whatever else a party owes over 90 days. Years of open
// documents cost a few months of days, not a read of every one.
#include "services/reports/aging.hpp"
#include "core/money.hpp"
#include "services/ledger/trial_balance.hpp"
#include "services/sales/customer_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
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
    // A balance by its age in days on the as-of date: an age that is no
    // whole number of a bucket, or no number at all (a date that is none),
    // counts in the total only.
    void add(money::Sum balance, std::optional<double> age) {
        total += balance;
        if (!age) return;
        const double a = *age;
        if (a <= 0) current += balance;
        else if (a >= 1 && a <= 30) days_1_30 += balance;
        else if (a >= 31 && a <= 60) days_31_60 += balance;
        else if (a >= 61 && a <= 90) days_61_90 += balance;
        else if (a > 90) over_90 += balance;
    }
    AgingBuckets amounts() const {
        return {current.money(),    days_1_30.money(), days_31_60.money(),
                days_61_90.money(), over_90.money(),   total.money()};
    }
};

// Where the open documents' sums are: by party and due date (with the due
// date's Julian day, none for a date that does not start with a digit),
// and by party.
struct OpenDocuments {
    const char* days;
    const char* totals;
    const char* party;  // the party's id column
    const char* party_table;
};
constexpr OpenDocuments kOpenInvoices{"open_invoice_aging_days", "customer_aging_totals", "customer_id", "customers"};
constexpr OpenDocuments kOpenBills{"open_bill_aging_days", "vendor_aging_totals", "vendor_id", "vendors"};

// Each party's buckets on the as-of date (?1). The days due from 92 days
// before it on, and those with no stored day, are read with their age,
// worked out as it always was; the rest of a party's total is due more
// than 92 days before, so over 90 whatever the rounding of a day. An as-of
// date that is no date gives no age: every day is read, each in the total
// only.
Result<std::unordered_map<std::int64_t, ExactBuckets>> open_buckets(db::Connection& c, const OpenDocuments& docs,
                                                                    std::string_view as_of_date) {
    std::unordered_map<std::int64_t, ExactBuckets> sums;
    const auto as_of_day = TRY(c.query_value<std::optional<double>>("SELECT julianday(?1)", as_of_date));
    const double from = as_of_day ? *as_of_day - 92 : -std::numeric_limits<double>::infinity();
    auto read_days = [&](const char* which, auto... bounds) {
        return c.query_each(
            fmt::format("SELECT {} AS party_id, balance_micros, julianday(?1) - julianday(due_date) AS age"
                        " FROM {} WHERE {}",
                        docs.party, docs.days, which),
            [&](const db::Row& r) -> Status {
                auto age = TRY(r.get<std::optional<double>>(2));
                sums[r.integer_as_summed(0)].add(money::Sum::of_micros(r.integer_as_summed(1)), age);
                return {};
            },
            as_of_date, bounds...);
    };
    TRY(read_days("due_day >= ?2", from));
    TRY(read_days("due_day IS NULL"));
    TRY(c.query_each(fmt::format("SELECT {}, balance_micros FROM {}", docs.party, docs.totals),
                     [&](const db::Row& r) -> Status {
                         ExactBuckets& b = sums[r.integer_as_summed(0)];
                         const money::Sum before = money::Sum::of_micros(r.integer_as_summed(1)) - b.total;
                         b.over_90 += before;
                         b.total += before;
                         return {};
                     }));
    return sums;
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
    auto sums = TRY(open_buckets(c, docs, as_of_date));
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
    for (const auto& [party, sums] : TRY(open_buckets(c, docs, as_of_date))) b += sums;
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
