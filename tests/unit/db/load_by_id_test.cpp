// Loading a record by its key: only a missing row is "not found"; a read
// that fails shows as the database error, never as a missing record.
#include "db/load.hpp"
#include "services/banking/bank_accounts.hpp"
#include "services/banking/bank_statement_import.hpp"
#include "services/banking/bank_transactions.hpp"
#include "services/budgets/budget_service.hpp"
#include "services/collections/recurring_invoice_service.hpp"
#include "services/documents/receipt_service.hpp"
#include "services/ledger/accounts.hpp"
#include "services/ledger/journal.hpp"
#include "services/payroll/payroll_employees.hpp"
#include "services/payroll/payroll_runs.hpp"
#include "services/payroll_tax/local_taxes.hpp"
#include "services/purchases/bill_service.hpp"
#include "services/purchases/purchase_order_service.hpp"
#include "services/purchases/vendor_service.hpp"
#include "services/sales/customer_service.hpp"
#include "services/sales/estimate_service.hpp"
#include "services/sales/invoice_store.hpp"
#include "services/sales/product_service.hpp"
#include "services/sales/service_items.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <gmock/gmock.h>

#include <functional>

using namespace corvanta;

namespace {

// Runs loaders from many services twice each, once for a key that has no row and once with the
// table renamed away, and tells the two failures apart by error kind and message. A further test
// covers a row that is found but cannot be decoded. The cases share the fixture's database, so the
// table must be back in place before the next one runs.
class LoadByIdTest : public test::LedgerTest {};

// The loaders return different record types. This wraps one so that it gives just a Status,
// dropping the value and passing the error on, which lets them all stand in one vector.
template <typename F>
std::function<Status(db::Database&)> status_of(F f) {
    // The callable is captured by value, because the returned function is called long after
    // status_of has returned.
    return [f](db::Database& d) -> Status {
        auto r = f(d);
        if (!r) return fail(r.error());
        return {};
    };
}

TEST_F(LoadByIdTest, OnlyAMissingRowIsNotFoundAndAFailedReadIsADatabaseError) {
    struct Case {
        // The table is the one whose absence must make the load fail, and its name is expected in
        // the message. The other text is the full message for the missing row.
        std::string table, not_found;
        std::function<Status(db::Database&)> load;
    };
    // The key 999, or the account number "9999", must not exist in the fixture's data. Besides
    // plain loads there are a delete, which already returns a Status and needs no wrapper, and an
    // import, which has to report its missing bank account.
    const std::vector<Case> cases{
        {"customers", "Not found: Customer 999 not found",
         status_of([](auto& d) { return sales::load_customer(d, 999); })},
        {"products", "Not found: Product 999 not found",
         status_of([](auto& d) { return sales::load_product(d, 999); })},
        {"services", "Not found: Service 999 not found",
         status_of([](auto& d) { return sales::load_service(d, 999); })},
        {"estimates", "Not found: Estimate 999 not found",
         status_of([](auto& d) { return sales::load_estimate(d, 999); })},
        {"invoices", "Not found: Invoice 999 not found",
         status_of([](auto& d) { return sales::load_invoice(d, 999); })},
        {"vendors", "Not found: Vendor 999 not found",
         status_of([](auto& d) { return purchases::load_vendor(d, 999); })},
        {"bills", "Not found: Bill 999 not found", status_of([](auto& d) { return purchases::load_bill(d, 999); })},
        {"purchase_orders", "Not found: Purchase order 999 not found",
         status_of([](auto& d) { return purchases::load_purchase_order(d, 999); })},
        {"local_tax_definitions", "Not found: Local tax definition 999 not found",
         status_of([](auto& d) { return payroll_tax::load_local_tax_definition(d, 999); })},
        {"pay_runs", "Not found: Pay run 999 not found",
         status_of([](auto& d) { return payroll::load_pay_run(d, 999); })},
        {"employees", "Not found: Employee 999 not found",
         status_of([](auto& d) { return payroll::load_employee(d, 999); })},
        {"accounts", "Not found: Account 999 not found",
         status_of([](auto& d) { return ledger::load_account(d, 999); })},
        {"accounts", "Not found: Account 9999 not found",
         status_of([](auto& d) { return ledger::find_account_id_by_number(d, "9999"); })},
        {"budgets", "Not found: Budget 999 not found", status_of([](auto& d) { return budgets::load_budget(d, 999); })},
        {"budget_items", "Not found: Budget item 999 not found",
         [](db::Database& d) { return budgets::delete_budget_item(d, 999); }},
        {"bank_accounts", "Not found: Bank account 999 not found",
         status_of([](auto& d) { return banking::load_bank_account(d, 999); })},
        {"bank_accounts", "Not found: Bank account 999 not found",
         status_of([](auto& d) { return banking::import_bank_transactions(d, 999, {}); })},
        {"bank_transactions", "Not found: Bank transaction 999 not found",
         status_of([](auto& d) { return banking::load_bank_transaction(d, 999); })},
        {"receipts", "Not found: Receipt 999 not found",
         status_of([](auto& d) { return documents::load_receipt(d, 999); })},
        {"recurring_invoices", "Not found: Recurring invoice 999 not found",
         status_of([](auto& d) { return collections::load_recurring_invoice(d, 999); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.not_found);
        // First run, with the table in place: the query works and finds nothing.
        auto missing = c.load(*db);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().display(), c.not_found);

        // The table gone under the open connection: the read itself fails.
        exec("ALTER TABLE " + c.table + " RENAME TO gone");
        // Second run, same key: a loader that turned each failure into "not found" would pass the
        // first run and be caught here.
        auto failed = c.load(*db);
        // Renamed back before the checks, since a failing ASSERT leaves the test at once and later
        // cases need the table: accounts and bank_accounts each serve two of them.
        exec("ALTER TABLE gone RENAME TO " + c.table);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind, AppError::Kind::Database);
        // Only the start is compared, so the message may go on after the table's name. That name
        // shows that the read of this very table failed, for example "no such table: customers".
        EXPECT_THAT(failed.error().display(), ::testing::StartsWith("Database error: no such table: " + c.table));
    }
}

// A row that is there but does not read is no missing record either.
TEST_F(LoadByIdTest, ARowThatDoesNotReadIsADatabaseError) {
    // The id returned by the insert is used for both the update and the load, so the row certainly
    // exists.
    std::int64_t id = exec("INSERT INTO vendors (company_name) VALUES ('Acme')");
    // The byte FF cannot occur in valid UTF-8. SQLite stores the cast bytes without checking them,
    // so the row still matches its id and the failure comes only when company_name is read.
    exec("UPDATE vendors SET company_name = CAST(X'FF' AS TEXT) WHERE id = " + std::to_string(id));
    auto v = purchases::load_vendor(*db, id);
    ASSERT_FALSE(v);
    // The kind must be Database here too: reporting "not found" would hide a damaged row that is
    // still in the table.
    EXPECT_EQ(v.error().kind, AppError::Kind::Database);
    EXPECT_THAT(v.error().display(), ::testing::HasSubstr("invalid UTF-8"));
}

}  // namespace
