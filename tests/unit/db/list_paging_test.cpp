// Every list that pages, through its command: the first page, a later one,
// the end, and the page numbers and sizes the page never sends but may.
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace corvanta;

namespace {

// Fills one table per list command, reads the whole list once in the command's own order, and
// compares each page with the matching slice of that reading. The order itself is therefore not
// under test, only how page and per_page cut it. Where the commands differ, the expected behaviour
// stands as data in the table of lists.
class ListPagingTest : public test::LedgerTest {
protected:
    // The filter is spliced in as JSON text, so it must be a complete object; "{}" leaves page and
    // size to the command's defaults. The ids keep the order of the answer.
    std::vector<std::int64_t> ids(const std::string& command, const std::string& filter) {
        std::vector<std::int64_t> out;
        for (const json::Value& row : call_ok(command, R"({"filter": )" + filter + "}"))
            out.push_back(row["id"].get<std::int64_t>());
        return out;
    }
};

// The page expected from the full list, cut short at its end: from 100 with n 100 over 120 rows
// gives the last 20.
std::vector<std::int64_t> slice(const std::vector<std::int64_t>& all, std::size_t from, std::size_t n) {
    // Clamped before an iterator is formed from it, since stepping past end() is undefined; a
    // start beyond the list then gives an empty slice.
    from = std::min(from, all.size());
    return {all.begin() + static_cast<std::ptrdiff_t>(from),
            all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), from + n))};
}

TEST_F(ListPagingTest, EachListKeepsItsPagingRule) {
    // These three rows are the parents that the inserts below look up with MIN(id). The customer
    // and the vendor exist before the 120 rows are added, so a list can hold more than 120.
    exec("INSERT INTO customers (company_name) VALUES ('Buyer')");
    exec("INSERT INTO bank_accounts (name, account_type, ledger_account_id) VALUES ('Checking', 'checking', 1)");
    exec("INSERT INTO vendors (company_name) VALUES ('Seller')");
    // 120 rows, each with its own place in the list's order.
    const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) ";
    // For i from 1 to 120 this runs from 2025-01-02 to 2025-05-01, a different date for each row.
    const std::string day = "date('2025-01-01', '+' || i || ' days')";
    struct List {
        std::string command, rows;
        // The page size when the filter names none.
        std::size_t default_size;
        bool negative_size_is_all;  // else an empty page
        // For page and size 2147483647 the offset is 2147483646 * 2147483647, which in signed 32
        // bits comes out as -2147483646. SQLite takes a negative offset as 0, so such a list
        // answers from its first row.
        bool far_page_wraps;        // the offset in 32 bits wraps round to the first page
    };
    const std::vector<List> lists{
        {"get_customers", n + "INSERT INTO customers (company_name) SELECT printf('C%03d', i) FROM n", 50, true, false},
        {"get_products", n + "INSERT INTO products (name) SELECT printf('P%03d', i) FROM n", 50, true, false},
        {"get_services", n + "INSERT INTO services (name) SELECT printf('S%03d', i) FROM n", 50, true, false},
        {"get_estimates",
         n +
             "INSERT INTO estimates (estimate_number, customer_id, estimate_date) SELECT printf('E%03d', i), "
             "(SELECT MIN(id) FROM customers), " +
             day + " FROM n",
         50, true, false},
        {"get_invoices",
         n +
             "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date) SELECT printf('I%03d', i), "
             "(SELECT MIN(id) FROM customers), " +
             day + ", " + day + " FROM n",
         50, true, false},
        {"get_bills",
         n +
             "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date) SELECT printf('B%03d', i), "
             "(SELECT MIN(id) FROM vendors), " +
             day + ", " + day + " FROM n",
         50, true, false},
        {"get_local_tax_definitions", n + "INSERT INTO local_tax_definitions (name) SELECT printf('T%03d', i) FROM n",
         50, true, false},
        {"get_bank_transactions",
         n +
             "INSERT INTO bank_transactions (bank_account_id, transaction_date, description, amount) "
             "SELECT (SELECT MIN(id) FROM bank_accounts), " +
             day + ", 'Deposit', i FROM n",
         100, true, false},
        {"get_journal_entries",
         n + "INSERT INTO journal_entries (entry_number, entry_date) SELECT printf('JE%03d', i), " + day + " FROM n",
         50, false, false},
        {"get_employees",
         n + "INSERT INTO employees (first_name, last_name, pay_rate) SELECT 'Pat', printf('L%03d', i), 20 FROM n", 50,
         true, true},
        {"get_pay_runs",
         n +
             "INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date) "
             "SELECT printf('PR%03d', i), " +
             day + ", " + day + ", " + day + " FROM n",
         50, true, true},
        {"get_tax_payments",
         n +
             "INSERT INTO tax_payments (tax_type, payment_date, amount, period_start, period_end) "
             "SELECT 'federal', " +
             day + ", i, " + day + ", " + day + " FROM n",
         50, true, true},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.command);
        exec(l.rows);
        // The largest signed 32-bit size stands for "everything" and gives the reference that the
        // slices below are cut from.
        const std::vector<std::int64_t> all = ids(l.command, R"({"per_page": 2147483647})");
        // With at least 120 rows, page 2 of the default size is not empty even for the list whose
        // default is 100.
        ASSERT_GE(all.size(), 120u);
        const std::vector<std::int64_t> first = slice(all, 0, 7);
        // Rounds up: 120 rows give 126 / 7 = 18, and page 18 starts at row index 17 * 7 = 119 and
        // holds one row.
        const std::size_t last_page = (all.size() + 6) / 7;

        EXPECT_EQ(ids(l.command, "{}"), slice(all, 0, l.default_size));
        EXPECT_EQ(ids(l.command, R"({"page": 2})"), slice(all, l.default_size, l.default_size));
        EXPECT_EQ(ids(l.command, R"({"page": 1, "per_page": 7})"), first);
        EXPECT_EQ(ids(l.command, R"({"page": 3, "per_page": 7})"), slice(all, 14, 7));
        EXPECT_EQ(ids(l.command, fmt::format(R"({{"page": {}, "per_page": 7}})", last_page)),
                  slice(all, (last_page - 1) * 7, 7));
        // A page just past the end is an empty list and not an error.
        EXPECT_TRUE(ids(l.command, fmt::format(R"({{"page": {}, "per_page": 7}})", last_page + 1)).empty());
        // Page numbers below 1 count as page 1.
        EXPECT_EQ(ids(l.command, R"({"page": 0, "per_page": 7})"), first);
        EXPECT_EQ(ids(l.command, R"({"page": -5, "per_page": 7})"), first);
        // Zero is taken literally as a page without rows; it does not fall back to the default
        // size.
        EXPECT_TRUE(ids(l.command, R"({"per_page": 0})").empty());
        EXPECT_EQ(ids(l.command, R"({"per_page": -1})"), l.negative_size_is_all ? all : std::vector<std::int64_t>{});
        // The last page of the largest size lies far past the end, unless
        // the offset wraps round in 32 bits (to a negative one: the start).
        EXPECT_EQ(ids(l.command, R"({"page": 2147483647, "per_page": 2147483647})"),
                  l.far_page_wraps ? all : std::vector<std::int64_t>{});
    }
}

}  // namespace
