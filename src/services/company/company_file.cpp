#include "services/company/company_file.hpp"

#include "services/purchases/bill_service.hpp"
#include "services/banking/bank_transactions.hpp"
#include "services/reports/budget_actuals.hpp"
#include "services/ledger/journal.hpp"
#include "services/ledger/trial_balance.hpp"
#include "services/reports/general_ledger.hpp"
#include "services/reports/aging.hpp"
#include "services/sales/stock_service.hpp"
#include "services/sales/invoice_service.hpp"

namespace corvanta::company {

Result<std::shared_ptr<db::Database>> open_company_file(const std::filesystem::path& file) {
    auto db = TRY(db::open_database(file.string()));
    // The trial balance's per-day totals; a file from before them (or a
    // restored backup) gets them built here.
    TRY(ledger::ensure_day_totals(*db));
    TRY(ledger::ensure_journal_list_index(*db));
    TRY(purchases::ensure_bill_indexes(*db));
    // Each account's lines in date order, for the general ledger's pages.
    TRY(reports::ensure_account_lines(*db));
    // Open invoices and bills, and documents by creation, for the dashboard
    // and the aging reports.
    TRY(reports::ensure_report_indexes(*db));
    // Posted-only day totals, for budget actuals.
    TRY(reports::ensure_posted_day_totals(*db));
    TRY(sales::ensure_catalog_indexes(*db));
    TRY(sales::ensure_document_indexes(*db));
    TRY(banking::ensure_bank_indexes(*db));
    return db;
}

}  // namespace corvanta::company
