/*
 * Reads, checks and writes vendor rows, and sums up the 1099 vendors for a year. Creating and
 * updating run validate_vendor first and then do their work inside an audit helper, which takes
 * the row's id with its old and new values; deleting goes through the same helper. The statements
 * are namespace constants built once, and the functions take the database lock themselves.
 * insert_vendor does no checking of its own, so a caller that bypasses create_vendor has to
 * validate first.
 */
#include "services/purchases/vendor_service.hpp"

#include "core/dates.hpp"
#include "core/json_write.hpp"
#include "db/audit.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/common/numbering.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

namespace corvanta::purchases {

namespace {

// The stored flags read as true only when they hold 1, NULL included as
// false; a missing taxpayer-number type is an EIN.
const std::string kSelectVendor =
    "SELECT v.id, v.vendor_number, v.company_name, v.contact_name, v.email, v.phone, v.website, v.address_line1, "
    "v.address_line2, v.city, v.state, v.postal_code, v.country, v.tax_id, "
    "(v.is_1099_eligible IS 1) AS is_1099_eligible, COALESCE(v.tax_id_type, 'ein') AS tax_id_type, "
    "v.default_expense_account_id, v.payment_terms, v.notes, v.is_active, v.created_at, v.updated_at, "
    "COALESCE(v.w9_received, 0) AS w9_received, v.w9_received_date FROM vendors v WHERE v.id = ?1";

// The vendor list's columns, with what each vendor's open bills still owe:
// their exact sum in millionths (kept in vendor_open_balances) to the
// nearest cent, halves away from zero, as an amount that reads back as
// those cents.
const std::string kVendorListHead =
    "SELECT v.id, v.vendor_number, v.company_name, v.contact_name, v.email, v.phone, v.is_active, "
    "COALESCE((CASE WHEN ob.balance_micros >= 0 THEN (ob.balance_micros + 5000) / 10000 "
    "ELSE -((5000 - ob.balance_micros) / 10000) END) / 100.0, 0) AS balance_due FROM vendors v "
    "LEFT JOIN vendor_open_balances ob ON ob.vendor_id = v.id";

// The audit text holds the name and email alone: a change of phone or payment terms leaves the
// same text before and after.
std::string audit_values(const Vendor& v) {
    json::Value o = json::Value::object();
    o["company_name"] = v.company_name;
    o["email"] = v.email ? json::Value(*v.email) : json::Value(nullptr);
    return json::to_text(o);
}

// The columns named here are the ones left out of the write: the id is read back after the insert.
// The statement and its execute must come from the same object, or values and parameters no longer
// line up.
const db::WrittenColumns<Vendor> kVendorInserted({"id", "created_at", "updated_at"});
const std::string kInsertVendor = kVendorInserted.insert_into("vendors");
// The vendor's number is fixed at its insert.
const db::WrittenColumns<Vendor> kVendorUpdated({"id", "vendor_number", "created_at", "updated_at"});
// The time comes from the statement, in UTC, so an updated_at carried by the caller's vendor is
// ignored.
const std::string kUpdateVendor = kVendorUpdated.update_by_id("vendors", "updated_at = datetime('now')");

// A failed load does not stop the change being audited; it still gives a text, never an absent
// value.
std::optional<std::string> audit_values_of(const Result<Vendor>& v) {
    return v ? std::optional<std::string>(audit_values(*v)) : std::optional<std::string>("");
}

}  // namespace

Result<Vendor> vendor_from_row(const db::Row& r) { return db::read_record<Vendor>(r); }

Result<Vendor> load_vendor(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<Vendor>(g.connection(), kSelectVendor, "Vendor", id, vendor_from_row);
}

// Works on a copy, since the number may have to be filled in; a number the caller gives is kept as
// it stands.
Result<std::int64_t> insert_vendor(db::Database& db, const Vendor& v) {
    auto g = db.lock();
    Vendor row = v;
    // The lock is held from the number to the insert.
    if (!v.vendor_number || v.vendor_number->empty())
        row.vendor_number = TRY(numbering::next_vendor_number(g.connection()));
    TRY(kVendorInserted.execute(g.connection(), kInsertVendor, row));
    // The row id belongs to the connection's latest insert, so it is read before the lock is let
    // go; another insert in between would change it.
    return g->last_insert_rowid();
}

// Stops at the first refusal: a vendor with both an empty name and a bad email is told about the
// name.
Status validate_vendor(const Vendor& v) {
    TRY(common::validate_not_empty(v.company_name, "Company name"));
    TRY(common::validate_optional_email(v.email, "Email"));
    TRY(common::validate_one_of(v.tax_id_type, {"ein", "ssn"}, "Tax ID type"));
    TRY(common::validate_payment_terms(v.payment_terms));
    return {};
}

Result<std::vector<VendorListItem>> list_vendors(db::Database& db, const VendorFilter& f) {
    sql::FilteredQuery q(kVendorListHead + " WHERE 1=1");
    // An empty search matches every vendor; "%" and "_" typed in it act as
    // the wildcards they are.
    if (const auto pattern = TRY(common::search_pattern(f.search))) {
        q.add(" AND (v.company_name LIKE ? OR v.contact_name LIKE ? OR v.email LIKE ?)", *pattern);
    }
    if (auto active = sql::flag_param(f.is_active)) q.add(" AND v.is_active = ?", *active);
    // The id settles the order of vendors with equal names, so the list comes out the same each
    // time.
    q.append(" ORDER BY v.company_name, v.id");
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<VendorListItem>);
}

Result<std::vector<VendorListItem>> list_1099_eligible_vendors(db::Database& db) {
    auto g = db.lock();
    return g->query_all(kVendorListHead + " WHERE v.is_1099_eligible = 1 ORDER BY v.company_name, v.id",
                        db::read_record<VendorListItem>);
}

Result<std::int64_t> create_vendor(db::Database& db, const Vendor& v) {
    TRY(validate_vendor(v));
    return db::audited_insert(db, "vendors", audit_values(v), [&] { return insert_vendor(db, v); });
}

Status update_vendor(db::Database& db, const Vendor& v) {
    TRY(validate_vendor(v));
    TRY(db::audited(db, "vendors", "UPDATE", [&]() -> Result<db::AuditRow> {
        // Read ahead of the update, or the audit row would show the new values as the old ones.
        auto before = load_vendor(db, v.id.value_or(0));
        // Past this check the id is known to be present, which the dereferences below rely on.
        TRY(db::require_id(v.id, "Vendor"));
        auto g = db.lock();
        TRY(kVendorUpdated.execute(g.connection(), kUpdateVendor, v, *v.id));
        return db::AuditRow{*v.id, audit_values_of(before), audit_values(v)};
    }));
    return {};
}

Status delete_vendor(db::Database& db, std::int64_t id) {
    TRY(db::audited(db, "vendors", "DELETE", [&]() -> Result<db::AuditRow> {
        auto before = load_vendor(db, id);
        auto g = db.lock();
        // Bills count whatever their status, void ones too: two bills and one order give 3, and
        // the vendor stays. The lock is held from this count through the delete.
        std::int64_t refs =
            TRY(g->query_value<std::int64_t>("SELECT (SELECT COUNT(*) FROM bills WHERE vendor_id = ?1) + "
                                             "(SELECT COUNT(*) FROM purchase_orders WHERE vendor_id = ?1)",
                                             id));
        if (refs > 0)
            return fail(AppError::business_rule(
                "Cannot delete vendor with existing bills or purchase orders. Deactivate instead."));
        TRY(g->execute("DELETE FROM vendors WHERE id = ?1", id));
        return db::AuditRow{id, audit_values_of(before), std::nullopt};
    }));
    return {};
}

// Late on 31 December, west of Greenwich, UTC may already be in the next year while this still
// gives the old one.
std::int32_t current_year() { return static_cast<int>(dates::local_today().year()); }

// The year limits ytd_payments alone, and by the bill's date: for 2024, what has been paid on
// bills dated 2024-01-01 to 2024-12-31, both included. The bill count and unpaid balance span all
// years. The void test sits in the join, not in WHERE, so a vendor without bills keeps its row
// with a count of 0. Sums are in millionths, hence the division: 2500000 becomes 2.5.
Result<std::vector<SubcontractorSummary>> subcontractor_summary(db::Database& db, std::int32_t year) {
    static const std::string sql =
        "SELECT v.id AS vendor_id, v.company_name, v.contact_name, v.email, v.phone, "
        "COALESCE(v.tax_id_type, 'ein') AS tax_id_type, "
        "CASE WHEN v.tax_id IS NOT NULL AND v.tax_id != '' THEN 1 ELSE 0 END AS has_tax_id, "
        "COALESCE(v.w9_received, 0) AS w9_received, "
        "MONEY_SUM(CASE WHEN b.bill_date >= ?1 AND b.bill_date <= ?2 THEN b.amount_paid ELSE 0 END) / 1e6 "
        "AS ytd_payments, COUNT(b.id) AS total_bills, MONEY_SUM(b.balance_due) / 1e6 AS unpaid_balance "
        "FROM vendors v LEFT JOIN bills b ON b.vendor_id = v.id AND b.status != 'void' "
        "WHERE v.is_1099_eligible = 1 AND v.is_active = 1 GROUP BY v.id ORDER BY ytd_payments DESC, v.id";
    auto g = db.lock();
    auto rows = g->query_all(sql, db::read_record<SubcontractorSummary>, fmt::format("{}-01-01", year),
                             fmt::format("{}-12-31", year));
    if (!rows) return fail(std::move(rows.error()).as_bare());
    return rows;
}

}  // namespace corvanta::purchases
