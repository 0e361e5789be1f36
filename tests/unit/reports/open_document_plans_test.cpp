// The readers of the open documents keep to the partial indexes made for
// them. The engine uses a partial index only where the statement's own
// condition holds the index's, term for term, so a status list spelled in
// another order would leave the index unread and every document read.
#include "services/collections/reminder_service.hpp"
#include "services/purchases/bill_service.hpp"
#include "services/reports/aging.hpp"
#include "services/sales/customer_service.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>

namespace corvanta::test::open_document_plans {
namespace {

using Names = std::set<std::string>;

int collect(unsigned, void* into, void* statement, void*) {
    static_cast<std::set<std::string>*>(into)->insert(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
    return 0;
}

class OpenDocumentPlans : public LedgerTest {
protected:
    // The indexes the plans of every statement `run` prepares read.
    Names indexes_read(const std::function<void()>& run) {
        std::set<std::string> statements;
        {
            auto g = db->lock();
            sqlite3_trace_v2(g->handle(), SQLITE_TRACE_STMT, collect, &statements);
        }
        run();
        auto g = db->lock();
        sqlite3_trace_v2(g->handle(), 0, nullptr, nullptr);
        Names out;
        static const std::regex index(R"(INDEX (\w+))");
        for (const auto& sql : statements) {
            // Straight through the engine: the plan needs no parameters bound.
            sqlite3_stmt* plan = nullptr;
            if (sqlite3_prepare_v2(g->handle(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr) !=
                SQLITE_OK) {
                ADD_FAILURE() << sqlite3_errmsg(g->handle()) << " in " << sql;
                continue;
            }
            while (sqlite3_step(plan) == SQLITE_ROW) {
                const std::string line = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
                for (std::sregex_iterator it(line.begin(), line.end(), index), end; it != end; ++it)
                    out.insert((*it)[1]);
            }
            sqlite3_finalize(plan);
        }
        return out;
    }
};

TEST_F(OpenDocumentPlans, TheOpenDocumentsAreReadFromTheirIndexes) {
    const std::string today = "2025-06-30";
    BillFilter of_vendor;
    of_vendor.vendor_id = 1;
    // The past agings name their indexes (INDEXED BY): a condition that
    // did not hold the index's would fail them outright.
    const struct {
        const char* reader;
        std::function<void()> run;
        Names reads;
    } readers[] = {
        {"customer list", [&] { ASSERT_TRUE(sales::list_customers(*db, {})); }, {"idx_invoices_open_balances"}},
        {"a vendor's bill figures",
         [&] { ASSERT_TRUE(purchases::bill_list_totals(*db, of_vendor, today)); },
         {"idx_bills_open_balances"}},
        {"overdue bills",
         [&] { ASSERT_TRUE(purchases::overdue_bills(*db, today, 5)); },
         {"idx_bills_open_by_date", "idx_open_bill_day_totals_due"}},
        {"receivable aging, past",
         [&] { ASSERT_TRUE(reports::receivable_aging(*db, "2025-01-31", today)); },
         {"idx_invoices_open_dated", "idx_open_invoice_aging_days_due"}},
        {"payable aging, past",
         [&] { ASSERT_TRUE(reports::payable_aging(*db, "2025-01-31", today)); },
         {"idx_bills_open_dated", "idx_open_bill_aging_days_due"}},
        // The candidates come in due-date order off its index.
        {"late fees",
         [&] { ASSERT_TRUE(collections::list_late_fee_candidates(*db, today)); },
         {"idx_invoices_due_date"}},
        {"reminders",
         [&] { ASSERT_TRUE(collections::list_reminder_candidates(*db, today)); },
         {"idx_invoices_due_date"}},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.reader);
        const Names read = indexes_read(r.run);
        for (const auto& index : r.reads) EXPECT_TRUE(read.contains(index)) << index;
    }
}

}  // namespace
}  // namespace corvanta::test::open_document_plans
