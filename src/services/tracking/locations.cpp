// Locations: the class tree's flat sibling, with the same audit rows and
// the same refusal to delete a location in use.
#include "services/tracking/locations.hpp"
#include "db/audit.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "services/common/referenced_rows.hpp"
#include "services/common/validators.hpp"
#include "services/tracking/tracking_common.hpp"

#include <string>

namespace corvanta::tracking {

namespace {

const std::string kLocationById = "SELECT " + db::column_list<Location>() + " FROM locations WHERE id = ?1";
const db::WrittenColumns<Location> kLocationWritten({"id", "created_at", "updated_at"});
const std::string kInsertLocation = kLocationWritten.insert_into("locations");
const std::string kUpdateLocation = kLocationWritten.update_by_id("locations", "updated_at = datetime('now')");

// The id keeps the list in creation order whatever index a condition uses.
const std::string kListLocations = "SELECT " + db::column_list<LocationListItem>() + " FROM locations WHERE 1=1";

// Gives the stored name as audit text before a change. A failed read, such as one for an unknown
// id, gives an empty string rather than an error, so the write that follows still goes on to its
// audit row.
std::string old_location_name_audit(db::Database& db, std::int64_t id) {
    auto before = load_location(db, id);
    return before ? detail::name_audit(before->name) : std::string();
}

}  // namespace

Result<std::vector<LocationListItem>> list_locations(db::Database& db, const LocationFilter& f) {
    const auto pattern = TRY(common::search_pattern(f.search));
    sql::FilteredQuery q(kListLocations);
    if (pattern) q.add(" AND (name LIKE ? OR description LIKE ? OR address LIKE ?)", *pattern);
    // The unary plus turns the column into an expression, so SQLite does not choose an index on
    // is_active for this condition.
    if (auto active = sql::flag_param(f.is_active)) q.add(" AND +is_active = ?", *active);
    q.append(" ORDER BY id");
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<LocationListItem>);
}

Result<Location> load_location(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<Location>(g.connection(), kLocationById, "Location", id);
}

Result<std::int64_t> create_location(db::Database& db, const Location& l) {
    return db::audited_insert(db, "locations", detail::name_audit(l.name), [&]() -> Result<std::int64_t> {
        auto g = db.lock();
        TRY(kLocationWritten.execute(g.connection(), kInsertLocation, l));
        // Read while the lock from the insert is still held: another insert on the same connection
        // in between would change the id given here.
        return g->last_insert_rowid();
    });
}

Status update_location(db::Database& db, const Location& l) {
    auto g = db.lock();
    // Has to come before the write, or it would read the new name. A missing id is looked up as 0
    // here, and require_id then stops the update before audited_write is reached. load_location
    // takes the lock again while it is held, so db.lock() must allow that on one thread.
    const std::string before = old_location_name_audit(db, l.id.value_or(0));
    TRY(db::require_id(l.id, "Location"));
    return db::audited_write(db, "locations", *l.id, "UPDATE", before, detail::name_audit(l.name), [&]() -> Status {
        TRY(kLocationWritten.execute(g.connection(), kUpdateLocation, l, *l.id));
        return {};
    });
}

Status delete_location(db::Database& db, std::int64_t id) {
    // Held across the name read, the count of uses and the delete, so that work taking the same
    // lock cannot tag a row with the location in between.
    auto g = db.lock();
    const std::string before = old_location_name_audit(db, id);
    return db::audited_delete(db, "locations", id, before, [&]() -> Status {
        return references::delete_unless_referenced(
            db, detail::kLocationUses, "DELETE FROM locations WHERE id = ?1", id,
            "Cannot delete location that is used in transactions. Deactivate instead.");
    });
}

}  // namespace corvanta::tracking
