#pragma once
// Sales-tax filings from draft to filed to paid, and the rows of tax
// collected per invoice and jurisdiction as the period lists read them.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/sales.hpp"
#include "models/sales_tax.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::sales_tax {

// The latest period end first, then by jurisdiction name; filings whose
// jurisdiction row is gone are left out.
Result<std::vector<SalesTaxFilingSummary>> list_sales_tax_filings(db::Database& db, const SalesTaxFilingFilter& f);
// With the jurisdiction's name; "Sales tax filing {id} not found".
Result<SalesTaxFiling> load_sales_tax_filing(db::Database& db, std::int64_t id);
// The figures as sent (whole cents); no stamps or confirmation number.
Result<std::int64_t> create_sales_tax_filing(db::Database& db, const SalesTaxFiling& f);
// Every column but the creation stamp; an id no row has changes nothing.
Status update_sales_tax_filing(db::Database& db, const SalesTaxFiling& f);
// Only a filing stored exactly as "draft" goes.
Status delete_sales_tax_filing(db::Database& db, std::int64_t id);
// Whatever the filing's status: filed now, with the confirmation or none.
Status mark_sales_tax_filing_filed(db::Database& db, std::int64_t id,
                                   const std::optional<std::string>& confirmation_number);
Status mark_sales_tax_filing_paid(db::Database& db, std::int64_t id);

// A row of tax collected added by hand; the invoice's next rebuild replaces it.
Result<std::int64_t> record_sales_tax_collected(db::Database& db, const SalesTaxCollected& row);
// The rows dated within the period (both ends), newest invoice date first,
// with the jurisdiction's name and the invoice's number.
Result<std::vector<SalesTaxCollected>> list_sales_tax_collected(db::Database& db, std::string_view period_start,
                                                                std::string_view period_end,
                                                                std::optional<std::int64_t> jurisdiction_id);

}  // namespace corvanta::sales_tax
