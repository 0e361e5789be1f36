#pragma once
// The SimpleFIN connection row and the account mappings: their reads and
// writes, each under its own short hold of the database lock (never across
// a request to the service).
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/simplefin.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvanta::banking {

// Row 1; "SimpleFIN connection not found" only when the row is missing.
Result<SimplefinConnection> load_simplefin_connection(db::Database& db);
// Connected: switched on with an access URL stored.
bool is_simplefin_connected(const SimplefinConnection& c);
// Stores the text the credential service gave for the access URL and
// switches the connection on.
Status store_simplefin_access_url(db::Database& db, std::string_view stored);
// Forgets the access URL and removes every mapping; the imported rows, the
// balances and the stamps stay.
Status disconnect_simplefin(db::Database& db);

// Every mapping (or the active ones) with its bank account's name, by feed
// account name (none first).
Result<std::vector<SimplefinAccountMapping>> list_simplefin_mappings(db::Database& db);
Result<std::vector<SimplefinAccountMapping>> list_active_simplefin_mappings(db::Database& db);
// The new mapping's id. A feed account mapped twice, or a bank account that
// does not exist, fails in the engine.
Result<std::int64_t> create_simplefin_mapping(db::Database& db, const SimplefinAccountMapping& m);
// Re-points, switches and renames a mapping; never changes its feed account.
// An unknown id changes nothing.
Status update_simplefin_mapping(db::Database& db, const SimplefinAccountMapping& m);
Status delete_simplefin_mapping(db::Database& db, std::int64_t id);

// The mappings of one bank account, in their order.
std::vector<SimplefinAccountMapping> keep_mappings_of_bank_account(const std::vector<SimplefinAccountMapping>& all,
                                                                   std::int64_t bank_account_id);

}  // namespace corvanta::banking
