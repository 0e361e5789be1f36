#pragma once
// Sales-tax jurisdictions: the list, one jurisdiction, its create, update
// (stamping a change of rate) and its delete while nothing refers to it.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/sales_tax.hpp"

#include <cstdint>
#include <vector>

namespace corvanta::sales_tax {

// Every jurisdiction the filter matches, by name in the engine's byte order.
Result<std::vector<TaxJurisdictionListItem>> list_tax_jurisdictions(db::Database& db, const TaxJurisdictionFilter& f);
// "Tax jurisdiction {id} not found" when there is no such row.
Result<TaxJurisdiction> load_tax_jurisdiction(db::Database& db, std::int64_t id);
// Stored as sent; the rate's stamp is the creation time.
Result<std::int64_t> create_tax_jurisdiction(db::Database& db, const TaxJurisdiction& j);
// The rate's stamp moves only when the rate moves by more than 1e-9. An id
// no row has changes nothing.
Status update_tax_jurisdiction(db::Database& db, const TaxJurisdiction& j);
// Refused while filings or collected rows name it; tax rates that name it
// report to no jurisdiction afterwards.
Status delete_tax_jurisdiction(db::Database& db, std::int64_t id);

}  // namespace corvanta::sales_tax
