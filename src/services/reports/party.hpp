#pragma once
// Reports summed from the documents themselves: income per customer and
// expense per vendor over a period, the margin of each product and service
// sold, and the 1099 payments of a tax year.
//
// Dates are compared as text, unvalidated. Sums are added exactly in
// millionths. Every statement and every row read either gives its figures
// or fails the report with the engine's words: a report never shows a
// failure as 0 or as a party left out.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/party_reports.hpp"
#include "models/purchases.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvanta::reports {

// Issued invoices (not draft, not void) dated in the range, per customer,
// largest total first.
Result<IncomeByCustomerReport> income_by_customer(db::Database& db, std::string_view start_date,
                                                  std::string_view end_date);
// Bills other than void dated in the range, per vendor, largest total first.
Result<ExpenseByVendorReport> expense_by_vendor(db::Database& db, std::string_view start_date,
                                                std::string_view end_date);

// The lines of issued invoices in the range per product (costed at the
// product's present cost price) and per service, largest profit first.
Result<ProfitMarginReport> profit_margin(db::Database& db, std::string_view start_date, std::string_view end_date);

// The reporting threshold of a tax year when none is given: 600.00 for
// payments made up to 2025, 2,000.00 from 2026 on. The later figure is
// indexed to inflation from 2027; that indexing is not modelled, so every
// year from 2026 reads 2,000.00.
Money default_1099_threshold(std::int32_t tax_year);

// Payments dated in the year on bills that are not void, for every
// 1099-eligible vendor, active or not; the vendors paid at least the
// threshold (by default the year's) are listed, by company name.
Result<Vendor1099Report> report_1099(db::Database& db, std::int32_t tax_year, std::optional<Money> threshold);

}  // namespace corvanta::reports
