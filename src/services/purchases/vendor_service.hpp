#pragma once
// Vendors: numbering, checks, the list with what each is owed, and the
// subcontractor summary of the 1099 vendors.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/purchases.hpp"

#include <cstdint>
#include <vector>

namespace corvanta::purchases {

Result<Vendor> vendor_from_row(const db::Row& r);
// "Vendor {} not found" when there is no such vendor.
Result<Vendor> load_vendor(db::Database& db, std::int64_t id);
// The only insert into vendors. A vendor without a number gets "V-" and
// the count of vendors plus one, stepped past numbers already taken.
Result<std::int64_t> insert_vendor(db::Database& db, const Vendor& vendor);
// The payment-terms refusal is bare text.
Status validate_vendor(const Vendor& vendor);

// Ordered by company name byte by byte (upper-case initials first).
Result<std::vector<VendorListItem>> list_vendors(db::Database& db, const VendorFilter& filter);
// Every 1099-eligible vendor, active or not, in the list's order and form.
Result<std::vector<VendorListItem>> list_1099_eligible_vendors(db::Database& db);
Result<std::int64_t> create_vendor(db::Database& db, const Vendor& vendor);
Status update_vendor(db::Database& db, const Vendor& vendor);
// Refused while any bill or purchase order names the vendor.
Status delete_vendor(db::Database& db, std::int64_t id);

// The year of the local today: the subcontractor summary's default.
std::int32_t current_year();
// Active 1099 vendors with the year's payments, largest first; a database
// failure is its own message without prefix.
Result<std::vector<SubcontractorSummary>> subcontractor_summary(db::Database& db, std::int32_t year);

}  // namespace corvanta::purchases
