#pragma once
// Writing one reply of the SimpleFIN feed into the mapped bank accounts:
// new transactions as unreconciled rows, the balance, and the sync stamps.
// Nothing is posted to the ledger.
#include "db/connection.hpp"
#include "models/simplefin.hpp"

#include <vector>

namespace corvanta::banking {

// For every account of the reply that an active mapping names and that
// carries a transaction list: the rows not stored yet for its bank account
// (by the feed's transaction id) under one new batch id, its balance and
// the stamps of the mapping and the bank account, in one transaction per
// feed account; then the connection's stamp. Holds the database lock
// throughout. Never fails as a whole: the service's own messages come first
// in `errors` ("SimpleFIN: …"), then each row or balance not stored.
SimplefinSyncResult import_simplefin_transactions(db::Database& db, const SimplefinAccountSet& reply,
                                                  const std::vector<SimplefinAccountMapping>& mappings);

}  // namespace corvanta::banking
