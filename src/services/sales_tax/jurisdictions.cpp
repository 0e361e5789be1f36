// Sales-tax jurisdictions. Nothing of a jurisdiction's content is checked:
// names, codes, rates and dates are stored as the user sent them.
#include "services/sales_tax/jurisdictions.hpp"

#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace corvanta::sales_tax {

namespace {

const std::string kJurisdictionById =
    "SELECT " + db::column_list<TaxJurisdiction>() + " FROM tax_jurisdictions WHERE id = ?1";

const std::string kListJurisdictions =
    "SELECT " + db::column_list<TaxJurisdictionListItem>() + " FROM tax_jurisdictions WHERE 1=1";

// The rate's stamp is the database's: set at the insert, and at an update
// only when the rate changed (the parameter after the id says so).
const db::WrittenColumns<TaxJurisdiction> kTaxJurisdictionWritten({"id", "created_at", "rate_updated_at"});
const std::string kInsertJurisdiction =
    fmt::format("INSERT INTO tax_jurisdictions ({}, rate_updated_at) VALUES ({}, datetime('now'))",
                kTaxJurisdictionWritten.names(), kTaxJurisdictionWritten.placeholders());
const std::string kUpdateJurisdiction = kTaxJurisdictionWritten.update_by_id(
    "tax_jurisdictions", fmt::format("rate_updated_at = CASE WHEN {} THEN datetime('now') ELSE rate_updated_at END",
                                     kTaxJurisdictionWritten.next_parameter(1)));

// A change of rate smaller than this is the same rate read back.
constexpr double kRateTolerance = 1e-9;

}  // namespace

Result<std::vector<TaxJurisdictionListItem>> list_tax_jurisdictions(db::Database& db, const TaxJurisdictionFilter& f) {
    sql::FilteredQuery q(kListJurisdictions);
    if (auto active = sql::flag_param(f.is_active)) q.add(" AND +is_active = ?", *active);
    if (f.jurisdiction_type) q.add(" AND jurisdiction_type = ?", *f.jurisdiction_type);
    if (f.state_code) q.add(" AND state_code = ?", *f.state_code);
    q.append(" ORDER BY name ASC");
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<TaxJurisdictionListItem>);
}

Result<TaxJurisdiction> load_tax_jurisdiction(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<TaxJurisdiction>(g.connection(), kJurisdictionById, "Tax jurisdiction", id);
}

Result<std::int64_t> create_tax_jurisdiction(db::Database& db, const TaxJurisdiction& j) {
    auto g = db.lock();
    TRY(kTaxJurisdictionWritten.execute(g.connection(), kInsertJurisdiction, j));
    return g->last_insert_rowid();
}

Status update_tax_jurisdiction(db::Database& db, const TaxJurisdiction& j) {
    auto g = db.lock();
    TRY(db::require_id(j.id, "Jurisdiction"));
    // Read and written under one hold of the lock, so the stamp follows the
    // rate that was stored when the update ran. A row that cannot be read
    // is stamped.
    auto stored = g->query_value<double>("SELECT tax_rate FROM tax_jurisdictions WHERE id = ?1", *j.id);
    const bool rate_changed = !stored || !(std::fabs(*stored - j.tax_rate) <= kRateTolerance);
    TRY(kTaxJurisdictionWritten.execute(g.connection(), kUpdateJurisdiction, j, *j.id, rate_changed));
    return {};
}

Status delete_tax_jurisdiction(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        // Counted inside the delete's transaction, so a filing or a row of
        // tax written meanwhile cannot slip past the check.
        if (TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM sales_tax_filings WHERE jurisdiction_id = ?1", id)) >
            0)
            return fail(
                AppError::business_rule("Cannot delete jurisdiction with existing filings. Deactivate it instead."));
        if (TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM sales_tax_collected WHERE jurisdiction_id = ?1",
                                             id)) > 0)
            return fail(
                AppError::business_rule("Cannot delete jurisdiction with collected taxes. Deactivate it instead."));
        TRY(g->execute("UPDATE tax_rates SET jurisdiction_id = NULL WHERE jurisdiction_id = ?1", id));
        TRY(g->execute("DELETE FROM tax_jurisdictions WHERE id = ?1", id));
        return {};
    });
}

}  // namespace corvanta::sales_tax
