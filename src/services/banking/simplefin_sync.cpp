/*
 * Runs the feed commands by chaining the store, the credential service, the client and the import.
 * A sync decrypts the access URL, reads the active mappings, fetches the reply and hands both to
 * the import, and it stops at the first step that fails. Claiming a token runs the other way: the
 * URL comes from the service, is encrypted and is then stored. Listing the feed's accounts changes
 * nothing in the mappings and only joins them to the reply in memory.
 */
#include "services/banking/simplefin_sync.hpp"

#include "services/banking/simplefin_client.hpp"
#include "services/banking/simplefin_format.hpp"
#include "services/banking/simplefin_import.hpp"
#include "services/banking/simplefin_store.hpp"
#include "services/protection/credential_service.hpp"

#include <string>

namespace corvanta::banking {

namespace {

AppError bare(std::string text) { return AppError::validation(std::move(text)).as_bare(); }

// The plain access URL of a connected feed, or the command's refusal.
Result<std::string> connected_access_url(db::Database& db, const SessionKey& key, std::string_view not_connected) {
    // The access_url of the row holds the credential service's text, not a usable URL. The
    // connected check comes before decrypting, so an empty text is never passed on.
    SimplefinConnection c = TRY(load_simplefin_connection(db));
    if (!is_simplefin_connected(c)) return fail(bare(std::string(not_connected)));
    return protection::decrypt_credential(db, key, c.access_url);
}

constexpr std::string_view kNotConnected = "SimpleFIN is not connected. Please set up your connection first.";

// Expects at least one mapping; both callers refuse an empty list first, which spares a request
// whose reply could not be stored anywhere. The window has a start but no end.
Result<SimplefinSyncResult> fetch_and_import(db::Database& db, const std::string& access_url,
                                             const std::vector<SimplefinAccountMapping>& mappings) {
    SimplefinAccountSet reply = TRY(fetch_simplefin_accounts(access_url, simplefin_sync_window_start(), std::nullopt));
    return import_simplefin_transactions(db, reply, mappings);
}

}  // namespace

Status claim_simplefin_token(db::Database& db, const SessionKey& key, std::string_view setup_token) {
    // Only the check counts here and the URL is dropped: a malformed token is refused before
    // encryption or the network is involved.
    TRY(claim_url_of_setup_token(setup_token));
    // Would the URL be stored? Asked before the token is spent.
    TRY(protection::encrypt_credential(db, key, "https://"));
    // From here on the token is used up, so a later failure means the user needs a new one.
    const std::string access_url = TRY(claim_simplefin_access_url(setup_token));
    const std::string stored = TRY(protection::encrypt_credential(db, key, access_url));
    return store_simplefin_access_url(db, stored);
}

Result<std::vector<SimplefinAccountSummary>> list_simplefin_feed_accounts(db::Database& db, const SessionKey& key) {
    const std::string access_url = TRY(connected_access_url(db, key, kNotConnected));
    SimplefinAccountSet reply = TRY(fetch_simplefin_accounts(access_url, std::nullopt, std::nullopt));
    // Inactive mappings are read too, so an account whose mapping is switched off still shows as
    // mapped.
    auto mappings = TRY(list_simplefin_mappings(db));
    return simplefin_account_summaries(reply.accounts, mappings);
}

Result<SimplefinSyncResult> sync_simplefin(db::Database& db, const SessionKey& key) {
    const std::string access_url = TRY(connected_access_url(db, key, kNotConnected));
    auto mappings = TRY(list_active_simplefin_mappings(db));
    if (mappings.empty())
        return fail(bare("No account mappings configured. Please map your SimpleFIN accounts to local bank accounts "
                         "first."));
    return fetch_and_import(db, access_url, mappings);
}

Result<SimplefinSyncResult> sync_simplefin_bank_account(db::Database& db, const SessionKey& key,
                                                        std::int64_t bank_account_id) {
    const std::string access_url = TRY(connected_access_url(db, key, "SimpleFIN is not connected."));
    // Filters the active mappings only, so a bank account whose single mapping is switched off
    // gets the "not linked" refusal as well.
    auto mappings = keep_mappings_of_bank_account(TRY(list_active_simplefin_mappings(db)), bank_account_id);
    if (mappings.empty()) return fail(bare("This bank account is not linked to a SimpleFIN account."));
    return fetch_and_import(db, access_url, mappings);
}

std::vector<SimplefinAccountSummary> simplefin_account_summaries(const std::vector<SimplefinAccount>& accounts,
                                                                 const std::vector<SimplefinAccountMapping>& mappings) {
    std::vector<SimplefinAccountSummary> out;
    out.reserve(accounts.size());
    for (const auto& a : accounts) {
        SimplefinAccountSummary s;
        s.id = a.id;
        s.name = a.name;
        if (a.org) s.org_name = a.org->name;
        s.currency = a.currency;
        s.balance = feed_balance_for_display(a.balance);
        // A date that cannot be converted becomes an empty text instead of failing the whole list.
        s.balance_date = utc_date_of_seconds(a.balance_date).value_or("");
        // The first mapping that names the account wins and ends the search; without one, the
        // mapped fields keep their defaults.
        for (const auto& m : mappings) {
            if (m.simplefin_account_id != a.id) continue;
            s.is_mapped = true;
            s.mapped_bank_account_id = m.bank_account_id;
            s.mapped_bank_account_name = m.bank_account_name;
            break;
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace corvanta::banking
