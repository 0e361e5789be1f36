// The SimpleFIN bank-data feed: the connection, the account mappings and the
// syncs. Nothing here writes an audit row.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/banking/simplefin_store.hpp"
#include "services/banking/simplefin_sync.hpp"

namespace corvanta::commands {

// Each command is a name, a mode, a handler and then one source per handler parameter, in the
// handler's own order. Sources used by several commands are built once at the top. The handlers
// forward to banking and return its result; only the connection read changes what it got.
void register_simplefin_commands(CommandTable& t) {
    using db::Database;
    using I64 = std::int64_t;
    const auto db = state<Database>("db");
    // Handlers that list the session key take it by reference after the database; mapping edits
    // and disconnecting are registered without it.
    const auto session_key = state<SessionKey>("sessionKey");
    const auto mapping = arg<SimplefinAccountMapping>("mapping");

    // ---- connection
    t.add(command(
        "get_simplefin_connection", Mode::Async,
        [](Database& d) -> Result<SimplefinConnection> {
            // The load goes into a local value, so masking the URL below changes only the reply
            // and not the stored row. An empty URL stays empty and any other text becomes
            // "configured", which still tells the page whether one is set.
            SimplefinConnection c = TRY(banking::load_simplefin_connection(d));
            // The stored URL (plain or encrypted) never leaves the back end.
            c.access_url = c.access_url.empty() ? "" : "configured";
            return c;
        },
        db));
    t.add(command(
        "simplefin_claim_token", Mode::Async,
        [](Database& d, SessionKey& key, std::string token) { return banking::claim_simplefin_token(d, key, token); },
        db, session_key, arg<std::string>("setupToken")));
    t.add(
        command("simplefin_disconnect", Mode::Async, [](Database& d) { return banking::disconnect_simplefin(d); }, db));

    // ---- mappings
    t.add(command(
        "get_simplefin_mappings", Mode::Async, [](Database& d) { return banking::list_simplefin_mappings(d); }, db));
    t.add(command(
        "create_simplefin_mapping", Mode::Async,
        [](Database& d, SimplefinAccountMapping m) { return banking::create_simplefin_mapping(d, m); }, db, mapping));
    // Shares the mapping source with the create command, so both read a whole record from the page
    // argument "mapping"; deleting takes just the "id".
    t.add(command(
        "update_simplefin_mapping", Mode::Async,
        [](Database& d, SimplefinAccountMapping m) { return banking::update_simplefin_mapping(d, m); }, db, mapping));
    t.add(command(
        "delete_simplefin_mapping", Mode::Async,
        [](Database& d, I64 id) { return banking::delete_simplefin_mapping(d, id); }, db, arg<I64>("id")));

    // ---- the feed
    t.add(command(
        "simplefin_get_accounts", Mode::Async,
        [](Database& d, SessionKey& key) { return banking::list_simplefin_feed_accounts(d, key); }, db, session_key));
    t.add(command(
        "simplefin_sync", Mode::Async, [](Database& d, SessionKey& key) { return banking::sync_simplefin(d, key); }, db,
        session_key));
    t.add(command(
        "simplefin_sync_account", Mode::Async,
        [](Database& d, SessionKey& key, I64 bank_account_id) {
            // Unlike simplefin_sync, this passes one bank account's id, which the page must send
            // as "bankAccountId".
            return banking::sync_simplefin_bank_account(d, key, bank_account_id);
        },
        db, session_key, arg<I64>("bankAccountId")));
}

}  // namespace corvanta::commands
