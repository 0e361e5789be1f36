#include "services/company_file.hpp"

#include "services/bill_service.hpp"
#include "services/bank_service.hpp"
#include "services/ledger_service.hpp"
#include "services/sales_catalog.hpp"
#include "services/sales_documents.hpp"

namespace corvanta::company {

Result<std::shared_ptr<db::Database>> open_company_file(const std::filesystem::path& file) {
    auto db = TRY(db::open_database(file.string()));
    // The trial balance's per-day totals; a file from before them (or a
    // restored backup) gets them built here.
    TRY(ledger::ensure_day_totals(*db));
    TRY(ledger::ensure_journal_list_index(*db));
    TRY(purchases::ensure_bill_indexes(*db));
    TRY(sales::ensure_catalog_indexes(*db));
    TRY(sales::ensure_document_indexes(*db));
    TRY(banking::ensure_bank_indexes(*db));
    return db;
}

}  // namespace corvanta::company
