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
#include "db/document_status.hpp"
#include "db/money_sum.hpp"
#include "services/common/validators.hpp"
#include "services/ledger/trial_balance.hpp"
#include "services/sales/customer_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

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
// The same sums by party and month of the due date, and of the document's
// date, are in `months`.
struct OpenDocuments {
    const char* days;
    const char* totals;
    const char* months;
    const char* party;  // the party's id column
    const char* party_table;
};
constexpr OpenDocuments kOpenInvoices{"open_invoice_aging_days", "customer_aging_totals", "open_invoice_aging_months",
                                      "customer_id", "customers"};
constexpr OpenDocuments kOpenBills{"open_bill_aging_days", "vendor_aging_totals", "open_bill_aging_months", "vendor_id",
                                   "vendors"};

// Each party's buckets on the as-of date (?1). The days due from 92 days
// before it on, and those with no stored day, are read with their age,
// worked out as it always was; the rest of a party's total is due more
// than 92 days before, so over 90 whatever the rounding of a day. An as-of
// date that is no date gives no age: every day is read, each in the total
// only. With `sum_current` (a date long past, where the days due since are
// many) those due on the date or later are summed per party as current.
Result<std::unordered_map<std::int64_t, ExactBuckets>> open_buckets(db::Connection& c, const OpenDocuments& docs,
                                                                    std::string_view as_of_date,
                                                                    bool sum_current = false) {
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
    if (as_of_day && sum_current) {
        // Due on the day or later is current: the days of the day's month
        // one by one, the months after it a row a party and month, so a date
        // long past does not read every day due since.
        TRY(read_days("due_day >= ?2 AND due_day < julianday(?1, 'start of month', '+1 month')", from));
        TRY(c.query_each(
            fmt::format("SELECT {}, balance_micros FROM {} WHERE kind = 0 AND month > strftime('%Y-%m', ?1)",
                        docs.party, docs.months),
            [&](const db::Row& r) -> Status {
                sums[r.integer_as_summed(0)].add(money::Sum::of_micros(r.integer_as_summed(1)), 0.0);
                return {};
            },
            as_of_date));
    } else {
        TRY(read_days("due_day >= ?2", from));
    }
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

// The documents of one kind as the books read them on a past date.
struct DatedDocuments {
    const char* table;
    const char* party;       // the party's id column
    const char* date;        // the document's date column
    const char* payments;    // its payments' table and document column
    const char* payment_of;  //
    const char* control;     // the account its entries book it on
    const char* control_side;  // that account's side of a balance: "debit" or "credit"
    const document_status::StatusTest& open_status;  // which stored statuses are open
    const char* credit_candidates;  // those whose payments may stand as a credit, and their id column
    const char* candidate_id;       //
    const char* open_dated;         // its open documents by date (an index)
    const char* odd_dates;          // its open documents the months by date leave out (by the candidates' id column)
    const char* spans;              // its payments by span class (045_aging_payment_spans.sql)
    const char* spans_paid;         // the same by payment date (an index)
    const char* uneven;             // its documents of kUnevenBalance (an index)
    bool fees;                  // late fees book on it
    const OpenDocuments& open;  // its open documents' sums
};
// The span classes of the payments' table beside class 0.
constexpr int kSpanClasses = 15;
// The balances an aging as of a past day cannot take from the open sums or
// as nothing (its uneven-balance indexes hold these documents).
constexpr const char* kUnevenBalance =
    "(t.balance_due < 0 OR t.balance_due IS NULL OR (t.status = 'paid' AND t.balance_due <> 0))";
constexpr DatedDocuments kDatedInvoices{"invoices",
                                        "customer_id",
                                        "invoice_date",
                                        "payments",
                                        "invoice_id",
                                        "1100",
                                        "debit",
                                        document_status::kOpenInvoice,
                                        "payment_credit_invoices",
                                        "invoice_id",
                                        "idx_invoices_open_dated",
                                        "open_invoice_odd_dates",
                                        "invoice_payment_spans",
                                        "idx_invoice_payment_spans_paid",
                                        "idx_invoices_uneven_balance",
                                        true,
                                        kOpenInvoices};
constexpr DatedDocuments kDatedBills{"bills",
                                     "vendor_id",
                                     "bill_date",
                                     "bill_payments",
                                     "bill_id",
                                     "2000",
                                     "credit",
                                     document_status::kOpenBill,
                                     "payment_credit_bills",
                                     "bill_id",
                                     "idx_bills_open_dated",
                                     "open_bill_odd_dates",
                                     "bill_payment_spans",
                                     "idx_bill_payment_spans_paid",
                                     "idx_bills_uneven_balance",
                                     false,
                                     kOpenBills};

// `words` as SQL texts, each in every mix of ASCII case that lower() reads
// as it, but for those in `except` as they stand.
std::string case_spellings(std::span<const std::string_view> words, std::span<const std::string_view> except) {
    std::string out;
    for (std::string_view w : words) {
        for (unsigned mask = 0; mask < (1u << w.size()); ++mask) {
            std::string s(w);
            for (std::size_t i = 0; i < s.size(); ++i)
                if (mask & (1u << i)) s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
            if (std::find(except.begin(), except.end(), s) != except.end()) continue;
            out += fmt::format("{}'{}'", out.empty() ? "" : ", ", s);
        }
    }
    return out;
}

// Each party's buckets as its documents stood at the end of a past day
// (?1): those dated on or before it that are not void, each with what it
// owed then (today's balance, its payments dated later added back and the
// late fees charged later taken off), aged as of that day.
//
// A document open today and not moved since (dated by then, no payment or
// fee after it, a status lower() reads as neither draft nor void) owed then
// what it owes now: the open documents' sums hold it. So the report starts
// from those sums and reads only what moved: the documents dated later
// come out, a row a party and month for all but the day's own month; the
// payments made later on documents dated by then go back in, each aged by
// its document's due date; and the few that payments alone do not settle
// (charged a fee later, of such a status, or of an uneven balance) take
// their open balance of today out and put in what they owed on the day.
// A year back reads what moved near the day, not every open document nor
// every payment since.
//
// A void document is nowhere, and so is one dated later, unless a payment
// it took by the day is not yet refunded then: that payment stands on the
// books as a credit of the party, in its current bucket.
Result<std::unordered_map<std::int64_t, ExactBuckets>> dated_buckets(db::Connection& c, const DatedDocuments& docs,
                                                                     std::string_view as_of_date,
                                                                     std::string_view today) {
    auto sums = TRY(open_buckets(c, docs.open, as_of_date, true));
    const auto control = TRY(c.query_optional(
        "SELECT id FROM accounts WHERE account_number = ?1", [](const db::Row& r) { return r.get<std::int64_t>(0); },
        std::string_view(docs.control)));
    const std::string owed = std::string(docs.control_side) == "debit" ? "l.debit_amount - l.credit_amount"
                                                                       : "l.credit_amount - l.debit_amount";
    // What entries of `source` for the document, dated as `when`, book on
    // its control account: the document's few entries first (CROSS JOIN
    // keeps that order), never every line of the account.
    auto booked = [&](const char* source, const char* when) {
        return fmt::format("(SELECT MONEY_SUM({}) FROM journal_entries je CROSS JOIN journal_entry_lines l"
                           " ON l.journal_entry_id = je.id AND +l.account_id = ?2 WHERE je.source_type = '{}'"
                           " AND je.source_id = d.id AND je.entry_date {})",
                           owed, source, when);
    };
    // Open as the open documents' sums hold it.
    const std::string open = docs.open_status.of("d.status") + " AND d.balance_due > 0";
    // A status the open sums hold that the day's books leave out.
    const std::string odd_statuses = case_spellings(document_status::kNotCounted.statuses, docs.open_status.statuses);
    // Out with the open documents dated later, as the open sums hold them.
    // Those dated in the months after the day's whose due date is no
    // earlier than their date are current on it: a row a party and month.
    TRY(c.query_each(
        fmt::format("SELECT {}, balance_micros FROM {} WHERE kind = 1 AND month > strftime('%Y-%m', ?1)", docs.party,
                    docs.open.months),
        [&](const db::Row& r) -> Status {
            sums[r.integer_as_summed(0)].add(money::Sum() - money::Sum::of_micros(r.integer_as_summed(1)), 0.0);
            return {};
        },
        as_of_date));
    // The rest one by one, summed per party when due on the day or later
    // (current), per party and due date otherwise: those dated later in
    // the day's month, off their index, and the few the months leave out.
    auto take_out_dated = [&](const std::string& from_where) {
        return c.query_each(
            fmt::format("SELECT d.{0}, CASE WHEN julianday(d.due_date) >= julianday(?1) THEN 0.0"
                        " ELSE julianday(?1) - julianday(d.due_date) END,"
                        " SUM(CAST(round(d.balance_due * 1000000) AS INTEGER)) FROM {1} AND {2} GROUP BY d.{0},"
                        " CASE WHEN julianday(d.due_date) >= julianday(?1) THEN NULL ELSE d.due_date END",
                        docs.party, from_where, open),
            [&](const db::Row& r) -> Status {
                sums[r.integer_as_summed(0)].add(money::Sum() - money::Sum::of_micros(r.integer_as_summed(2)),
                                                 TRY(r.get<std::optional<double>>(1)));
                return {};
            },
            as_of_date);
    };
    TRY(take_out_dated(fmt::format("{0} d INDEXED BY {1} WHERE d.{2} > ?1"
                                   " AND d.{2} < strftime('%Y-%m', ?1, 'start of month', '+1 month')",
                                   docs.table, docs.open_dated, docs.date)));
    TRY(take_out_dated(fmt::format("{0} u CROSS JOIN {1} d ON d.id = u.{2}"
                                   " WHERE d.{3} >= strftime('%Y-%m', ?1, 'start of month', '+1 month')",
                                   docs.odd_dates, docs.table, docs.candidate_id, docs.date)));
    // Those dated by then that moved since, one by one, where the payments
    // alone do not say what they owed: charged a fee later, of such a
    // status, or paid later with a balance the open sums do not hold.
    const std::string moved =
        fmt::format("SELECT t.id FROM {3} t INDEXED BY {5} WHERE {6}"
                    " AND EXISTS (SELECT 1 FROM {1} p WHERE p.{0} = t.id AND p.payment_date > ?1){2}"
                    " UNION SELECT t.id FROM {3} t WHERE t.status IN ({4})",
                    docs.payment_of, docs.payments,
                    docs.fees ? " UNION SELECT je.source_id FROM journal_entries je"
                                " WHERE je.source_type = 'late_fee' AND je.entry_date > ?1"
                              : "",
                    docs.table, odd_statuses, docs.uneven, kUnevenBalance);
    const std::string dated =
        fmt::format("SELECT d.{0} AS party_id, d.balance_due AS balance,"
                    " (SELECT MONEY_SUM(p.amount) FROM {1} p WHERE p.{2} = d.id AND p.payment_date > ?1) AS paid_later,"
                    " {3} AS fees_later, julianday(?1) - julianday(d.due_date) AS age,"
                    " CASE WHEN {4} THEN CAST(round(d.balance_due * 1000000) AS INTEGER) END AS open_micros,"
                    " {5} AS counted, d.id FROM {6} d WHERE d.id IN ({7}) AND d.{8} <= ?1",
                    docs.party, docs.payments, docs.payment_of, docs.fees ? booked("late_fee", "> ?1") : "'0'", open,
                    document_status::kCounted.of("lower(d.status)"), docs.table, moved, docs.date);
    std::unordered_set<std::int64_t> read_whole;
    auto read_dated = [&](const db::Row& r) -> Status {
        read_whole.insert(TRY(r.get<std::int64_t>(7)));
        const auto age = TRY(r.get<std::optional<double>>(4));
        // Out with what the open sums hold of it, in their millionths.
        if (const auto open_micros = TRY(r.get<std::optional<std::int64_t>>(5)))
            sums[r.integer_as_summed(0)].add(money::Sum() - money::Sum::of_micros(*open_micros), age);
        if (TRY(r.get<std::optional<std::int64_t>>(6)).value_or(0) == 0) return {};
        // A stored balance to the millionth, as the open sums add it (a
        // file from before whole cents may hold a fraction).
        money::Sum balance;
        balance.add(TRY(r.get<double>(1)));
        balance += TRY(money_sum::column(r, "paid_later"));
        balance -= TRY(money_sum::column(r, "fees_later"));
        if (balance.sign() != 0) sums[TRY(r.get<std::int64_t>(0))].add(balance, age);
        return {};
    };
    if (docs.fees) TRY(c.query_each(dated, read_dated, as_of_date, control.value_or(0)));
    else TRY(c.query_each(dated, read_dated, as_of_date));
    // The rest that were paid later owed then what they owe now (which the
    // open sums hold, or nothing) and those payments: each payment added
    // back, aged by its document's due date, read per span class over the
    // shorter stretch its class allows (before the day by the document's
    // date, or after it by the payment's, up to today).
    const auto days_since =
        TRY(c.query_value<std::optional<double>>("SELECT julianday(?2) - julianday(?1)", as_of_date, today));
    auto read_paid_later = [&](const db::Row& r) -> Status {
        if (read_whole.contains(TRY(r.get<std::int64_t>(0)))) return {};
        money::Sum paid;
        paid.add(TRY(r.get<double>(3)));
        sums[r.integer_as_summed(1)].add(paid, TRY(r.get<std::optional<double>>(2)));
        return {};
    };
    const std::string paid_columns =
        fmt::format("SELECT s.{}, s.{}, julianday(?1) - COALESCE(s.due_day, julianday(s.due_date)), s.amount FROM {} s",
                    docs.payment_of, docs.party, docs.spans);
    TRY(c.query_each(paid_columns + " WHERE s.span_class = 0 AND s.doc_date <= ?1 AND s.payment_date > ?1",
                     read_paid_later, as_of_date));
    for (int k = 1; k <= kSpanClasses; ++k) {
        const double span = std::ldexp(1.0, k);
        if (days_since && *days_since < span)
            TRY(c.query_each(fmt::format("{} INDEXED BY {} WHERE s.span_class = ?2 AND s.payment_date > ?1"
                                         " AND s.payment_date < COALESCE(date(?1, ?3), '~') AND +s.doc_date <= ?1",
                                         paid_columns, docs.spans_paid),
                             read_paid_later, as_of_date, k, fmt::format("+{} days", span)));
        else
            TRY(c.query_each(paid_columns + " WHERE s.span_class = ?2 AND s.doc_date > COALESCE(date(?1, ?3), '')"
                                            " AND s.doc_date <= ?1 AND +s.payment_date > ?1",
                             read_paid_later, as_of_date, k, fmt::format("-{} days", span)));
    }
    const std::string credited = fmt::format(
        "SELECT d.{0} AS party_id, (SELECT MONEY_SUM(p.amount) FROM {1} p WHERE p.{2} = d.id AND p.payment_date <= ?1)"
        " AS paid, {3} AS refunded FROM {4} d WHERE d.id IN (SELECT u.{6} FROM {7} u)"
        " AND ({8} OR d.{5} > ?1)"
        " AND EXISTS (SELECT 1 FROM {1} p WHERE p.{2} = d.id AND p.payment_date <= ?1)",
        docs.party, docs.payments, docs.payment_of, booked("refund", "<= ?1"), docs.table, docs.date, docs.candidate_id,
        docs.credit_candidates, document_status::kNotCounted.of("d.status"));
    TRY(c.query_each(
        credited,
        [&](const db::Row& r) -> Status {
            const money::Sum credit = TRY(money_sum::column(r, "refunded")) - TRY(money_sum::column(r, "paid"));
            if (credit.sign() != 0) sums[TRY(r.get<std::int64_t>(0))].add(credit, 0.0);
            return {};
        },
        as_of_date, control.value_or(0)));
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
        // A party in credit (a void document's payment not yet refunded)
        // is listed too, so the totals are the control account's.
        if (row.buckets.total.money().is_zero()) continue;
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
Result<std::vector<PartyBuckets>> party_buckets(db::Connection& c, std::unordered_map<std::int64_t, ExactBuckets> sums,
                                                const char* party_table, const char* name_columns, ReadName read_name) {
    std::vector<PartyBuckets> rows;
    rows.reserve(sums.size());
    TRY(c.query_each(fmt::format("SELECT id, {} FROM {} ORDER BY id", name_columns, party_table),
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

// A date before today reads the books of that date; today and later, and a
// text that is no date, the open documents as they are.
bool before_today(std::string_view as_of_date, std::string_view today) {
    return as_of_date < today && common::validate_date(std::string(as_of_date), "As of date").has_value();
}

}  // namespace

Result<AgingReport> receivable_aging(db::Database& db, std::string_view as_of_date, std::string_view today) {
    auto g = db.lock();
    auto sums = before_today(as_of_date, today) ? TRY(dated_buckets(g.connection(), kDatedInvoices, as_of_date, today))
                                                : TRY(open_buckets(g.connection(), kOpenInvoices, as_of_date));
    auto rows = TRY(party_buckets(g.connection(), std::move(sums), kOpenInvoices.party_table,
                                  "company_name, first_name, last_name", sales::customer_name_from_row));
    return aging_report(as_of_date, std::move(rows));
}

Result<AgingReport> payable_aging(db::Database& db, std::string_view as_of_date, std::string_view today) {
    auto g = db.lock();
    auto sums = before_today(as_of_date, today) ? TRY(dated_buckets(g.connection(), kDatedBills, as_of_date, today))
                                                : TRY(open_buckets(g.connection(), kOpenBills, as_of_date));
    auto rows = TRY(party_buckets(g.connection(), std::move(sums), kOpenBills.party_table, "company_name",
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
