#pragma once
// Locations: a flat list of places, kept in the order they were made.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/tracking.hpp"

#include <cstdint>
#include <vector>

namespace corvanta::tracking {

// In creation order; the search covers name, description and address.
Result<std::vector<LocationListItem>> list_locations(db::Database& db, const LocationFilter& filter);
// "Location {} not found" when there is no such row.
Result<Location> load_location(db::Database& db, std::int64_t id);
Result<std::int64_t> create_location(db::Database& db, const Location& l);
// An unknown id changes nothing and still writes its audit row.
Status update_location(db::Database& db, const Location& l);
// Refused while a line or time entry names the location.
Status delete_location(db::Database& db, std::int64_t id);

}  // namespace corvanta::tracking
