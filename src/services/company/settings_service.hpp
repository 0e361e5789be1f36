#pragma once
// The settings: the company's one settings row with the counters of
// invoice and estimate numbers (drawn by services/common/numbering.hpp), the application's display preferences and the
// sales-tax rates. Every reader of the company settings goes through
// load_company_settings.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/settings.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::company {

Result<CompanySettings> company_settings_from_row(const db::Row& r);
Result<CompanySettings> load_company_settings(db::Database& db);
// Stores every field but id and the stamps; the two counters only rise.
// Gives the row as read back.
Result<CompanySettings> update_company_settings(db::Database& db, const CompanySettings& s);

// Row 1, or the defaults when the row is missing.
Result<AppSettings> load_app_settings(db::Database& db);
Result<AppSettings> update_app_settings(db::Database& db, const AppSettings& s);

Result<TaxRate> tax_rate_from_row(const db::Row& r);
Result<std::vector<TaxRate>> list_active_tax_rates(db::Database& db);
Result<std::int64_t> create_tax_rate(db::Database& db, const TaxRate& rate);
// "Tax rate ID required" without an id; an id that names no rate changes
// nothing and succeeds.
Status update_tax_rate(db::Database& db, const TaxRate& rate);

}  // namespace corvanta::company
