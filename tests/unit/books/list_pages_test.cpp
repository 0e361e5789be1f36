// Far pages of the paged lists (invoices, estimates, bills, bank
// transactions, pay runs, time and mileage) are read from the lists'
// other end: every page, under each filter and page size, must be the page
// the plain LIMIT/OFFSET read gives.
#include "services/banking/bank_transactions.hpp"
#include "services/mileage/mileage.hpp"
#include "services/payroll/payroll_runs.hpp"
#include "services/purchases/bill_service.hpp"
#include "services/sales/estimate_service.hpp"
#include "services/sales/invoice_service.hpp"
#include "services/time_tracking/time_entries.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>

#include <random>

namespace corvanta::test {
namespace {

// Fills tables with pseudo-random rows through one large SQL script, then reads each list twice:
// once as a single ordered query of ids, once page by page through the service. plain_ids gives
// the expected order, ids_of reduces a service reply to ids, and expect_pages cuts the expected
// list into pages and compares. A case pairs a filter with a handwritten WHERE text, and the two
// must mean the same for the comparison to hold. The rows must be in place before the plain read,
// and nothing may write between that read and the paging.
class ListPagesTest : public LedgerTest {
protected:
    // The guard is released on return, before the service is asked for its pages. std::stoll
    // throws on text that is not a number, so the query must select the id as its first column.
    std::vector<std::int64_t> plain_ids(const std::string& sql) {
        std::vector<std::int64_t> ids;
        auto g = db->lock();
        for (const auto& row : text_rows(g.connection(), sql)) ids.push_back(std::stoll(row[0]));
        return ids;
    }

    // Every page of `per_page` rows (one past the end included) through
    // `list(page, per_page)` against `plain` (the whole list in order).
    template <typename List>
    void expect_pages(const std::string& what, const std::vector<std::int64_t>& plain, List&& list) {
        // The sizes give short last pages as well as exact fits. With 1500 rows, 7 per page makes
        // the loop run to 1500 / 7 + 2 = 216, where page 215 holds the last 2 rows and page 216 is
        // empty; 50 per page divides evenly, so pages 31 and 32 are both empty.
        for (int per_page : {7, 50, 333}) {
            for (int page = 1; page <= static_cast<int>(plain.size()) / per_page + 2; ++page) {
                const auto got = list(page, per_page);
                // Both ends are clamped to the list's size, so a page past the end becomes an
                // empty range instead of an iterator beyond end(). For 500 rows and 333 per page,
                // page 2 is 333 to 500 and page 3 is 500 to 500.
                const std::size_t from = std::min(plain.size(), static_cast<std::size_t>(page - 1) * per_page);
                const std::size_t to = std::min(plain.size(), from + per_page);
                // An ASSERT in a void helper returns from the helper alone: the first wrong page
                // ends this filter's comparison, and the test goes on with its next case.
                ASSERT_EQ(got, std::vector<std::int64_t>(plain.begin() + from, plain.begin() + to))
                    << what << ": page " << page << " of " << per_page;
            }
        }
    }

    // The overloads let ids_of take records with a plain id and records with an optional one; a
    // missing id reads as 0 rather than throwing.
    static std::int64_t id_of(std::int64_t id) { return id; }
    static std::int64_t id_of(const std::optional<std::int64_t>& id) { return id.value_or(0); }
    template <typename R>
    static std::vector<std::int64_t> ids_of(const Result<std::vector<R>>& rows) {
        // The message is evaluated only when the check fails, so error() is not asked of a good
        // result. A failed read is reported and then continues as an empty list.
        EXPECT_TRUE(rows) << rows.error().message;
        std::vector<std::int64_t> ids;
        if (rows)
            for (const auto& r : *rows) ids.push_back(id_of(r.id));
        return ids;
    }
};

// Spreads 1500 invoices over 200 dates, 7 or 8 to a date on average, so page edges often fall
// among rows of one date and the id has to break the tie the same way from both ends.
TEST_F(ListPagesTest, InvoicePagesFromEitherEndAreThePlainPages) {
    // A fixed seed repeats the same number sequence in each run. Several draws stand in one
    // argument list, whose order of evaluation C++ leaves open, so another compiler may build
    // other rows; the check still holds because its expected pages come from the same table.
    std::mt19937 rng(11);
    std::string sql = "BEGIN; INSERT INTO customers (id, company_name) VALUES (501, 'Acme'), (502, 'Birch Ltd');";
    const char* statuses[] = {"draft", "sent", "paid", "void"};
    for (int i = 0; i < 1500; ++i)
        sql += fmt::format(
            "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, total, balance_due) "
            "VALUES ('INV-{:05}', {}, date('2025-01-01', '+{} days'), '2099-01-01', '{}', 10, 0);",
            i, 501 + rng() % 2, rng() % 200, statuses[rng() % 4]);
    exec(sql + "COMMIT;");

    struct Case {
        std::string what;
        InvoiceFilter filter;
        std::string where;
    };
    std::vector<Case> cases(4);
    cases[0].what = "every invoice";
    cases[1].what = "sent";
    cases[1].filter.status = "sent";
    cases[1].where = " AND status = 'sent'";
    cases[2].what = "one customer in a period";
    cases[2].filter.customer_id = 502;
    // Both dates count, as with BETWEEN. The rows can run from 2025-01-01 to 2025-07-19, so the
    // period cuts into the data at each end.
    cases[2].filter.date_from = "2025-02-01";
    cases[2].filter.date_to = "2025-06-01";
    cases[2].where = " AND customer_id = 502 AND invoice_date BETWEEN '2025-02-01' AND '2025-06-01'";
    cases[3].what = "a search by number";
    // Numbers run from INV-00000 to INV-01499, so this matches the 500 from INV-01000 on: pages of
    // 333 and 167 rows at the largest size.
    cases[3].filter.search = "INV-01";
    cases[3].where = " AND invoice_number LIKE '%INV-01%'";
    for (auto& c : cases) {
        const auto plain =
            plain_ids("SELECT id FROM invoices WHERE 1=1" + c.where + " ORDER BY invoice_date DESC, id DESC");
        expect_pages(c.what, plain, [&](int page, int per_page) {
            c.filter.page = page;
            c.filter.per_page = per_page;
            return ids_of(sales::list_invoices(*db, c.filter));
        });
    }
}

TEST_F(ListPagesTest, BillPagesFromEitherEndAreThePlainPages) {
    std::mt19937 rng(12);
    std::string sql = "BEGIN; INSERT INTO vendors (id, company_name) VALUES (601, 'Paper Co'), (602, 'Ink Inc');";
    const char* statuses[] = {"open", "partial", "paid", "void"};
    for (int i = 0; i < 1500; ++i)
        sql +=
            fmt::format("INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, total, balance_due) "
                        "VALUES ('BILL-{:05}', {}, date('2025-01-01', '+{} days'), '2099-01-01', '{}', 10, 0);",
                        i, 601 + rng() % 2, rng() % 200, statuses[rng() % 4]);
    exec(sql + "COMMIT;");

    struct Case {
        std::string what;
        BillFilter filter;
        std::string where;
    };
    std::vector<Case> cases(3);
    cases[0].what = "every bill";
    cases[1].what = "one vendor's open bills";
    cases[1].filter.vendor_id = 601;
    cases[1].filter.status = "open";
    cases[1].where = " AND vendor_id = 601 AND status = 'open'";
    cases[2].what = "a period";
    // These dates are 59 and 150 days after 2025-01-01, inside the 0 to 199 days the bills are
    // spread over, so there are dates to leave out on both sides.
    cases[2].filter.date_from = "2025-03-01";
    cases[2].filter.date_to = "2025-05-31";
    cases[2].where = " AND bill_date BETWEEN '2025-03-01' AND '2025-05-31'";
    for (auto& c : cases) {
        const auto plain = plain_ids("SELECT id FROM bills WHERE 1=1" + c.where + " ORDER BY bill_date DESC, id DESC");
        expect_pages(c.what, plain, [&](int page, int per_page) {
            c.filter.page = page;
            c.filter.per_page = per_page;
            return ids_of(purchases::list_bills(*db, c.filter));
        });
    }
}

TEST_F(ListPagesTest, BankPagesFromEitherEndAreThePlainPages) {
    std::mt19937 rng(13);
    const auto checking = account("1010");
    std::string sql =
        fmt::format("BEGIN; INSERT INTO bank_accounts (id, name, ledger_account_id) VALUES (701, 'Checking', {0}), "
                    "(702, 'Savings', {0});",
                    checking);
    const char* states[] = {"unreconciled", "matched", "reconciled"};
    // rng() is unsigned, so the remainder is cast to int before 1000 is taken off; otherwise a
    // draw below 1000 would wrap around to a huge amount. Amounts run from -1000 to 999.
    for (int i = 0; i < 1500; ++i)
        sql += fmt::format("INSERT INTO bank_transactions (bank_account_id, transaction_date, description, amount, "
                           "reconciliation_status) VALUES ({}, date('2025-01-01', '+{} days'), 'Row {}', {}, '{}');",
                           701 + rng() % 2, rng() % 200, i, static_cast<int>(rng() % 2000) - 1000, states[rng() % 3]);
    exec(sql + "COMMIT;");

    struct Case {
        std::string what;
        BankTransactionFilter filter;
        std::string where;
    };
    std::vector<Case> cases(3);
    cases[0].what = "every transaction";
    cases[1].what = "one account's unreconciled deposits";
    cases[1].filter.bank_account_id = 702;
    cases[1].filter.reconciliation_status = "unreconciled";
    // Zero is a real bound here: amounts of 0 stay in and negative ones go out, as amount >= 0
    // does in the plain query.
    cases[1].filter.min_amount = 0;
    cases[1].where = " AND bank_account_id = 702 AND reconciliation_status = 'unreconciled' AND amount >= 0";
    cases[2].what = "a search";
    // Matches the row numbers that begin with 1: 1, 10 to 19, 100 to 199 and 1000 to 1499, which
    // is 611 rows.
    cases[2].filter.search = "Row 1";
    cases[2].where = " AND description LIKE '%Row 1%'";
    for (auto& c : cases) {
        const auto plain = plain_ids("SELECT id FROM bank_transactions WHERE 1=1" + c.where +
                                     " ORDER BY transaction_date DESC, id DESC");
        expect_pages(c.what, plain, [&](int page, int per_page) {
            c.filter.page = page;
            c.filter.per_page = per_page;
            return ids_of(banking::list_bank_transactions(*db, c.filter));
        });
    }
}

TEST_F(ListPagesTest, EstimateTimePayRunAndMileagePagesFromEitherEndAreThePlainPages) {
    std::mt19937 rng(14);
    std::string sql = "BEGIN; INSERT INTO customers (id, company_name) VALUES (501, 'Acme'), (502, 'Birch Ltd');"
                      "INSERT INTO vehicles (id, name) VALUES (801, 'Van'), (802, 'Truck');";
    const char* statuses[] = {"draft", "sent", "accepted"};
    for (int i = 0; i < 1200; ++i) {
        const int day = static_cast<int>(rng() % 150);
        sql += fmt::format(
            "INSERT INTO estimates (estimate_number, customer_id, estimate_date, status) "
            "VALUES ('EST-{:05}', {}, date('2025-01-01', '+{} days'), '{}');"
            "INSERT INTO time_entries (customer_id, entry_date, duration_minutes, is_billable, is_billed) "
            "VALUES ({}, date('2025-01-01', '+{} days'), 30, {}, 0);"
            "INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, status) "
            "VALUES ('PR-{:05}', '2025-01-01', '2025-01-07', date('2025-01-01', '+{} days'), '{}');"
            "INSERT INTO mileage_entries (vehicle_id, entry_date, starting_location, ending_location, distance, "
            "rate_per_mile, total_amount, status) VALUES ({}, date('2025-01-01', '+{} days'), 'A', 'B', 10, 0.7, 7, "
            "'{}');",
            i, 501 + rng() % 2, day, statuses[rng() % 3], 501 + rng() % 2, rng() % 150, rng() % 2, i, rng() % 150,
            rng() % 2 ? "draft" : "processed", 801 + rng() % 2, rng() % 150, rng() % 2 ? "pending" : "approved");
    }
    exec(sql + "COMMIT;");

    // Builds the expected ids for one table, sorted by the date column named in date. where must
    // be empty or begin with " AND ", because it is placed straight after WHERE 1=1.
    auto plain = [&](const std::string& table, const std::string& date, const std::string& where) {
        return plain_ids(fmt::format("SELECT id FROM {} WHERE 1=1{} ORDER BY {} DESC, id DESC", table, where, date));
    };
    {
        EstimateFilter every, searched;
        searched.search = "EST-01";
        searched.customer_id = 501;
        // The braced list needs one type for both pairs, hence std::string() beside a std::string.
        // Its elements are const, so auto copies each pair and gives the lambda a filter it may
        // change.
        for (auto [f, where] : {std::pair{every, std::string()},
                                std::pair{searched, std::string(" AND estimate_number LIKE '%EST-01%' AND "
                                                                "customer_id = 501")}})
            expect_pages("estimates" + where, plain("estimates", "estimate_date", where), [&](int page, int per_page) {
                f.page = page;
                f.per_page = per_page;
                return ids_of(sales::list_estimates(*db, f));
            });
    }
    {
        TimeEntryFilter every, billable;
        billable.customer_id = 502;
        billable.is_billable = true;
        for (auto [f, where] : {std::pair{every, std::string()},
                                std::pair{billable, std::string(" AND customer_id = 502 AND is_billable = 1")}})
            expect_pages("time entries" + where, plain("time_entries", "entry_date", where),
                         [&](int page, int per_page) {
                             f.page = page;
                             f.per_page = per_page;
                             return ids_of(time_tracking::list_time_entries(*db, f));
                         });
    }
    {
        PayRunFilter every, processed;
        processed.status = "processed";
        // A lone upper bound, and an inclusive one: a run paid on 2025-04-01 itself is kept.
        processed.date_to = "2025-04-01";
        for (auto [f, where] :
             {std::pair{every, std::string()},
              std::pair{processed, std::string(" AND status = 'processed' AND pay_date <= '2025-04-01'")}})
            expect_pages("pay runs" + where, plain("pay_runs", "pay_date", where), [&](int page, int per_page) {
                f.page = page;
                f.per_page = per_page;
                return ids_of(payroll::list_pay_runs(*db, f));
            });
    }
    {
        MileageEntryFilter every, one_van;
        one_van.vehicle_id = 801;
        one_van.status = "approved";
        for (auto [f, where] : {std::pair{every, std::string()},
                                std::pair{one_van, std::string(" AND vehicle_id = 801 AND status = 'approved'")}})
            expect_pages("mileage" + where, plain("mileage_entries", "entry_date", where), [&](int page, int per_page) {
                f.page = page;
                f.per_page = per_page;
                return ids_of(mileage::list_mileage_entries(*db, f));
            });
    }
}

}  // namespace
}  // namespace corvanta::test
