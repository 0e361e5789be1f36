/*
 * Reads a company file through one locked connection and collects a line of text for each rule it
 * finds broken. broken_invariants calls the check functions in a fixed order, and they share
 * nothing but the connection and the list they append to. Amounts are turned into whole millionths
 * held in 128-bit integers before they are added, so sums and comparisons are exact. Several
 * checks compare stored figures with sums made from the underlying rows, while others call the
 * program's own reports and hold them against the ledger. Some checks stay silent about a value
 * they cannot read because an earlier one has already named it.
 */
#pragma once
// The invariants of a company file, read from the file itself with SQL:
// what any sequence of commands, accepted or refused, must leave true. Each
// broken one is a readable line naming the rows; an empty list is a sound
// book.
#include "core/dates.hpp"
#include "db/connection.hpp"
#include "db/document_status.hpp"
#include "services/ledger/trial_balance.hpp"
#include "services/payroll/payroll_reports.hpp"
#include "services/reports/aging.hpp"
#include "services/reports/financial_statements.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace corvanta::test::books {

// What the file does not record and the driver knows: each product's
// opening quantity as create_product was given it.
struct Facts {
    // Keyed by product id. A product without an entry is still checked, but its chain of movements
    // then starts from whatever its first movement says was there.
    std::map<std::int64_t, double> opening_stock;
    // What a step saw go wrong that the file alone cannot show (a feed
    // import that posted, a summary that failed), one line each.
    std::vector<std::string> step_faults;
};

// The open documents' sums kept beside them by triggers, each with the same
// sum made from the documents themselves.
struct KeptSum {
    // The kept query reads the table the triggers maintain, and plain rebuilds the same rows from
    // the documents. The two results are compared row by row as text, so they need the same
    // columns in the same order, the same value types and the same ORDER BY.
    const char* kept;
    std::string plain;
};
// The condition for an open document as SQL text, written for a column called status. The arrays
// below paste these strings in while they are being initialised, so both must stay defined above
// them.
inline const std::string kOpenInvoices = document_status::kOpenInvoice.of("status");
inline const std::string kOpenBills = document_status::kOpenBill.of("status");
// Each amount is rounded to whole millionths before it is summed, so 12.34 counts as 12340000 and
// the total does not depend on the order of the rows. A due date that does not begin with a digit
// gets a NULL due day. In the month tables kind 0 groups by the month of the due date and kind 1
// by the month of the document date. The odd_dates tables list the open documents with a positive
// balance whose dates fail the test that kind 1 demands.
inline const KeptSum kOpenDocumentSums[] = {
    {"SELECT status, due_date, balance_micros, invoice_count FROM open_invoice_day_totals ORDER BY 1, 2",
     "SELECT status, due_date, SUM(CAST(round(COALESCE(balance_due, 0) * 1000000) AS INTEGER)), COUNT(*)"
     " FROM invoices WHERE " +
         kOpenInvoices + " GROUP BY 1, 2 ORDER BY 1, 2"},
    {"SELECT customer_id, due_date, due_day, balance_micros, invoice_count FROM open_invoice_aging_days"
     " ORDER BY 1, 2",
     "SELECT customer_id, due_date, CASE WHEN due_date GLOB '[0-9]*' THEN julianday(due_date) END,"
     " SUM(CAST(round(balance_due * 1000000) AS INTEGER)), COUNT(*) FROM invoices WHERE " +
         kOpenInvoices + " AND balance_due > 0 GROUP BY 1, 2 ORDER BY 1, 2"},
    {"SELECT customer_id, balance_micros, invoice_count FROM customer_aging_totals ORDER BY 1",
     "SELECT customer_id, SUM(CAST(round(balance_due * 1000000) AS INTEGER)), COUNT(*) FROM invoices WHERE " +
         kOpenInvoices + " AND balance_due > 0 GROUP BY 1 ORDER BY 1"},
    {"SELECT vendor_id, due_date, due_day, balance_micros, bill_count FROM open_bill_aging_days ORDER BY 1, 2",
     "SELECT vendor_id, due_date, CASE WHEN due_date GLOB '[0-9]*' THEN julianday(due_date) END,"
     " SUM(CAST(round(balance_due * 1000000) AS INTEGER)), COUNT(*) FROM bills WHERE " +
         kOpenBills + " AND balance_due > 0 GROUP BY 1, 2 ORDER BY 1, 2"},
    {"SELECT vendor_id, balance_micros, bill_count FROM vendor_aging_totals ORDER BY 1",
     "SELECT vendor_id, SUM(CAST(round(balance_due * 1000000) AS INTEGER)), COUNT(*) FROM bills"
     " WHERE " +
         kOpenBills + " AND balance_due > 0 GROUP BY 1 ORDER BY 1"},
    {"SELECT customer_id, kind, month, balance_micros, invoice_count FROM open_invoice_aging_months ORDER BY 1, 2, 3",
     "SELECT customer_id, 0, strftime('%Y-%m', julianday(due_date)), SUM(CAST(round(balance_due * 1000000) AS"
     " INTEGER)),"
     " COUNT(*) FROM invoices WHERE " +
         kOpenInvoices +
         " AND balance_due > 0 AND due_date GLOB"
         " '[0-9]*'"
         " AND julianday(due_date) IS NOT NULL GROUP BY 1, 3 UNION ALL SELECT customer_id, 1, substr(invoice_date, 1, 7),"
         " SUM(CAST(round(balance_due * 1000000) AS INTEGER)), COUNT(*) FROM invoices WHERE " +
         kOpenInvoices +
         " AND balance_due > 0"
         " AND date(invoice_date) IS invoice_date AND due_date GLOB '[0-9]*'"
         " AND julianday(due_date) >= julianday(invoice_date) GROUP BY 1, 3 ORDER BY 1, 2, 3"},
    {"SELECT invoice_id FROM open_invoice_odd_dates ORDER BY 1",
     "SELECT id FROM invoices WHERE " + kOpenInvoices +
         " AND balance_due > 0"
         " AND NOT coalesce(date(invoice_date) IS invoice_date AND due_date GLOB '[0-9]*'"
         " AND julianday(due_date) >= julianday(invoice_date), 0) ORDER BY 1"},
    {"SELECT vendor_id, kind, month, balance_micros, bill_count FROM open_bill_aging_months ORDER BY 1, 2, 3",
     "SELECT vendor_id, 0, strftime('%Y-%m', julianday(due_date)), SUM(CAST(round(balance_due * 1000000) AS INTEGER)),"
     " COUNT(*) FROM bills WHERE " +
         kOpenBills +
         " AND balance_due > 0 AND due_date GLOB '[0-9]*'"
         " AND julianday(due_date) IS NOT NULL GROUP BY 1, 3 UNION ALL SELECT vendor_id, 1, substr(bill_date, 1, 7),"
         " SUM(CAST(round(balance_due * 1000000) AS INTEGER)), COUNT(*) FROM bills WHERE " +
         kOpenBills +
         ""
         " AND balance_due > 0"
         " AND date(bill_date) IS bill_date AND due_date GLOB '[0-9]*'"
         " AND julianday(due_date) >= julianday(bill_date) GROUP BY 1, 3 ORDER BY 1, 2, 3"},
    {"SELECT bill_id FROM open_bill_odd_dates ORDER BY 1",
     "SELECT id FROM bills WHERE " + kOpenBills +
         " AND balance_due > 0"
         " AND NOT coalesce(date(bill_date) IS bill_date AND due_date GLOB '[0-9]*'"
         " AND julianday(due_date) >= julianday(bill_date), 0) ORDER BY 1"},
};
// The documents whose payments may stand as a credit, and the payments an
// aging as of a past day adds back, kept the same way.
inline const KeptSum kPaymentCreditDocuments[] = {
    {"SELECT invoice_id FROM payment_credit_invoices ORDER BY 1",
     "SELECT DISTINCT i.id FROM invoices i JOIN payments p ON p.invoice_id = i.id WHERE " +
         document_status::kNotCounted.of("i.status") + " OR p.payment_date < i.invoice_date ORDER BY 1"},
    {"SELECT bill_id FROM payment_credit_bills ORDER BY 1",
     "SELECT DISTINCT b.id FROM bills b JOIN bill_payments p ON p.bill_id = b.id"
     " WHERE " +
         document_status::kNotCounted.of("b.status") + " OR p.payment_date < b.bill_date ORDER BY 1"},
    {"SELECT payment_id, span_class, doc_date, payment_date, invoice_id, customer_id, due_day, due_date, amount"
     " FROM invoice_payment_spans ORDER BY 1",
     "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 15),"
     " s AS (SELECT p.*, d.invoice_date AS doc_date, d.customer_id AS party, d.due_date AS due, CASE WHEN"
     " date(p.payment_date)"
     " IS p.payment_date AND date(d.invoice_date) IS d.invoice_date AND p.payment_date >= d.invoice_date"
     " THEN julianday(p.payment_date) - julianday(d.invoice_date) END AS lag FROM payments p JOIN invoices d"
     " ON d.id = p.invoice_id WHERE " +
         document_status::kCounted.of("lower(d.status)") + " AND ((" + document_status::kOpenInvoice.of("d.status") +
         ""
         " AND d.balance_due > 0) OR d.balance_due = 0))"
         " SELECT id, coalesce((SELECT min(n) FROM k WHERE lag < (1 << n)), 0), doc_date, payment_date, invoice_id,"
         " party, CASE WHEN due GLOB '[0-9]*' THEN julianday(due) END, due, amount FROM s ORDER BY 1"},
    {"SELECT payment_id, span_class, doc_date, payment_date, bill_id, vendor_id, due_day, due_date, amount"
     " FROM bill_payment_spans ORDER BY 1",
     "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 15),"
     " s AS (SELECT p.*, d.bill_date AS doc_date, d.vendor_id AS party, d.due_date AS due, CASE WHEN"
     " date(p.payment_date)"
     " IS p.payment_date AND date(d.bill_date) IS d.bill_date AND p.payment_date >= d.bill_date"
     " THEN julianday(p.payment_date) - julianday(d.bill_date) END AS lag FROM bill_payments p JOIN bills d"
     " ON d.id = p.bill_id WHERE " +
         document_status::kCounted.of("lower(d.status)") + " AND ((" + document_status::kOpenBill.of("d.status") +
         ""
         " AND d.balance_due > 0) OR d.balance_due = 0))"
         " SELECT id, coalesce((SELECT min(n) FROM k WHERE lag < (1 << n)), 0), doc_date, payment_date, bill_id,"
         " party, CASE WHEN due GLOB '[0-9]*' THEN julianday(due) END, due, amount FROM s ORDER BY 1"},
};

// What each party was billed and paid per month, kept the same way.
#define CORVANTA_MONTHLY(d) \
    d " GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND substr(" d ", 9, 2) BETWEEN '01' AND '31'"
// CORVANTA_MONTHLY joins string literals at compile time, so its argument has to be a literal. It
// demands the form YYYY-MM-DD with a day from 01 to 31 but does not limit the month: 2025-13-05
// would count under month 2025-13. The year queries take only months 01 to 12 and so leave such a
// row out. They add up the kept month tables rather than the documents, which means a wrong month
// total can show up in a year comparison as well.
inline const KeptSum kPartyMonthSums[] = {
    {"SELECT month, customer_id, invoice_count, total_micros, balance_micros FROM invoice_party_month_totals"
     " ORDER BY 1, 2",
     "SELECT substr(invoice_date, 1, 7), customer_id, COUNT(*), SUM(CAST(round(COALESCE(total, 0) * 1000000) AS INTEGER)),"
     " SUM(CAST(round(COALESCE(balance_due, 0) * 1000000) AS INTEGER)) FROM invoices"
     " WHERE " +
         document_status::kCounted.of("status") +
         " AND customer_id IS NOT NULL AND " CORVANTA_MONTHLY("invoice_date") " GROUP BY 1, 2 ORDER BY 1, 2"},
    {"SELECT month, vendor_id, bill_count, total_micros, balance_micros FROM bill_party_month_totals ORDER BY 1, 2",
     "SELECT substr(bill_date, 1, 7), vendor_id, COUNT(*), SUM(CAST(round(COALESCE(total, 0) * 1000000) AS INTEGER)),"
     " SUM(CAST(round(COALESCE(balance_due, 0) * 1000000) AS INTEGER)) FROM bills"
     " WHERE status != 'void' AND vendor_id IS NOT NULL AND " CORVANTA_MONTHLY(
         "bill_date") " GROUP BY 1, 2 ORDER BY 1, 2"},
    {"SELECT month, vendor_id, payment_count, amount_micros FROM vendor_payment_month_totals ORDER BY 1, 2",
     "SELECT substr(p.payment_date, 1, 7), b.vendor_id, COUNT(*),"
     " SUM(CAST(round(COALESCE(p.amount, 0) * 1000000) AS INTEGER)) FROM bill_payments p JOIN bills b ON b.id = p.bill_id"
     " WHERE b.status != 'void' AND b.vendor_id IS NOT NULL AND " CORVANTA_MONTHLY(
         "p.payment_date") " GROUP BY 1, 2 ORDER BY 1, 2"},
    // The years are their months 01 to 12.
    {"SELECT year, customer_id, invoice_count, total_micros, balance_micros FROM invoice_party_year_totals"
     " ORDER BY 1, 2",
     "SELECT substr(month, 1, 4), customer_id, SUM(invoice_count), SUM(total_micros), SUM(balance_micros)"
     " FROM invoice_party_month_totals WHERE substr(month, 6, 2) BETWEEN '01' AND '12' GROUP BY 1, 2 ORDER BY 1, 2"},
    {"SELECT year, item_kind, item_id, quantity_micros, total_micros, tax_micros, line_count"
     " FROM invoice_item_year_totals ORDER BY 1, 2, 3",
     "SELECT substr(month, 1, 4), item_kind, item_id, SUM(quantity_micros), SUM(total_micros), SUM(tax_micros),"
     " SUM(line_count) FROM invoice_item_month_totals WHERE substr(month, 6, 2) BETWEEN '01' AND '12'"
     " GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"},
};
// The sales-tax figures per jurisdiction and month, the invoices whose rows
// of a jurisdiction carry more than one date, and the gross sales per month.
inline const KeptSum kSalesTaxMonthSums[] = {
    {"SELECT month, jurisdiction_id, taxable_micros, counted_taxable_micros, tax_micros, invoice_count"
     " FROM sales_tax_month_totals ORDER BY 1, 2",
     "SELECT substr(invoice_date, 1, 7), jurisdiction_id,"
     " SUM(CAST(round(COALESCE(taxable_amount, 0) * 1000000) AS INTEGER)),"
     " SUM(CAST(round(COALESCE(counted_taxable_amount, taxable_amount, 0) * 1000000) AS INTEGER)),"
     " SUM(CAST(round(COALESCE(tax_amount, 0) * 1000000) AS INTEGER)), COUNT(DISTINCT invoice_id)"
     " FROM sales_tax_collected WHERE " CORVANTA_MONTHLY("invoice_date") " GROUP BY 1, 2 ORDER BY 1, 2"},
    {"SELECT jurisdiction_id, invoice_id FROM sales_tax_invoices_dated_apart ORDER BY 1, 2",
     "SELECT jurisdiction_id, invoice_id FROM sales_tax_collected GROUP BY 1, 2"
     " HAVING COUNT(DISTINCT invoice_date) > 1 ORDER BY 1, 2"},
    {"SELECT month, gross_micros, invoice_count FROM invoice_gross_month_totals ORDER BY 1",
     "SELECT substr(invoice_date, 1, 7),"
     " SUM(COALESCE(CAST(round((subtotal - discount_amount) * 1000000) AS INTEGER), 0)), COUNT(*) FROM invoices"
     " WHERE " +
         document_status::kCounted.of("status") + " AND " CORVANTA_MONTHLY("invoice_date") " GROUP BY 1 ORDER BY 1"},
};
#undef CORVANTA_MONTHLY

namespace detail {

using Wide = __int128;
// The largest amount a money column may hold. check_money_columns applies it as it stands, while
// Cell::usable allows a thousand times as much, so an amount slightly over the limit is reported
// for its column and still takes part in the sums.
constexpr double kMaxMoney = 999'999'999'999.99;

// An amount in whole millionths; only for finite amounts within the range.
inline Wide micros(double v) { return static_cast<Wide>(std::llround(v * 1e6)); }
// For messages only: the value passes through double here, while comparisons are made on the
// integers. 12500000 is printed as 12.500000 and then cut to 12.5; 5000000 loses its zeros and
// then its point and becomes 5.
inline std::string shown(Wide m) {
    std::string t = fmt::format("{:.6f}", static_cast<double>(m) / 1e6);
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t == "-0" ? "0" : t;
}
inline std::string shown(double v) { return fmt::format("{}", v); }

// A REAL column read as stored: NULL, a number, or what else was put there.
struct Cell {
    // SQLite columns can hold values of other types than declared, so the stored type travels with
    // the value. For NULL or text, number stays 0.
    int type = SQLITE_NULL;
    double number = 0;
    std::string text;
    bool is_number() const { return type == SQLITE_FLOAT || type == SQLITE_INTEGER; }
    // NULL is not usable either. Callers that accept NULL as zero test the type first and then add
    // number, which is 0 in that case.
    bool usable() const { return is_number() && std::isfinite(number) && std::fabs(number) <= kMaxMoney * 1e3; }
};
inline Cell cell(const db::Row& r, int i) {
    Cell c;
    // The type is read before any value. SQLite's conversion functions would quietly turn the text
    // abc into 0, and the column type is undefined once a conversion has taken place.
    c.type = sqlite3_column_type(r.raw(), i);
    if (c.is_number()) {
        c.number = sqlite3_column_double(r.raw(), i);
    } else if (c.type != SQLITE_NULL) {
        auto p = sqlite3_column_text(r.raw(), i);
        c.text = p ? reinterpret_cast<const char*>(p) : "";
    }
    return c;
}
inline std::int64_t integer(const db::Row& r, int i) { return sqlite3_column_int64(r.raw(), i); }
// NULL becomes the word NULL, which keeps messages and row comparisons readable. The pointer
// SQLite returns is valid only until the statement moves on, so the text is copied into a string
// at once.
inline std::string text(const db::Row& r, int i) {
    auto p = sqlite3_column_text(r.raw(), i);
    return p ? reinterpret_cast<const char*>(p) : "NULL";
}

// Runs a checker query; a query that fails is itself a broken invariant
// (a checker that cannot read the file must not pass it).
template <typename F, typename... A>
void each_row(db::Connection& c, std::vector<std::string>& out, const std::string& sql, F&& on_row, const A&... args) {
    // The wrapper reports success after each row, so a callback cannot end the query early. Rows
    // delivered before a failure have already been handled by then: the caller's sums may be
    // partial, and the line added below tells the reader why.
    auto st = c.query_each(
        sql,
        [&](const db::Row& r) -> Status {
            on_row(r);
            return {};
        },
        args...);
    if (!st) out.push_back(fmt::format("checker query failed: {} in {}", st.error().message, sql));
}

// Every money column the books store. Quantities, prices, rates and hours
// keep their own precision and are not here.
inline const std::vector<std::pair<std::string, std::vector<std::string>>>& money_columns() {
    // Built once, on the first call. A column added here is checked without further code, provided
    // its table has an id column, because the query selects it to name the row.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> columns = {
        {"journal_entry_lines", {"debit_amount", "credit_amount"}},
        {"accounts", {"current_balance"}},
        {"invoices", {"subtotal", "tax_amount", "discount_amount", "total", "amount_paid", "balance_due"}},
        {"invoice_line_items", {"tax_amount", "line_total"}},
        {"estimates", {"subtotal", "tax_amount", "discount_amount", "total"}},
        {"estimate_line_items", {"tax_amount", "line_total"}},
        {"payments", {"amount"}},
        {"bills", {"subtotal", "tax_amount", "total", "amount_paid", "balance_due"}},
        {"bill_line_items", {"line_total"}},
        {"bill_payments", {"amount"}},
        {"purchase_orders", {"subtotal", "tax_amount", "total"}},
        {"purchase_order_line_items", {"line_total"}},
        {"pay_runs", {"total_gross_pay", "total_deductions", "total_net_pay", "total_employer_taxes"}},
        {"payroll_items",
         {"regular_pay",
          "overtime_pay",
          "double_time_pay",
          "vacation_pay",
          "sick_pay",
          "bonus_pay",
          "commission_pay",
          "gross_pay",
          "federal_tax",
          "state_tax",
          "social_security",
          "medicare",
          "other_deductions",
          "retirement_employee",
          "retirement_employer",
          "health_insurance",
          "dental_insurance",
          "vision_insurance",
          "hsa_contribution",
          "total_deductions",
          "net_pay",
          "employer_social_security",
          "employer_medicare",
          "employer_futa",
          "employer_suta",
          "employer_fringe_cost"}},
        {"payroll_local_taxes", {"tax_amount"}},
        {"sales_tax_collected", {"taxable_amount", "tax_amount"}},
        {"budgets", {"total_budgeted"}},
        {"budget_items", {"budgeted_amount"}},
        {"tax_payments", {"amount"}},
        {"bank_transactions", {"amount"}},
    };
    return columns;
}

inline void check_money_columns(db::Connection& c, std::vector<std::string>& out) {
    for (const auto& [table, columns] : money_columns())
        for (const auto& column : columns) {
            // Names from the fixed list above, never from the file.
            const std::string sql = fmt::format(
                "SELECT id, {0} FROM {1} WHERE {0} IS NOT NULL AND (typeof({0}) NOT IN ('integer', 'real') OR "
                "abs({0}) > {2} OR abs({0} * 100 - round({0} * 100)) > 1e-4) ORDER BY id",
                column, table, kMaxMoney);
            // The SQL returns only offending rows, and the callback works out which of the three
            // tests failed. An amount is whole cents if a hundred times its value lies within
            // 0.0001 of an integer: 12.345 gives 1234.5 and is reported, while 0.30000000000000004
            // passes, since its error comes from binary fractions. NULL is not reported here.
            each_row(c, out, sql, [&](const db::Row& r) {
                Cell v = cell(r, 1);
                std::string what = !v.is_number() ? "is not a number"
                                   : !std::isfinite(v.number) || std::fabs(v.number) > kMaxMoney
                                       ? "is not a finite amount"
                                       : "is not whole cents";
                out.push_back(fmt::format("{}.{} of row {} {} ({})", table, column, integer(r, 0), what,
                                          v.is_number() ? shown(v.number) : "'" + v.text + "'"));
            });
        }
}

// Each entry's debits equal its credits in cents, and the journal's
// totals with them; the trial balance the program reports agrees.
inline void check_entries_balance(db::Database& db, db::Connection& c, std::vector<std::string>& out) {
    // number is the entry's own number, kept for messages. lines counts every line, readable or
    // not, so an entry with an unreadable line is not also reported as having none.
    struct Sides {
        std::string number;
        Wide debits = 0, credits = 0;
        int lines = 0;
        bool unreadable = false;
    };
    std::map<std::int64_t, Sides> entries;
    each_row(c, out, "SELECT id, entry_number FROM journal_entries",
             [&](const db::Row& r) { entries[integer(r, 0)].number = text(r, 1); });
    each_row(c, out, "SELECT journal_entry_id, debit_amount, credit_amount FROM journal_entry_lines",
             [&](const db::Row& r) {
                 // Indexing creates the record if it is missing, so lines that point at an entry
                 // that does not exist are still gathered and balanced, under an empty entry
                 // number.
                 Sides& s = entries[integer(r, 0)];
                 Cell d = cell(r, 1), k = cell(r, 2);
                 ++s.lines;
                 // A NULL side counts as zero. Any other unusable value marks the whole entry, and
                 // neither side of that line is added, so no misleading difference is computed
                 // from half a line.
                 if ((d.type != SQLITE_NULL && !d.usable()) || (k.type != SQLITE_NULL && !k.usable())) {
                     s.unreadable = true;
                     return;
                 }
                 s.debits += micros(d.number);
                 s.credits += micros(k.number);
             });
    Wide debits = 0, credits = 0;
    for (const auto& [id, s] : entries) {
        if (s.lines == 0) out.push_back(fmt::format("journal entry {} ({}) has no lines", id, s.number));
        if (s.unreadable) {
            out.push_back(fmt::format("journal entry {} ({}) has a line that is no finite amount", id, s.number));
            // An unreadable entry is left out of the journal totals as well; otherwise its missing
            // amounts would cause a second complaint about the totals.
            continue;
        }
        if (s.debits != s.credits)
            out.push_back(fmt::format("journal entry {} ({}) does not balance: debits {} != credits {}", id, s.number,
                                      shown(s.debits), shown(s.credits)));
        debits += s.debits;
        credits += s.credits;
    }
    if (debits != credits)
        out.push_back(fmt::format("the journal's debits {} != its credits {}", shown(debits), shown(credits)));

    // The date lies far ahead so that a cut by date leaves out nothing but entries dated even
    // later. The report's flag and its two totals are both tested, so a flag that contradicts the
    // totals is caught too.
    auto tb = ledger::trial_balance(db, "2100-12-31");
    if (!tb) {
        out.push_back("the trial balance fails: " + tb.error().message);
    } else if (!tb->is_balanced || tb->total_debits != tb->total_credits) {
        out.push_back(fmt::format("the trial balance does not balance: debits {} != credits {}",
                                  tb->total_debits.text(), tb->total_credits.text()));
    }
}

// Each account's stored balance is the sum of its lines.
inline void check_account_balances(db::Connection& c, std::vector<std::string>& out) {
    // Summed in C++ in millionths: the engine's own SUM would round.
    std::map<std::int64_t, Wide> sums;
    bool unreadable = false;
    each_row(c, out, "SELECT account_id, debit_amount, credit_amount FROM journal_entry_lines", [&](const db::Row& r) {
        Cell d = cell(r, 1), k = cell(r, 2);
        if ((d.type != SQLITE_NULL && !d.usable()) || (k.type != SQLITE_NULL && !k.usable())) {
            unreadable = true;
            return;
        }
        // The sum is debits less credits for each account, whatever its type. An account that
        // normally carries a credit balance is therefore expected to be stored as a negative
        // number.
        sums[integer(r, 0)] += micros(d.number) - micros(k.number);
    });
    // One unreadable line makes the sum of its account meaningless, so no balances are compared at
    // all.
    if (unreadable) return;  // the entry check names the line
    each_row(c, out, "SELECT id, account_number, current_balance FROM accounts ORDER BY id", [&](const db::Row& r) {
        Cell stored = cell(r, 2);
        // An account without lines gets a zero here, so it must hold zero or NULL. A NULL balance
        // is accepted only when the lines add up to zero.
        Wide want = sums[integer(r, 0)];
        if (!stored.usable() && !(stored.type == SQLITE_NULL && want == 0)) {
            out.push_back(fmt::format("account {} balance is no finite amount", text(r, 1)));
            return;
        }
        Wide got = stored.type == SQLITE_NULL ? 0 : micros(stored.number);
        // One millionth of slack on either side allows for the stored balance being a
        // floating-point number. With lines adding up to 100, stored values from 99.999999 to
        // 100.000001 pass.
        if (got < want - 1 || got > want + 1)
            out.push_back(fmt::format("account {} balance {} != its lines {}", text(r, 1), shown(got), shown(want)));
    });
}

// The receivable (1100) and payable (2000) accounts' lines against the
// open documents.
// An account's net, debits less credits, over all its lines or those of
// the entries dated up to `as_of`.
inline Wide account_net(db::Connection& c, std::vector<std::string>& out, const std::string& number,
                        const std::optional<std::string>& as_of = std::nullopt) {
    // Without as_of every line of the account counts, even one whose entry is missing, thanks to
    // the LEFT JOIN. With as_of such a line drops out, because its date is NULL and the comparison
    // is not true. Dates are compared as text, which gives the right order for YYYY-MM-DD.
    // Unusable amounts are passed over here, since check_entries_balance names their entry.
    Wide net = 0;
    each_row(
        c, out,
        "SELECT l.debit_amount, l.credit_amount FROM journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
        "LEFT JOIN journal_entries je ON je.id = l.journal_entry_id WHERE a.account_number = ?1 "
        "AND (?2 IS NULL OR je.entry_date <= ?2)",
        [&](const db::Row& r) {
            Cell d = cell(r, 0), k = cell(r, 1);
            if (d.usable()) net += micros(d.number);
            if (k.usable()) net -= micros(k.number);
        },
        number, as_of);
    return net;
}

// Serves invoices and bills alike. open_sql is an SQL expression evaluated for each document and
// read back as zero or not zero; it decides whose balance belongs in the control account. sign is
// +1 for receivables, which carry a debit balance, and -1 for payables, which carry a credit
// balance.
inline void check_documents(db::Connection& c, std::vector<std::string>& out, const std::string& kind,
                            const std::string& table, const std::string& number_column,
                            const std::string& payments_table, const std::string& key, const std::string& control,
                            const std::string& open_sql, int sign) {
    // Payments are added up per document before the documents are read, so each document needs a
    // single lookup. A document without payments finds zero.
    std::map<std::int64_t, Wide> paid;
    each_row(c, out, fmt::format("SELECT {}, amount FROM {}", key, payments_table), [&](const db::Row& r) {
        Cell a = cell(r, 1);
        if (a.usable()) paid[integer(r, 0)] += micros(a.number);
    });
    Wide open = 0;
    each_row(
        c, out,
        fmt::format("SELECT id, {}, status, total, amount_paid, balance_due, {} FROM {} ORDER BY id", number_column,
                    open_sql, table),
        [&](const db::Row& r) {
            const std::int64_t id = integer(r, 0);
            const std::string name = fmt::format("{} {} ({})", kind, id, text(r, 1));
            const std::string status = text(r, 2);
            Cell total = cell(r, 3), amount_paid = cell(r, 4), balance = cell(r, 5);
            if (!total.usable() || !amount_paid.usable() || !balance.usable()) {
                out.push_back(name + " has a total, amount paid or balance that is no finite amount");
                return;
            }
            const Wide t = micros(total.number), p = micros(amount_paid.number), b = micros(balance.number);
            // Added before the branch for void documents returns, so open_sql alone decides what
            // counts as open, not the status test below.
            if (integer(r, 6)) open += b;
            // A void document must show zero for both amount paid and balance, and the payments
            // recorded against it are not compared. The two equations below hold only for
            // documents that are not void.
            if (status == "void") {
                if (p != 0 || b != 0)
                    out.push_back(
                        fmt::format("{} is void but keeps amount paid {} and balance {}", name, shown(p), shown(b)));
                return;
            }
            const Wide payments = paid[id];
            if (p != payments)
                out.push_back(fmt::format("{} amount_paid {} != its payments {}", name, shown(p), shown(payments)));
            // The balance is checked against the payments themselves and not against amount_paid,
            // so a wrong amount_paid does not cause a second report here. With a total of 100 and
            // payments of 30, the balance has to be 70.
            if (b != t - payments)
                out.push_back(fmt::format("{} balance_due {} != total {} - payments {}", name, shown(b), shown(t),
                                          shown(payments)));
            if (b < 0) out.push_back(fmt::format("{} balance_due {} is negative", name, shown(b)));
        });
    // Open bills of 250 leave account 2000 with a net of -250, and the sign of -1 turns that into
    // 250 for the comparison. A document skipped above as unreadable is missing from open, so this
    // line can appear along with the one that names it.
    const Wide booked = sign * account_net(c, out, control);
    if (booked != open)
        out.push_back(fmt::format("account {} balance {} != the open {}s' balance due {}", control, shown(booked), kind,
                                  shown(open)));
}

// Each movement takes the quantity the one before left, the first the
// opening quantity, and the last leaves what the product holds.
inline void check_stock(db::Connection& c, std::vector<std::string>& out, const Facts& facts) {
    struct Movement {
        std::int64_t id;
        double change, before, after;
    };
    // Filled in order of movement id, which is taken as the order in which the movements happened.
    // The chain test below depends on it.
    std::map<std::int64_t, std::vector<Movement>> moves;
    each_row(
        c, out,
        "SELECT product_id, id, quantity_change, quantity_before, quantity_after FROM stock_adjustments ORDER BY id",
        [&](const db::Row& r) {
            moves[integer(r, 0)].push_back({integer(r, 1), cell(r, 2).number, cell(r, 3).number, cell(r, 4).number});
        });
    each_row(c, out, "SELECT id, name, quantity_on_hand FROM products ORDER BY id", [&](const db::Row& r) {
        const std::int64_t id = integer(r, 0);
        const std::string name = fmt::format("product {} ({})", id, text(r, 1));
        Cell on_hand = cell(r, 2);
        if (!on_hand.is_number() || !std::isfinite(on_hand.number) || std::fabs(on_hand.number) > 1e12) {
            out.push_back(fmt::format("{} quantity on hand is no finite quantity ({})", name,
                                      on_hand.is_number() ? shown(on_hand.number) : on_hand.text));
            return;
        }
        auto opening = facts.opening_stock.find(id);
        std::optional<double> left;
        // Left empty when the driver gave no opening quantity. The first movement's starting
        // quantity is then not tested, and a product with neither opening quantity nor movements
        // is not tested at all.
        if (opening != facts.opening_stock.end()) left = opening->second;
        for (const auto& m : moves[id]) {
            // With an opening quantity of 10 and a change of -3, the first movement must read 10
            // before and 7 after, and the next must start from 7. Quantities are compared exactly,
            // without a tolerance.
            if (left && m.before != *left)
                out.push_back(fmt::format("{} movement {} starts from {} but {} was on hand", name, m.id,
                                          shown(m.before), shown(*left)));
            if (m.after != m.before + m.change)
                out.push_back(fmt::format("{} movement {}: {} + {} != {}", name, m.id, shown(m.before), shown(m.change),
                                          shown(m.after)));
            // The chain goes on from the stored result even if that result was wrong, so one bad
            // movement is not reported again for each movement after it.
            left = m.after;
        }
        if (left && on_hand.number != *left)
            out.push_back(
                fmt::format("{} holds {} but its movements leave {}", name, shown(on_hand.number), shown(*left)));
    });
}

// A purchase-order line has received what its receipts say.
inline void check_receipts(db::Connection& c, std::vector<std::string>& out) {
    each_row(c, out,
             "SELECT l.id, l.purchase_order_id, l.received_quantity, "
             "(SELECT TOTAL(quantity_received) FROM purchase_order_receipt_items WHERE line_item_id = l.id) "
             "FROM purchase_order_line_items l ORDER BY l.id",
             [&](const db::Row& r) {
                 // TOTAL returns 0.0 for a line without receipts, where SUM would return NULL, so
                 // the expected quantity is a number in that case too.
                 Cell got = cell(r, 2), want = cell(r, 3);
                 double g = got.type == SQLITE_NULL ? 0 : got.number;
                 // Text in the column becomes NaN. Any comparison with NaN is false, so the
                 // negated test below reports the line instead of letting it pass as zero.
                 if (!got.is_number() && got.type != SQLITE_NULL) g = NAN;
                 // The tolerance grows with the quantity and has a floor: 0.0000005 for anything
                 // up to one unit and 0.001 for 2000 units.
                 if (!(std::fabs(g - want.number) <= 5e-7 * std::max(1.0, std::fabs(want.number))))
                     out.push_back(fmt::format("purchase order {} line {} received {} but its receipts hold {}",
                                               integer(r, 1), integer(r, 0), shown(g), shown(want.number)));
             });
}

// Every document and business event is booked once. A reversal cancels
// the earlier entry of the same source whose lines it mirrors; what is left
// standing is the document's one live entry.
inline void check_postings(db::Connection& c, std::vector<std::string>& out) {
    using Line = std::tuple<std::int64_t, Wide, Wide>;  // account, debit, credit
    // Lines are kept in a multiset, so two entries compare equal whatever the order of their
    // lines, and a line that occurs twice has to occur twice in both.
    struct Entry {
        std::int64_t id;
        std::string source_type;
        std::optional<std::int64_t> source_id;
        std::multiset<Line> lines;
        bool cancelled = false;
    };
    std::map<std::int64_t, Entry> entries;
    each_row(c, out, "SELECT id, source_type, source_id FROM journal_entries ORDER BY id", [&](const db::Row& r) {
        Entry e{integer(r, 0), text(r, 1), std::nullopt, {}, false};
        if (sqlite3_column_type(r.raw(), 2) != SQLITE_NULL) e.source_id = integer(r, 2);
        entries.emplace(e.id, std::move(e));
    });
    each_row(c, out, "SELECT journal_entry_id, account_id, debit_amount, credit_amount FROM journal_entry_lines",
             [&](const db::Row& r) {
                 auto it = entries.find(integer(r, 0));
                 if (it == entries.end()) return;
                 Cell d = cell(r, 2), k = cell(r, 3);
                 // An unusable amount enters as zero so that the entry can still be matched;
                 // check_entries_balance reports the amount itself.
                 it->second.lines.insert(
                     {integer(r, 1), d.usable() ? micros(d.number) : 0, k.usable() ? micros(k.number) : 0});
             });
    // Goes through the entries in order of id, so earlier reversals pick the entry they cancel
    // first.
    for (auto& [id, rev] : entries) {
        if (rev.source_type != "reversal") continue;
        std::multiset<Line> mirrored;
        // Swapping the sides turns a reversal into the entry it should cancel. If an entry debits
        // 1100 and credits 4000 with 100, its reversal debits 4000 and credits 1100, and swapped
        // it is equal to the first.
        for (const auto& [account, debit, credit] : rev.lines) mirrored.insert({account, credit, debit});
        bool found = false;
        for (auto& [oid, e] : entries) {
            // The map is sorted by id, so from here on there are only entries that are no older
            // than the reversal, and a reversal may cancel nothing but an older one.
            if (oid >= id) break;
            // An entry that is already cancelled is passed over, so two reversals with the same
            // lines need two entries to cancel. The source id and the lines must match; the source
            // type cannot, because the reversal's own type is "reversal".
            if (e.cancelled || e.source_type == "reversal" || e.source_id != rev.source_id || e.lines != mirrored)
                continue;
            e.cancelled = found = true;
            break;
        }
        if (!found) out.push_back(fmt::format("reversal entry {} reverses no entry", id));
    }
    // What is still standing, keyed by source type and source id. Reversals and entries without a
    // source id are left out, so nothing below judges them except the search above.
    std::map<std::pair<std::string, std::int64_t>, std::vector<std::int64_t>> live;
    for (const auto& [id, e] : entries)
        if (!e.cancelled && e.source_type != "reversal" && e.source_id)
            live[{e.source_type, *e.source_id}].push_back(id);
    auto live_of = [&](const std::string& type, std::int64_t source) {
        // Looks the key up with find and not with the index operator, which would add empty
        // records that the loop over live would then visit.
        auto it = live.find({type, source});
        return it == live.end() ? std::vector<std::int64_t>{} : it->second;
    };
    auto entries_text = [](const std::vector<std::int64_t>& ids) {
        return ids.empty() ? std::string("none") : fmt::format("{}", fmt::join(ids, ", "));
    };

    // A document's live entry is the one it names, and no other stands.
    auto documents = [&](const std::string& kind, const std::string& table, const std::string& type) {
        each_row(c, out, fmt::format("SELECT id, journal_entry_id FROM {} ORDER BY id", table), [&](const db::Row& r) {
            const std::int64_t id = integer(r, 0);
            std::vector<std::int64_t> standing = live_of(type, id);
            std::vector<std::int64_t> named;
            if (sqlite3_column_type(r.raw(), 1) != SQLITE_NULL) named.push_back(integer(r, 1));
            // Comparing whole lists covers every case at once. A document that names entry 12
            // needs exactly the list holding 12, and one that names none needs an empty list, so a
            // second standing entry, a missing one or a different one is reported in the same way.
            if (standing != named)
                out.push_back(fmt::format("{} {} names entry {} but its standing entries are {}", kind, id,
                                          entries_text(named), entries_text(standing)));
        });
    };
    documents("invoice", "invoices", "invoice");
    documents("bill", "bills", "bill");
    documents("pay run", "pay_runs", "payroll");

    // A payment is booked exactly once.
    auto payments = [&](const std::string& kind, const std::string& table, const std::string& type) {
        // Remembers the payments that exist, so that the loop after the query can look from the
        // other side and find standing entries whose payment is gone.
        std::set<std::int64_t> ids;
        each_row(c, out, fmt::format("SELECT id FROM {}", table), [&](const db::Row& r) {
            const std::int64_t id = integer(r, 0);
            ids.insert(id);
            std::vector<std::int64_t> standing = live_of(type, id);
            if (standing.size() != 1)
                out.push_back(fmt::format("{} {} is booked by entries {}", kind, id, entries_text(standing)));
        });
        for (const auto& [key, standing] : live)
            if (key.first == type && !ids.contains(key.second))
                out.push_back(fmt::format("entries {} book {} {}, which does not exist", entries_text(standing), kind,
                                          key.second));
    };
    payments("payment", "payments", "payment");
    payments("bill payment", "bill_payments", "bill_payment");

    // A refund only for a void document, once: the invoice's goes back
    // through receivables (1100), the bill's through payables (2000).
    auto refunds = [&](const std::string& kind, const std::string& table, const std::string& control) {
        // A refund entry carries only a source id, and an invoice and a bill may share the same
        // number. The control account among the entry's lines tells which of the two it belongs
        // to.
        std::int64_t account = 0;
        each_row(
            c, out, "SELECT id FROM accounts WHERE account_number = ?1",
            [&](const db::Row& r) { account = integer(r, 0); }, control);
        std::map<std::int64_t, std::vector<std::int64_t>> of;
        for (const auto& [id, e] : entries) {
            if (e.source_type != "refund" || !e.source_id) continue;
            for (const auto& l : e.lines)
                if (std::get<0>(l) == account) {
                    of[*e.source_id].push_back(id);
                    // One line on the control account is enough. Without the break an entry with
                    // two such lines would be listed twice and look like a double refund.
                    break;
                }
        }
        for (const auto& [source, ids] : of) {
            // Stays "missing" when the query finds no row, so a refund for a document that does
            // not exist is reported as well.
            std::string status = "missing";
            each_row(
                c, out, fmt::format("SELECT status FROM {} WHERE id = ?1", table),
                [&](const db::Row& r) { status = text(r, 0); }, source);
            if (ids.size() > 1 || status != "void")
                out.push_back(
                    fmt::format("{} {} ({}) is refunded by entries {}", kind, source, status, entries_text(ids)));
        }
    };
    refunds("invoice", "invoices", "1100");
    refunds("bill", "bills", "2000");
}

// A journal entry is matched by at most one bank transaction, and only a
// posted one.
inline void check_matches(db::Connection& c, std::vector<std::string>& out) {
    // The LEFT JOIN keeps transactions whose journal entry is gone. Their MAX(is_posted) is NULL
    // and becomes -1, which the message below words as an entry that does not exist. Grouping by
    // the matched entry yields one row per entry with the ids of all its transactions, so a double
    // match is a count above 1.
    each_row(c, out,
             "SELECT t.matched_journal_entry_id, COUNT(*), group_concat(t.id), COALESCE(MAX(je.is_posted), -1) "
             "FROM bank_transactions t LEFT JOIN journal_entries je ON je.id = t.matched_journal_entry_id "
             "WHERE t.matched_journal_entry_id IS NOT NULL GROUP BY t.matched_journal_entry_id",
             [&](const db::Row& r) {
                 const std::int64_t entry = integer(r, 0);
                 if (integer(r, 1) > 1)
                     out.push_back(
                         fmt::format("journal entry {} is matched by bank transactions {}", entry, text(r, 2)));
                 const std::int64_t posted = integer(r, 3);
                 if (posted != 1)
                     out.push_back(fmt::format("bank transactions {} match journal entry {}, which {}", text(r, 2),
                                               entry, posted == -1 ? "does not exist" : "is not posted"));
             });
}

// The open bills' sums kept beside them by triggers (per vendor, and per
// status, bill date and due date) are the sums of the open bills
// themselves, in whole millionths, with their counts.
inline void check_open_bill_totals(db::Connection& c, std::vector<std::string>& out) {
    // readable turns false when a bill in the group has a balance that is not a usable number.
    // Only the count can be compared then, because the total leaves that bill out.
    struct Sum {
        Wide total = 0;
        std::int64_t count = 0;
        bool readable = true;
    };
    std::map<std::int64_t, Sum> vendors;
    std::map<std::string, Sum> days;
    // Status, bill date and due date are joined into one text key, and the query on the kept table
    // builds its key in the same way. If one part is NULL the whole key is NULL, which text()
    // turns into the same word on both sides.
    each_row(c, out,
             "SELECT vendor_id, status || '|' || bill_date || '|' || due_date, balance_due FROM bills WHERE " +
                 kOpenBills,
             [&](const db::Row& r) {
                 const Cell b = cell(r, 2);
                 // One pass over the bills feeds both groupings, since every open bill belongs to
                 // one vendor and one day key.
                 for (Sum* s : {&vendors[integer(r, 0)], &days[text(r, 1)]}) {
                     ++s->count;
                     if (b.usable()) s->total += micros(b.number);
                     else if (b.type != SQLITE_NULL) s->readable = false;
                 }
             });
    // A null want means the kept table has a row for a group without open bills. Even a row of
    // zeros is reported, so the kept tables have to drop a row once its last bill is closed.
    auto compare = [&](const std::string& what, Sum* want, Wide held, std::int64_t count) {
        if (!want) {
            out.push_back(
                fmt::format("open bill totals hold {} ({} bills, {}) for no open bill", what, count, shown(held)));
        } else if (want->count != count || (want->readable && want->total != held)) {
            out.push_back(fmt::format("open bill totals hold {} bills and {} for {}, whose open bills are {} and {}",
                                      count, shown(held), what, want->count, shown(want->total)));
        }
    };
    each_row(c, out, "SELECT vendor_id, balance_micros, bill_count FROM vendor_open_balances", [&](const db::Row& r) {
        auto it = vendors.find(integer(r, 0));
        compare(fmt::format("vendor {}", integer(r, 0)), it == vendors.end() ? nullptr : &it->second, integer(r, 1),
                integer(r, 2));
        // Groups that have been compared are removed, so what is left in the map after the query
        // are the groups the kept table lacks. The loops at the end report those.
        if (it != vendors.end()) vendors.erase(it);
    });
    each_row(
        c, out,
        "SELECT status || '|' || bill_date || '|' || due_date, balance_micros, bill_count FROM open_bill_day_totals",
        [&](const db::Row& r) {
            auto it = days.find(text(r, 0));
            compare("day " + text(r, 0), it == days.end() ? nullptr : &it->second, integer(r, 1), integer(r, 2));
            if (it != days.end()) days.erase(it);
        });
    for (const auto& [vendor, sum] : vendors)
        out.push_back(fmt::format("vendor {} has {} open bills missing from the open bill totals", vendor, sum.count));
    for (const auto& [day, sum] : days)
        out.push_back(fmt::format("day {} has {} open bills missing from the open bill totals", day, sum.count));
}

// Every open document's sum kept beside it is the sum its documents make.
inline void check_open_document_sums(db::Connection& c, std::vector<std::string>& out) {
    // Turns each row into one text with its columns joined by bars, for example
    // "7|2025-03|12000000|2". This lets queries of any shape be compared with the same code, and
    // the text goes into the message as it is.
    auto rows = [&](const std::string& sql) {
        std::vector<std::string> v;
        each_row(c, out, sql, [&](const db::Row& r) {
            std::string line;
            for (int i = 0; i < sqlite3_column_count(r.raw()); ++i) line += (i ? "|" : "") + text(r, i);
            v.push_back(std::move(line));
        });
        return v;
    };
    // The arrays differ in length, so they are viewed as spans to fit into one list. An array of
    // pairs that is not listed here is not checked.
    for (const auto& sums :
         {std::span<const KeptSum>(kOpenDocumentSums), std::span<const KeptSum>(kPaymentCreditDocuments),
          std::span<const KeptSum>(kPartyMonthSums), std::span<const KeptSum>(kSalesTaxMonthSums)})
        for (const auto& s : sums) {
            const auto kept = rows(s.kept), plain = rows(s.plain);
            if (kept == plain) continue;
            // Finds the first row where the two lists part, and only that one is reported for each
            // pair. If one list is the beginning of the other, the shorter side reads "no more
            // rows". After a missing row all later rows are shifted, so listing them too would say
            // nothing new.
            std::size_t i = 0;
            while (i < kept.size() && i < plain.size() && kept[i] == plain[i]) ++i;
            out.push_back(fmt::format("{} holds {} where its documents make {}", s.kept,
                                      i < kept.size() ? kept[i] : "no more rows",
                                      i < plain.size() ? plain[i] : "no more rows"));
        }
}

// ---- collections, time, mileage, sales tax and the feed --------------------

// Other Income (4200) holds the late fees of the invoices not void: a void
// reverses its fee with the rest.
inline void check_late_fees(db::Connection& c, std::vector<std::string>& out) {
    Wide fees = 0;
    // Comparing NULL with 'void' gives NULL, which would drop the row from the result. COALESCE
    // keeps an invoice without a status among those whose fee counts.
    each_row(c, out, "SELECT late_fee_amount FROM invoices WHERE COALESCE(status, '') <> 'void'",
             [&](const db::Row& r) {
                 Cell f = cell(r, 0);
                 if (f.usable()) fees += micros(f.number);
             });
    // Income is booked on the credit side, so debits less credits is negative. A fee of 15 leaves
    // a net of -15, and the minus turns it back into 15.
    const Wide booked = -account_net(c, out, "4200");
    if (booked != fees)
        out.push_back(fmt::format("account 4200 balance {} != the late fees of invoices not void {}", shown(booked),
                                  shown(fees)));
}

// A time entry is billed by exactly one invoice that stands, or by none.
inline void check_time_billing(db::Connection& c, std::vector<std::string>& out) {
    each_row(c, out,
             "SELECT t.id, t.is_billed, t.invoice_id, i.status FROM time_entries t "
             "LEFT JOIN invoices i ON i.id = t.invoice_id ORDER BY t.id",
             [&](const db::Row& r) {
                 const bool billed = integer(r, 1) != 0;
                 const bool linked = sqlite3_column_type(r.raw(), 2) != SQLITE_NULL;
                 // The flag and the link have to agree: an entry that is flagged without an
                 // invoice is as wrong as one linked without the flag. Because of the else, an
                 // entry gets at most one line. The join yields a NULL status when the linked
                 // invoice does not exist, and the second test relies on that.
                 if (billed != linked)
                     out.push_back(fmt::format("time entry {} is_billed {} but invoice {}", integer(r, 0), billed,
                                               linked ? text(r, 2) : "none"));
                 else if (linked && (sqlite3_column_type(r.raw(), 3) == SQLITE_NULL || text(r, 3) == "void"))
                     out.push_back(fmt::format("time entry {} is billed by invoice {}, which is void or gone",
                                               integer(r, 0), text(r, 2)));
             });
}

// Every trip's miles and amount are figures the summaries can add.
inline void check_trips(db::Connection& c, std::vector<std::string>& out) {
    each_row(c, out, "SELECT id, distance, total_amount FROM mileage_entries ORDER BY id", [&](const db::Row& r) {
        // NULL is not usable, so a trip that lacks its miles or its amount is reported too.
        if (!cell(r, 1).usable() || !cell(r, 2).usable())
            out.push_back(
                fmt::format("mileage entry {} has miles {} and amount {}", integer(r, 0), text(r, 1), text(r, 2)));
    });
}

// Each received unit of an order is billed once at most: the lines of the
// bills its receipts carry hold, in all, the units of those receipts.
inline void check_received_billed_once(db::Connection& c, std::vector<std::string>& out) {
    // Each figure comes from a subquery of its own. Joining receipts, bills and lines in one query
    // would repeat rows and inflate the sums. The list behind IN also counts a bill once when it
    // carries several receipts of the same order.
    each_row(
        c, out,
        "SELECT o.id, (SELECT COALESCE(SUM(i.quantity_received), 0) FROM purchase_order_receipt_items i"
        " JOIN purchase_order_receipts r ON r.id = i.receipt_id WHERE r.purchase_order_id = o.id"
        " AND r.bill_id IS NOT NULL),"
        " (SELECT COALESCE(SUM(l.quantity), 0) FROM bill_line_items l WHERE l.bill_id IN"
        " (SELECT r.bill_id FROM purchase_order_receipts r WHERE r.purchase_order_id = o.id)),"
        " (SELECT COALESCE(SUM(i.quantity_received), 0) FROM purchase_order_receipt_items i"
        " JOIN purchase_order_receipts r ON r.id = i.receipt_id WHERE r.purchase_order_id = o.id),"
        " (SELECT COALESCE(SUM(received_quantity), 0) FROM purchase_order_line_items WHERE purchase_order_id = o.id)"
        " FROM purchase_orders o ORDER BY o.id",
        [&](const db::Row& r) {
            // Take an order with receipts of 4 and 6 units where only the first has a bill. The
            // lines of that bill must hold 4 units, and the order's own lines must show 10
            // received. Billing the first receipt twice on one bill would give 8 against 4.
            const Wide billed_receipts = micros(cell(r, 1).number), billed = micros(cell(r, 2).number);
            const Wide receipts = micros(cell(r, 3).number), lines = micros(cell(r, 4).number);
            if (billed != billed_receipts)
                out.push_back(fmt::format("purchase order {} billed {} units for {} received on billed receipts",
                                          integer(r, 0), shown(billed), shown(billed_receipts)));
            if (lines != receipts)
                out.push_back(fmt::format("purchase order {} lines received {} units, its receipts {}", integer(r, 0),
                                          shown(lines), shown(receipts)));
        });
}

// On days through the year and today: the statements balance, and the
// agings as of each day are the receivables' and payables' balance then.
inline void check_dated_books(db::Database& db, db::Connection& c, std::vector<std::string>& out) {
    // Read once, so that all reports in the loop are given the same present day even if the test
    // runs past midnight.
    const std::string today = dates::local_today_iso();
    for (const std::string& day : {std::string("2025-01-31"), std::string("2025-04-30"), std::string("2025-07-31"),
                                   std::string("2025-10-31"), std::string("2025-12-31"), today}) {
        auto trial = ledger::trial_balance(db, day);
        if (!trial || !trial->is_balanced)
            out.push_back(fmt::format(
                "trial balance of {} does not balance: {}", day,
                trial ? fmt::format("{} against {}", trial->total_debits.units(), trial->total_credits.units())
                      : trial.error().message));
        // A report that fails is treated like one that does not balance. The amounts are compared
        // exactly, without a tolerance for rounding.
        auto sheet = reports::balance_sheet(db, day);
        if (!sheet || sheet->total_assets != sheet->total_liabilities + sheet->total_equity)
            out.push_back(fmt::format("balance sheet of {} does not balance", day));
        // Today's aging reads the present open balances, documents dated
        // after today included: the account's whole balance.
        const std::optional<std::string> through = day == today ? std::nullopt : std::optional<std::string>(day);
        auto ar = reports::receivable_aging(db, day, today);
        // The ledger net is in millionths, while the aging's total is a Money value, so the net is
        // rounded into Money before the two are compared.
        const Money receivables = Money::round_micros(account_net(c, out, "1100", through));
        if (!ar || ar->totals.total != receivables)
            out.push_back(fmt::format("receivable aging of {} is {}, account 1100 {}", day,
                                      ar ? fmt::format("{}", ar->totals.total.units()) : ar.error().message,
                                      receivables.units()));
        auto ap = reports::payable_aging(db, day, today);
        // Payables carry a credit balance, so the net is negated to match the positive total of
        // the aging.
        const Money payables = -Money::round_micros(account_net(c, out, "2000", through));
        if (!ap || ap->totals.total != payables)
            out.push_back(fmt::format("payable aging of {} is {}, account 2000 {}", day,
                                      ap ? fmt::format("{}", ap->totals.total.units()) : ap.error().message,
                                      payables.units()));
    }
}

// A sales-tax row holds what its jurisdiction's lines sold and the tax they
// owe: where the lines are at one rate, taxable x rate is the tax within
// half a cent a line (each line owes its rate on its share, rounded alone,
// with a discount or without).
inline void check_sales_tax_rows(db::Connection& c, std::vector<std::string>& out) {
    each_row(c, out,
             "SELECT stc.invoice_id, stc.taxable_amount, stc.tax_amount,"
             " COUNT(DISTINCT tr.rate), MAX(tr.rate), COUNT(li.id) FROM sales_tax_collected stc"
             " JOIN invoice_line_items li ON li.invoice_id = stc.invoice_id AND li.tax_amount <> 0"
             " JOIN tax_rates tr ON tr.id = li.tax_rate_id AND tr.jurisdiction_id = stc.jurisdiction_id"
             " GROUP BY stc.id ORDER BY stc.id",
             [&](const db::Row& r) {
                 // With several rates the row holds only the combined figures, and no single rate
                 // can be applied to them, so such rows are passed over. The inner joins also
                 // leave out rows whose invoice has no taxed line in that jurisdiction.
                 if (integer(r, 3) != 1) return;
                 const double taxable = r.get<double>(1).value_or(0), tax = r.get<double>(2).value_or(0);
                 const double rate = r.get<double>(4).value_or(0);
                 // The rate is a percentage. 19.99 at 8.25 gives 1.649175, which is 1649175
                 // millionths and then 165 cents. Rounding to millionths first removes the noise
                 // of binary fractions, so an exact half cent goes up as it should: 20.10 at 5 is
                 // 1.005 and becomes 101 cents.
                 const std::int64_t owed =
                     std::llround(static_cast<double>(std::llround(taxable * rate / 100 * 1e6)) / 1e4);
                 const std::int64_t held = std::llround(tax * 100);
                 const std::int64_t off = std::llabs(owed - held);
                 // Doubling avoids fractions: the row may be off by half a cent for each line and
                 // another half for the rounding of owed itself. With three lines a difference of
                 // 2 cents passes, since 4 is not above 4, while 3 cents is reported.
                 if (off * 2 > integer(r, 5) + 1)
                     out.push_back(fmt::format("invoice {}'s tax row holds {} of tax on {} taxable at {} %",
                                               integer(r, 0), text(r, 2), text(r, 1), rate));
             });
}

// A processed run paid out in cash what its lines' net pay says; no line
// pays less than nothing, and each one's gross less deductions less
// shareholder cover (plus reimbursements) is its net; what its year's runs
// credited to Payroll Liabilities (2300) is the sum of the liability
// screen's parts; the W-2's boxes 2 and 17 are the income taxes the lines
// withheld; Form 941's months add up to its line 12, what was withheld
// and owed.
inline void check_payroll(db::Database& db, db::Connection& c, std::vector<std::string>& out) {
    // Three figures have to be equal for a processed run: its stored net pay, the sum of its
    // lines, and what its journal entry credited to account 1010, less any debits there. A run
    // without lines yields a NULL sum, which is read as zero and still compared.
    each_row(c, out,
             "SELECT pr.id, pr.total_net_pay, (SELECT SUM(net_pay) FROM payroll_items WHERE pay_run_id = pr.id), "
             "(SELECT COALESCE(SUM(l.credit_amount - l.debit_amount), 0) FROM journal_entry_lines l JOIN accounts a "
             "ON a.id = l.account_id WHERE l.journal_entry_id = pr.journal_entry_id AND a.account_number = '1010') "
             "FROM pay_runs pr WHERE pr.status = 'processed' ORDER BY pr.id",
             [&](const db::Row& r) {
                 const Wide total = micros(cell(r, 1).number), lines = micros(cell(r, 2).number);
                 const Wide cash = micros(cell(r, 3).number);
                 if (total != lines || cash != total)
                     out.push_back(fmt::format("pay run {} net pay {} (lines {}) but 1010 was credited {}",
                                               integer(r, 0), shown(total), shown(lines), shown(cash)));
             });
    // Only lines with a value in shareholder_health are checked, zero included. Gross pay of 1000,
    // deductions of 200, shareholder cover of 50 and reimbursements of 25 foot to 775, which has
    // to be the net.
    each_row(c, out,
             "SELECT pi.id, pi.net_pay, pi.gross_pay - pi.total_deductions - COALESCE(pi.shareholder_health, 0) + "
             "COALESCE(pi.reimbursements, 0) FROM payroll_items pi WHERE pi.shareholder_health IS NOT NULL",
             [&](const db::Row& r) {
                 const Wide net = micros(cell(r, 1).number), footed = micros(cell(r, 2).number);
                 if (net < 0 || net != footed)
                     out.push_back(fmt::format("pay line {} nets {} where its figures foot to {}", integer(r, 0),
                                               shown(net), shown(footed)));
             });
    // The years come from the pay dates of processed runs, so a file without any such run calls
    // neither payroll report.
    std::vector<std::int32_t> years;
    each_row(c, out, "SELECT DISTINCT CAST(substr(pay_date, 1, 4) AS INTEGER) FROM pay_runs WHERE status = 'processed'",
             [&](const db::Row& r) { years.push_back(static_cast<std::int32_t>(integer(r, 0))); });
    for (const std::int32_t year : years) {
        Wide credited = 0, withheld = 0, state_withheld = 0;
        // Only entries with the source type payroll count. Other entries that touch account 2300
        // would change its balance without being part of what the runs credited. The year is
        // passed as text because substr yields text, and SQLite would not find that equal to a
        // number.
        each_row(
            c, out,
            "SELECT COALESCE(SUM(l.credit_amount - l.debit_amount), 0) FROM journal_entry_lines l "
            "JOIN accounts a ON a.id = l.account_id JOIN journal_entries e ON e.id = l.journal_entry_id "
            "WHERE a.account_number = '2300' AND e.source_type = 'payroll' AND substr(e.entry_date, 1, 4) = ?1",
            [&](const db::Row& r) { credited = micros(cell(r, 0).number); }, std::to_string(year));
        each_row(
            c, out,
            "SELECT COALESCE(SUM(pi.federal_tax), 0), COALESCE(SUM(pi.state_tax), 0) FROM payroll_items pi "
            "JOIN pay_runs pr ON pr.id = pi.pay_run_id WHERE pr.status = 'processed' AND substr(pr.pay_date, 1, 4) = ?1",
            [&](const db::Row& r) {
                withheld = micros(cell(r, 0).number);
                state_withheld = micros(cell(r, 1).number);
            },
            std::to_string(year));
        auto liability = payroll::tax_liability_summary(db, year);
        auto w2 = payroll::w2_report(db, year);
        // Both reports are needed for the comparisons below. If one fails, its message is recorded
        // and the loop goes on with the next year, so one bad year does not hide another.
        if (!liability || !w2) {
            out.push_back(fmt::format("the payroll reports of {} fail: {}", year,
                                      !liability ? liability.error().message : w2.error().message));
            continue;
        }
        const Wide parts = micros(liability->ytd_totals.total_payroll_liabilities.units());
        if (parts != credited)
            out.push_back(fmt::format("{}'s payroll entries credited 2300 with {} but the liability screen's parts "
                                      "add up to {}",
                                      year, shown(credited), shown(parts)));
        const Wide box2 = micros(w2->total_federal_tax.units());
        // The same withheld tax appears in two reports, and each is held against the sum of the
        // pay lines, so agreement between the reports alone is not enough.
        if (box2 != withheld || micros(liability->ytd_totals.employee_federal_tax.units()) != withheld)
            out.push_back(fmt::format("{}'s W-2 box 2 totals {} and the liability {} where the lines withheld {}", year,
                                      shown(box2), shown(liability->ytd_totals.employee_federal_tax.units()),
                                      shown(withheld)));
        if (micros(w2->total_state_tax.units()) != state_withheld)
            out.push_back(fmt::format("{}'s W-2 box 17 totals {} where the lines withheld {}", year,
                                      shown(w2->total_state_tax.units()), shown(state_withheld)));
        for (const TaxLiabilityPeriod& q : liability->quarters) {
            const Money months = q.month1_liability + q.month2_liability + q.month3_liability;
            // The quarter's tax is put together again from income tax and from both shares of
            // social security and medicare. The monthly sum and this one must each equal the
            // reported total, so an amount put in the wrong month passes here, while one that is
            // lost or counted twice does not.
            const Money owed = q.employee_federal_tax + q.social_security + q.employee_social_security + q.medicare +
                               q.employee_medicare;
            if (months != q.total_taxes_after_credits || owed != q.total_taxes_after_credits)
                out.push_back(fmt::format("{}'s Form 941 months add up to {}, its line 12 is {}, the taxes {}",
                                          q.period, months.text(), q.total_taxes_after_credits.text(), owed.text()));
        }
    }
}

}  // namespace detail

// Every invariant the file breaks, each as one readable line.
inline std::vector<std::string> broken_invariants(db::Database& db, const Facts& facts = {}) {
    // Starts empty on each call, so lines from an earlier call do not carry over. Callers can keep
    // a step's own findings in facts, and these come last in the result.
    std::vector<std::string> out;
    // Held until the function returns, so the checks see one state of the file and other users of
    // this lock cannot change it in between. The reports are given the same database while the
    // lock is held, so they have to work for a thread that already has it.
    auto g = db.lock();
    db::Connection& c = g.connection();
    detail::check_money_columns(c, out);
    detail::check_entries_balance(db, c, out);
    detail::check_account_balances(c, out);
    // The two calls differ in which documents count as open for the control account: invoices go
    // by the shared definition of a counted status, bills by not being void. COALESCE makes a
    // document without a status compare as an empty text instead of NULL.
    detail::check_documents(c, out, "invoice", "invoices", "invoice_number", "payments", "invoice_id", "1100",
                            document_status::kCounted.of("COALESCE(status, '')"), +1);
    detail::check_documents(c, out, "bill", "bills", "bill_number", "bill_payments", "bill_id", "2000",
                            "COALESCE(status, '') <> 'void'", -1);
    detail::check_stock(c, out, facts);
    detail::check_receipts(c, out);
    detail::check_postings(c, out);
    detail::check_matches(c, out);
    // Covers the two kept tables that are compared group by group in C++; the call after it covers
    // those described by pairs of queries.
    detail::check_open_bill_totals(c, out);
    detail::check_open_document_sums(c, out);
    detail::check_late_fees(c, out);
    detail::check_time_billing(c, out);
    detail::check_trips(c, out);
    detail::check_received_billed_once(c, out);
    detail::check_dated_books(db, c, out);
    detail::check_sales_tax_rows(c, out);
    detail::check_payroll(db, c, out);
    out.insert(out.end(), facts.step_faults.begin(), facts.step_faults.end());
    return out;
}

}  // namespace corvanta::test::books
