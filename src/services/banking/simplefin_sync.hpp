#pragma once
// What the SimpleFIN commands do: claim a setup token, list the feed's
// accounts with their mappings, and sync all mapped accounts or those of one
// bank account. The connection and the mappings are read first, each under
// a short hold of the lock; the request holds none; the import then holds
// it for its whole run.
#include "core/error.hpp"
#include "core/states.hpp"
#include "db/connection.hpp"
#include "models/simplefin.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvanta::banking {

// The access URL the token yields, stored through the credential service.
// The service is asked before the one-time request, so a locked encryption
// never spends the token.
Status claim_simplefin_token(db::Database& db, const SessionKey& key, std::string_view setup_token);

Result<std::vector<SimplefinAccountSummary>> list_simplefin_feed_accounts(db::Database& db, const SessionKey& key);
Result<SimplefinSyncResult> sync_simplefin(db::Database& db, const SessionKey& key);
Result<SimplefinSyncResult> sync_simplefin_bank_account(db::Database& db, const SessionKey& key,
                                                        std::int64_t bank_account_id);

// The reply's accounts, in its order, each with the mapping (active or not)
// that names it.
std::vector<SimplefinAccountSummary> simplefin_account_summaries(const std::vector<SimplefinAccount>& accounts,
                                                                 const std::vector<SimplefinAccountMapping>& mappings);

}  // namespace corvanta::banking
