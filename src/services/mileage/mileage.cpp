// Storage of vehicles, mileage rates and trips.
#include "services/mileage/mileage.hpp"

#include "core/json_write.hpp"
#include "db/audit.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/common/audit_text.hpp"
#include "services/common/validators.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace corvanta::mileage {
namespace {

// These strings and the column sets are built at start-up in the order they are written. The
// StoredTable constants further down copy from them, so they must stay above those.
const std::string kSelectVehicle = "SELECT " + db::column_list<Vehicle>() + " FROM vehicles";
// The columns named here are the ones left out of what is written: an insert leaves the id and the
// creation time to the database, and an update can't change them.
const db::WrittenColumns<Vehicle> kVehicleColumns({"id", "created_at"});
const std::string kInsertVehicle = kVehicleColumns.insert_into("vehicles");
const std::string kUpdateVehicle = kVehicleColumns.update_by_id("vehicles");

const std::string kSelectRate = "SELECT " + db::column_list<MileageRate>() + " FROM mileage_rates";
// As for vehicles, the id and creation time never come from the caller's record.
const db::WrittenColumns<MileageRate> kRateColumns({"id", "created_at"});
const std::string kInsertRate = kRateColumns.insert_into("mileage_rates");
const std::string kUpdateRate = kRateColumns.update_by_id("mileage_rates");

// A trip with the names of what it refers to; a customer is named by its
// company, else by its first and last name (none when either is missing).
const std::string kSelectEntry =
    "SELECT " + db::column_list<MileageEntry>("m") +
    ", v.name AS vehicle_name, COALESCE(c.company_name, c.first_name || ' ' || c.last_name) AS customer_name, "
    "p.name AS project_name, a.name AS expense_account_name FROM mileage_entries m "
    "LEFT JOIN vehicles v ON v.id = m.vehicle_id LEFT JOIN customers c ON c.id = m.customer_id "
    "LEFT JOIN projects p ON p.id = m.project_id LEFT JOIN accounts a ON a.id = m.expense_account_id";
// The stored trip alone, for the old values of an audit row.
const std::string kSelectStoredEntry =
    "SELECT " + db::column_list<MileageEntry>() + " FROM mileage_entries WHERE id = ?1";
// updated_at is left out as well, since the update statement sets it from SQLite's own clock
// (UTC). Were it written from the record too, the column would be assigned twice in one statement.
const db::WrittenColumns<MileageEntry> kEntryColumns({"id", "created_at", "updated_at"});
const std::string kInsertEntry = kEntryColumns.insert_into("mileage_entries");
const std::string kUpdateEntry = kEntryColumns.update_by_id("mileage_entries", "updated_at = datetime('now')");

// Only the plate and the name reach the audit text, so an edit that touches just the make or model
// records equal old and new texts.
std::string vehicle_audit(const Vehicle& v) {
    return audit::text({{"license_plate", audit::text_or_null(v.license_plate)}, {"name", v.name}});
}
// The rate's type is not part of this text; a change of type alone shows no difference between old
// and new.
std::string rate_audit(const MileageRate& r) {
    return audit::text({{"effective_date", r.effective_date}, {"rate_per_mile", r.rate_per_mile}});
}
// Runs on the row read back for the old values and on the incoming trip for the new ones, so both
// sides of an audit row have the same keys.
std::string entry_audit(const MileageEntry& e) {
    return audit::text({{"distance", e.distance}, {"purpose", audit::text_or_null(e.purpose)}});
}

// The page's LIMIT and OFFSET as the last two parameters: offsets in 64
// bits, so a far page is empty rather than wrapping round to the first.
void add_page(sql::FilteredQuery& q, std::optional<std::int32_t> page, std::optional<std::int32_t> per_page) {
    // Called once the filters and the ORDER BY are in place, because LIMIT and OFFSET have to end
    // the statement.
    const db::PageWindow w = db::page_window(page, per_page, db::kListPages);
    q.add_page(w.limit, w.offset);
}

// The lock is held from the insert to the reading of its row id: that id belongs to the
// connection, and an insert by another thread in between would replace it.
Result<std::int64_t> insert_row(db::Database& db, const auto& columns, const std::string& sql, const auto& record) {
    auto g = db.lock();
    TRY(columns.execute(g.connection(), sql, record));
    return g->last_insert_rowid();
}

// One of this file's tables as its edits and deletes write it: each is
// audited, with the row's old values as stored when the change runs ('' when
// no row has the id).
template <typename R>
struct StoredTable {
    // Goes to the audit row and is also spliced into the DELETE text, since a table name can't be
    // bound as a parameter. It must therefore be a constant of this code, not input.
    const char* name;
    std::string stored_by_id;  // the row by its id, ?1
    // Held by reference, so the column set must live as long as the table description; both are
    // namespace constants here.
    const db::WrittenColumns<R>& columns;
    std::string update_by_id;
    // Makes the audit text for the old row and the new one alike.
    std::string (*audit)(const R&);
};

// The shared path of updates and deletes: a row pointer means update to these values, null means
// delete. The lambda does the change and hands back the texts for its audit row.
template <typename R>
Status change_row(db::Database& db, const StoredTable<R>& t, std::int64_t id, const R* row) {
    TRY(db::audited(db, t.name, row ? "UPDATE" : "DELETE", [&]() -> Result<db::AuditRow> {
        auto g = db.lock();
        // Must run before the write below: afterwards an update would show its own new values as
        // the old ones, and a delete would find nothing.
        std::optional<R> old = TRY(g->query_optional(t.stored_by_id, db::read_record<R>, id));
        // The id is passed apart from the record, because it is not among the written columns and
        // only picks the row.
        if (row) TRY(t.columns.execute(g.connection(), t.update_by_id, *row, id));
        else TRY(g->execute(fmt::format("DELETE FROM {} WHERE id = ?1", t.name), id));
        // An id without a row gives '' as the old text, while a delete gives no new text at all
        // (nullopt), so the two cases stay distinct in the audit row.
        return db::AuditRow{id, old ? t.audit(*old) : std::string(),
                            row ? std::optional<std::string>(t.audit(*row)) : std::nullopt};
    }));
    return {};
}

template <typename R>
Status update_row(db::Database& db, const StoredTable<R>& t, std::int64_t id, const R& row) {
    return change_row(db, t, id, &row);
}
// The type is spelled out in the call because a bare nullptr gives the compiler nothing to deduce
// R from.
template <typename R>
Status delete_row(db::Database& db, const StoredTable<R>& t, std::int64_t id) {
    return change_row<R>(db, t, id, nullptr);
}

const StoredTable<Vehicle> kVehicles{"vehicles", kSelectVehicle + " WHERE id = ?1", kVehicleColumns, kUpdateVehicle,
                                     vehicle_audit};
const StoredTable<MileageRate> kRates{"mileage_rates", kSelectRate + " WHERE id = ?1", kRateColumns, kUpdateRate,
                                      rate_audit};
// Uses the select without joins, as the audit text needs only the trip's own columns.
const StoredTable<MileageEntry> kEntries{"mileage_entries", kSelectStoredEntry, kEntryColumns, kUpdateEntry,
                                         entry_audit};

// Miles and rate must be figures the books can sum: an infinite or huge
// trip would leave every summary without a total, a negative one pay back.
Status validate_trip(const MileageEntry& e) {
    // The checks stop at the first failure, so the caller is told of one problem at a time, the
    // date first.
    TRY(common::validate_date(e.entry_date, "Entry date"));
    TRY(common::validate_non_negative_amount(e.distance, "Distance"));
    TRY(common::validate_non_negative_amount(e.rate_per_mile, "Rate per mile"));
    // The product is checked as well, since miles and rate can each be acceptable while their
    // product is too large for an amount.
    TRY(common::validate_amount(e.distance * e.rate_per_mile, "Total amount"));
    return {};
}

// The trip as stored: its amount is the books' own figure, miles times
// rate, money in whole cents rounded once (half away from zero); whatever
// amount the caller sent is not kept.
MileageEntry stored_trip(const MileageEntry& e) {
    MileageEntry row = e;
    // For example, 12.3 miles at 0.67 make 8.241, stored as 8.24. Callers run validate_trip first,
    // so the product is known to be a usable amount here.
    row.total_amount = Money::round(e.distance * e.rate_per_mile).units();
    return row;
}

// The date matters beyond its looks: current_mileage_rate compares dates as text, and one in
// another form would sort into the wrong place.
Status validate_rate(const MileageRate& r) {
    TRY(common::validate_date(r.effective_date, "Effective date"));
    return common::validate_non_negative_amount(r.rate_per_mile, "Rate per mile");
}

Status validate_vehicle(const Vehicle& v) { return common::validate_not_empty(v.name, "Vehicle name"); }

}  // namespace

// ---- vehicles ------------------------------------------------------------------------

Result<std::vector<Vehicle>> list_vehicles(db::Database& db, const VehicleFilter& f) {
    // The constant condition lets every filter be appended as " AND ...", whether or not it is the
    // first one.
    sql::FilteredQuery q(kSelectVehicle + " WHERE 1=1");
    if (auto active = sql::flag_param(f.is_active)) q.add(" AND is_active = ?", *active);
    // One pattern is tried against four columns. The parentheses keep the ORs together; without
    // them a match on the plate would get past the is_active condition.
    if (const auto pattern = TRY(common::search_pattern(f.search)))
        q.add(" AND (name LIKE ? OR make LIKE ? OR model LIKE ? OR license_plate LIKE ?)", *pattern);
    // Vehicles may share a name, so the id settles their order; otherwise a row could appear on
    // two pages or on none.
    q.append(" ORDER BY name, id");
    add_page(q, f.page, f.per_page);
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<Vehicle>);
}

Result<Vehicle> load_vehicle(db::Database& db, std::int64_t id) {
    static const std::string sql = kSelectVehicle + " WHERE id = ?1";
    auto g = db.lock();
    return db::load_or_not_found<Vehicle>(g.connection(), sql, "Vehicle", id);
}

Result<Vehicle> create_vehicle(db::Database& db, const Vehicle& v) {
    TRY(validate_vehicle(v));
    // The audit text is made from the record as sent, while the row's id comes from what the
    // lambda returns.
    const std::int64_t id = TRY(db::audited_insert(db, "vehicles", vehicle_audit(v),
                                                   [&] { return insert_row(db, kVehicleColumns, kInsertVehicle, v); }));
    // Read back rather than echoed, so the answer carries the new id and creation time.
    return load_vehicle(db, id);
}

Result<Vehicle> update_vehicle(db::Database& db, const Vehicle& v) {
    // Comes first because the lines below dereference the optional id.
    TRY(db::require_id(v.id, "Vehicle", db::Shown::bare));
    TRY(validate_vehicle(v));
    TRY(update_row(db, kVehicles, *v.id, v));
    return load_vehicle(db, *v.id);
}

Status delete_vehicle(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    // Count and delete share one transaction under one lock, so no other user of this connection
    // can add a trip between them. A refusal leaves before anything is deleted or audited.
    return db::with_transaction(g.connection(), [&]() -> Status {
        if (TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM mileage_entries WHERE vehicle_id = ?1", id)) > 0)
            return fail(AppError::business_rule("Cannot delete vehicle with existing trips. Deactivate it instead."));
        return delete_row(db, kVehicles, id);
    });
}

// ---- rates ----------------------------------------------------------------------------

Result<std::vector<MileageRate>> list_mileage_rates(db::Database& db, const MileageRateFilter& f) {
    sql::FilteredQuery q(kSelectRate + " WHERE 1=1");
    if (f.rate_type) q.add(" AND rate_type = ?", *f.rate_type);
    // The bound is inclusive despite the filter's name: a rate taking effect on that very day is
    // listed.
    if (f.effective_after) q.add(" AND effective_date >= ?", *f.effective_after);
    q.append(" ORDER BY effective_date DESC, id DESC");
    add_page(q, f.page, f.per_page);
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<MileageRate>);
}

Result<MileageRate> load_mileage_rate(db::Database& db, std::int64_t id) {
    static const std::string sql = kSelectRate + " WHERE id = ?1";
    auto g = db.lock();
    return db::load_or_not_found<MileageRate>(g.connection(), sql, "Mileage rate", id);
}

Result<MileageRate> current_mileage_rate(db::Database& db, std::string_view date) {
    // The date index holds (effective_date, id): read from its end, the
    // first row is the answer.
    static const std::string sql =
        kSelectRate + " WHERE effective_date <= ?1 ORDER BY effective_date DESC, id DESC LIMIT 1";
    // With rates dated 2024-01-01 and 2024-07-01, a trip on 2024-06-30 gets the January rate and
    // one on 2024-07-01 the July rate.
    auto g = db.lock();
    std::optional<MileageRate> rate = TRY(g->query_optional(sql, db::read_record<MileageRate>, date));
    // A date before the first rate is an error, not a rate of zero, which would price the trip at
    // nothing.
    if (!rate) return fail(AppError::not_found("No mileage rate found for the given date"));
    return std::move(*rate);
}

Result<MileageRate> create_mileage_rate(db::Database& db, const MileageRate& r) {
    TRY(validate_rate(r));
    const std::int64_t id = TRY(db::audited_insert(db, "mileage_rates", rate_audit(r),
                                                   [&] { return insert_row(db, kRateColumns, kInsertRate, r); }));
    return load_mileage_rate(db, id);
}

// Changes the rate's own row only: trips carry their own rate per mile and are not repriced here.
Result<MileageRate> update_mileage_rate(db::Database& db, const MileageRate& r) {
    TRY(db::require_id(r.id, "Mileage rate", db::Shown::bare));
    TRY(validate_rate(r));
    TRY(update_row(db, kRates, *r.id, r));
    return load_mileage_rate(db, *r.id);
}

Status delete_mileage_rate(db::Database& db, std::int64_t id) { return delete_row(db, kRates, id); }

// ---- trips --------------------------------------------------------------------------------

Result<std::vector<MileageEntry>> list_mileage_entries(db::Database& db, const MileageEntryFilter& f) {
    // Builds the same conditions for the count and for the page, so the two can't disagree. The
    // head must name mileage_entries as m and end in a WHERE clause.
    auto filtered = [&](std::string head) {
        sql::FilteredQuery q(std::move(head));
        if (f.vehicle_id) q.add(" AND m.vehicle_id = ?", *f.vehicle_id);
        if (f.customer_id) q.add(" AND m.customer_id = ?", *f.customer_id);
        if (f.project_id) q.add(" AND m.project_id = ?", *f.project_id);
        if (f.status) q.add(" AND m.status = ?", *f.status);
        if (auto billable = sql::flag_param(f.is_billable)) q.add(" AND m.is_billable = ?", *billable);
        if (f.date_from) q.add(" AND m.entry_date >= ?", *f.date_from);
        if (f.date_to) q.add(" AND m.entry_date <= ?", *f.date_to);
        return q;
    };
    const db::PageWindow w = db::page_window(f.page, f.per_page, db::kListPages);
    // Held across both queries: a position reckoned from the end is right only while the count
    // still holds, and a trip added in between would shift the page.
    auto g = db.lock();
    db::PageRead page{w.limit, w.offset, false};
    if (db::may_read_from_end(w)) {
        // Counted without the joins: no filter uses the joined tables, and each join matches by
        // id, so it adds no rows.
        const auto counted =
            TRY(filtered("SELECT COUNT(*) FROM mileage_entries m WHERE 1=1").value<std::int64_t>(g.connection()));
        // Of 1,000 trips, the 50 at offset 950 are the first 50 in ascending order, which spares
        // stepping over 950 rows.
        page = db::read_from_nearer_end(w, counted);
    }
    // A far page is read from the list's other end and put back in order.
    sql::FilteredQuery q = filtered(kSelectEntry + " WHERE 1=1");
    // The two orders must mirror each other exactly, id included, or trips of the same day would
    // change places between near and far pages.
    q.append(page.from_end ? " ORDER BY m.entry_date, m.id" : " ORDER BY m.entry_date DESC, m.id DESC");
    q.add_page(page.limit, page.offset);
    auto rows = TRY(q.all(g.connection(), db::read_record<MileageEntry>));
    if (page.from_end) std::reverse(rows.begin(), rows.end());
    return rows;
}

Result<MileageEntry> load_mileage_entry(db::Database& db, std::int64_t id) {
    static const std::string sql = kSelectEntry + " WHERE m.id = ?1";
    auto g = db.lock();
    return db::load_or_not_found<MileageEntry>(g.connection(), sql, "Mileage entry", id);
}

Result<MileageEntry> create_mileage_entry(db::Database& db, const MileageEntry& e) {
    TRY(validate_trip(e));
    // The audit text may use the trip as sent, because stored_trip replaces nothing but the
    // amount.
    const std::int64_t id = TRY(db::audited_insert(db, "mileage_entries", entry_audit(e), [&] {
        return insert_row(db, kEntryColumns, kInsertEntry, stored_trip(e));
    }));
    return load_mileage_entry(db, id);
}

Result<MileageEntry> update_mileage_entry(db::Database& db, const MileageEntry& e) {
    TRY(db::require_id(e.id, "Mileage entry", db::Shown::bare));
    TRY(validate_trip(e));
    // The trip's audit text holds its miles and purpose, which the stored
    // form keeps as sent.
    TRY(update_row(db, kEntries, *e.id, stored_trip(e)));
    return load_mileage_entry(db, *e.id);
}

Status delete_mileage_entry(db::Database& db, std::int64_t id) { return delete_row(db, kEntries, id); }

Result<MileageEntry> set_mileage_entry_status(db::Database& db, std::int64_t id, MileageEntryStatus status) {
    {
        auto g = db.lock();
        // An id without a row changes nothing and raises no error here; the load below is what
        // answers not found.
        TRY(g->execute("UPDATE mileage_entries SET status = ?1, updated_at = datetime('now') WHERE id = ?2",
                       enum_text(status), id));
    }
    return load_mileage_entry(db, id);
}

// ---- summaries ----------------------------------------------------------------------------

Result<MileageSummary> mileage_summary(db::Database& db, const MileageEntryFilter& f) {
    // SUM over no rows is NULL, hence the COALESCE to 0. MONEY_SUM counts in millionths, and
    // dividing by 1e6, a real number, keeps the cents: 8240000 becomes 8.24.
    sql::FilteredQuery q("SELECT COUNT(*) AS total_entries, COALESCE(SUM(distance), 0) AS total_miles, "
                         "MONEY_SUM(total_amount) / 1e6 AS total_amount, "
                         "COALESCE(SUM(CASE WHEN status = 'pending' THEN 1 ELSE 0 END), 0) AS pending_count, "
                         "COALESCE(SUM(CASE WHEN status = 'approved' THEN 1 ELSE 0 END), 0) AS approved_count, "
                         "COALESCE(SUM(CASE WHEN status = 'reimbursed' THEN 1 ELSE 0 END), 0) AS reimbursed_count "
                         "FROM mileage_entries WHERE 1=1");
    if (f.vehicle_id) q.add(" AND vehicle_id = ?", *f.vehicle_id);
    if (f.date_from) q.add(" AND entry_date >= ?", *f.date_from);
    if (f.date_to) q.add(" AND entry_date <= ?", *f.date_to);
    auto g = db.lock();
    auto rows = TRY(q.all(g.connection(), db::read_record<MileageSummary>));
    // An aggregate without GROUP BY yields one row even when no trip matches, so the empty summary
    // is only a fallback.
    return rows.empty() ? MileageSummary{} : rows.front();
}

namespace {

// SQL fragments spliced into one shared statement. Each select must use the names group_id and
// group_name, since the ordering refers to group_id.
struct GroupQuery {
    const char* select;    // group_id and group_name
    const char* join;      // the table that names the group
    const char* group_by;  // its grouping
};

// The customer is named by its company when that is set and not empty,
// else by its first and last name; 'No Customer' when either is missing,
// the group keeping the customer's id.
constexpr GroupQuery kVehicleGroups{
    "COALESCE(me.vehicle_id, 0) AS group_id, COALESCE(v.name, 'No Vehicle') AS group_name",
    "LEFT JOIN vehicles v ON v.id = me.vehicle_id", "COALESCE(me.vehicle_id, 0), COALESCE(v.name, 'No Vehicle')"};
constexpr GroupQuery kProjectGroups{
    "COALESCE(me.project_id, 0) AS group_id, COALESCE(p.name, 'No Project') AS group_name",
    "LEFT JOIN projects p ON p.id = me.project_id", "COALESCE(me.project_id, 0), COALESCE(p.name, 'No Project')"};
// Grouped by id alone, so two customers of the same name stay apart. The name is the same
// throughout a group, as the id picks one customer.
constexpr GroupQuery kCustomerGroups{
    "COALESCE(me.customer_id, 0) AS group_id, COALESCE(CASE WHEN c.company_name IS NOT NULL AND c.company_name != '' "
    "THEN c.company_name ELSE c.first_name || ' ' || c.last_name END, 'No Customer') AS group_name",
    "LEFT JOIN customers c ON c.id = me.customer_id", "COALESCE(me.customer_id, 0)"};

const GroupQuery& group_query(MileageGrouping grouping) {
    switch (grouping) {
        case MileageGrouping::project:
            return kProjectGroups;
        case MileageGrouping::customer:
            return kCustomerGroups;
        // Leaves the switch for the return below, which also answers any value outside the enum.
        case MileageGrouping::vehicle:
            break;
    }
    return kVehicleGroups;
}

}  // namespace

Result<std::vector<MileageGroupSummary>> mileage_summary_by(db::Database& db, const MileageEntryFilter& f,
                                                            MileageGrouping grouping) {
    const GroupQuery& g_query = group_query(grouping);
    // Only the constant fragments are formatted into the text; the filter's values are bound as
    // parameters.
    sql::FilteredQuery q(
        fmt::format("SELECT {}, COUNT(*) AS total_entries, COALESCE(SUM(me.distance), 0) AS total_miles, "
                    "MONEY_SUM(me.total_amount) / 1e6 AS total_amount FROM mileage_entries me {} WHERE 1=1",
                    g_query.select, g_query.join));
    if (f.date_from) q.add(" AND me.entry_date >= ?", *f.date_from);
    if (f.date_to) q.add(" AND me.entry_date <= ?", *f.date_to);
    if (f.vehicle_id) q.add(" AND me.vehicle_id = ?", *f.vehicle_id);
    if (f.customer_id) q.add(" AND me.customer_id = ?", *f.customer_id);
    if (f.project_id) q.add(" AND me.project_id = ?", *f.project_id);
    // Equal miles in a fixed order: the smaller group id first.
    q.append(fmt::format(" GROUP BY {} ORDER BY total_miles DESC, group_id", g_query.group_by));
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<MileageGroupSummary>);
}

}  // namespace corvanta::mileage
