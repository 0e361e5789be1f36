#pragma once
// The sales-tax figures of a period: a jurisdiction's draft return, the
// report with one line per active jurisdiction, and the filing deadlines.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/sales_tax.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvanta::sales_tax {

// The draft return of one jurisdiction for the period, not stored: the
// period's gross sales, the jurisdiction's taxable sales and tax, the rest
// of the gross as exempt. "Tax jurisdiction {id} not found".
Result<SalesTaxFiling> compute_sales_tax_filing(db::Database& db, std::int64_t jurisdiction_id,
                                                std::string_view period_start, std::string_view period_end);

Result<SalesTaxReport> sales_tax_report(db::Database& db, std::string_view period_start, std::string_view period_end);

// Active jurisdictions due on or before `today` ("YYYY-MM-DD", the local
// today) plus `days_ahead` days, overdue ones included.
Result<std::vector<UpcomingFiling>> list_upcoming_filings(db::Database& db, std::int64_t days_ahead,
                                                          std::string_view today);

}  // namespace corvanta::sales_tax
