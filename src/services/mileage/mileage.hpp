#pragma once
// Vehicles, dated rates per mile, trips and their summaries. Nothing of a
// record's content is checked beyond what its JSON form demands and what
// the database enforces (its foreign keys): an empty vehicle name, a
// negative rate or a date written "07/01/2026" is stored as sent. A trip
// keeps the rate and amount the page computed; reimbursement is a status
// and posts nothing.
//
// Each write and its audit row are one transaction, the old values read
// inside it. An update or delete of an id that names no row still writes
// its audit row, with the old values '' (an update then answers not found).
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/mileage.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvanta::mileage {

// ---- vehicles ------------------------------------------------------------------
// Ordered by name (byte-wise: "Zed" before "able"), then id; one page, 50
// rows unless the filter says otherwise. The search text keeps its own %
// and _ as wildcards.
Result<std::vector<Vehicle>> list_vehicles(db::Database& db, const VehicleFilter& filter);
// "Vehicle {} not found".
Result<Vehicle> load_vehicle(db::Database& db, std::int64_t id);
Result<Vehicle> create_vehicle(db::Database& db, const Vehicle& v);
// "Vehicle ID required" (bare) without an id.
Result<Vehicle> update_vehicle(db::Database& db, const Vehicle& v);
// The foreign key of the trips refuses a vehicle still named by one.
Status delete_vehicle(db::Database& db, std::int64_t id);

// ---- rates ------------------------------------------------------------------------
// Newest effective date first, then the last entered.
Result<std::vector<MileageRate>> list_mileage_rates(db::Database& db, const MileageRateFilter& filter);
// "Mileage rate {} not found".
Result<MileageRate> load_mileage_rate(db::Database& db, std::int64_t id);
// The rate whose effective date is the latest on or before `date` (texts
// compared; the highest id among equal dates), whatever its type; "No
// mileage rate found for the given date" when there is none.
Result<MileageRate> current_mileage_rate(db::Database& db, std::string_view date);
Result<MileageRate> create_mileage_rate(db::Database& db, const MileageRate& r);
// "Mileage rate ID required" (bare) without an id.
Result<MileageRate> update_mileage_rate(db::Database& db, const MileageRate& r);
Status delete_mileage_rate(db::Database& db, std::int64_t id);

// ---- trips --------------------------------------------------------------------------
// Latest trip date first, then the last entered; one page.
Result<std::vector<MileageEntry>> list_mileage_entries(db::Database& db, const MileageEntryFilter& filter);
// "Mileage entry {} not found".
Result<MileageEntry> load_mileage_entry(db::Database& db, std::int64_t id);
Result<MileageEntry> create_mileage_entry(db::Database& db, const MileageEntry& e);
// "Mileage entry ID required" (bare) without an id. Every column is taken
// from the record, the status too: a record without one sets pending.
Result<MileageEntry> update_mileage_entry(db::Database& db, const MileageEntry& e);
Status delete_mileage_entry(db::Database& db, std::int64_t id);
// From any status, without an audit row; an unknown id answers not found.
Result<MileageEntry> set_mileage_entry_status(db::Database& db, std::int64_t id, MileageEntryStatus status);

// ---- summaries --------------------------------------------------------------------------
// Every status counts. The overall summary takes only the vehicle and the
// dates of the filter; the grouped ones also its customer and project.
Result<MileageSummary> mileage_summary(db::Database& db, const MileageEntryFilter& filter);
enum class MileageGrouping { vehicle, project, customer };
// One row per group, most miles first; group 0 holds the trips naming none.
Result<std::vector<MileageGroupSummary>> mileage_summary_by(db::Database& db, const MileageEntryFilter& filter,
                                                            MileageGrouping grouping);

}  // namespace corvanta::mileage
