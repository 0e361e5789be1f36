#pragma once
// Records of the SimpleFIN bank-data feed: its reply (the account set, read
// only, never written), the connection, the mappings of feed accounts to
// bank accounts, a feed account as the setup screen lists it and the result
// of a sync.
#include "core/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// ---- the feed's reply ------------------------------------------------------
// Texts hold what was received; amounts stay text until the import reads
// them. "extra" (service-specific, never used) is skipped like any key the
// records do not list.

struct SimplefinOrganization {
    std::optional<std::string> domain;
    std::optional<std::string> sfin_url;
    std::optional<std::string> name;
    std::optional<std::string> url;
    std::optional<std::string> id;
};

struct SimplefinTransaction {
    std::string id;
    std::int64_t posted = 0;
    std::string amount;
    std::string description;
    std::optional<std::string> payee;
    std::optional<std::string> memo;
    std::optional<std::int64_t> transacted_at;
    std::optional<bool> pending;
};

struct SimplefinAccount {
    // A missing or null "org" is an organisation with nothing known: it is
    // only shown, so a reply is not refused over it.
    std::optional<SimplefinOrganization> org;
    std::string id;
    std::string name;
    std::string currency;
    std::string balance;
    std::optional<std::string> available_balance;
    std::int64_t balance_date = 0;
    // None (absent or null) is not an empty list: the import leaves such an
    // account alone.
    std::optional<std::vector<SimplefinTransaction>> transactions;
};

struct SimplefinAccountSet {
    std::optional<std::vector<std::string>> errors;  // the service's messages about the request
    std::vector<SimplefinAccount> accounts;
};

// ---- stored and answered ---------------------------------------------------

// Row 1 of `simplefin_connection`. The stored access URL never leaves the
// back end: the command answers "configured" or "" in its place.
struct SimplefinConnection {
    std::string access_url;
    bool is_active = false;
    std::optional<std::string> last_synced_at;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct SimplefinAccountMapping {
    std::optional<std::int64_t> id;
    std::string simplefin_account_id;  // never changed by an update
    std::int64_t bank_account_id = 0;
    std::optional<std::string> simplefin_account_name;
    std::optional<std::string> simplefin_org_name;
    std::optional<std::string> simplefin_currency;
    bool is_active = true;
    // Ignored on input, like the bank account's name from the join.
    std::optional<std::string> last_synced_at;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<std::string> bank_account_name;
};

// A feed account with its mapping, for the setup screen. Shown, not stored:
// the balance is the reply's text read as a number, 0 when it is none.
struct SimplefinAccountSummary {
    std::string id;
    std::string name;
    std::optional<std::string> org_name;
    std::string currency;
    double balance = 0;
    std::string balance_date;  // UTC calendar date; "" when not representable
    bool is_mapped = false;    // a mapping exists, active or not
    std::optional<std::int64_t> mapped_bank_account_id;
    std::optional<std::string> mapped_bank_account_name;
};

struct SimplefinSyncResult {
    std::int32_t accounts_synced = 0;
    std::int32_t transactions_imported = 0;
    std::int32_t transactions_skipped = 0;
    // The service's own messages first ("SimpleFIN: …"), then one text per
    // row or balance that was not stored, in the order met.
    std::vector<std::string> errors;
};

}  // namespace corvanta

namespace corvanta::json {

// The reply's records are objects only (no positional form): the format has
// none, and an array where an object belongs refuses the reply.
template <>
struct RecordTraits<SimplefinOrganization> {
    static constexpr std::string_view name = "SimplefinOrganization";
    static constexpr bool objects_only = true;
    static const auto& fields() {
        static const auto f = make_fields(
            field("domain", &SimplefinOrganization::domain), field("sfin-url", &SimplefinOrganization::sfin_url),
            field("name", &SimplefinOrganization::name), field("url", &SimplefinOrganization::url),
            field("id", &SimplefinOrganization::id));
        return f;
    }
};

template <>
struct RecordTraits<SimplefinTransaction> {
    static constexpr std::string_view name = "SimplefinTransaction";
    static constexpr bool objects_only = true;
    static const auto& fields() {
        static const auto f = make_fields(
            field("id", &SimplefinTransaction::id), field("posted", &SimplefinTransaction::posted),
            field("amount", &SimplefinTransaction::amount), field("description", &SimplefinTransaction::description),
            field("payee", &SimplefinTransaction::payee), field("memo", &SimplefinTransaction::memo),
            field("transacted_at", &SimplefinTransaction::transacted_at),
            field("pending", &SimplefinTransaction::pending));
        return f;
    }
};

template <>
struct RecordTraits<SimplefinAccount> {
    static constexpr std::string_view name = "SimplefinAccount";
    static constexpr bool objects_only = true;
    static const auto& fields() {
        static const auto f =
            make_fields(field("org", &SimplefinAccount::org), field("id", &SimplefinAccount::id),
                        field("name", &SimplefinAccount::name), field("currency", &SimplefinAccount::currency),
                        field("balance", &SimplefinAccount::balance),
                        field("available-balance", &SimplefinAccount::available_balance),
                        field("balance-date", &SimplefinAccount::balance_date),
                        field("transactions", &SimplefinAccount::transactions));
        return f;
    }
};

template <>
struct RecordTraits<SimplefinAccountSet> {
    static constexpr std::string_view name = "SimplefinAccountSet";
    static constexpr bool objects_only = true;
    static const auto& fields() {
        static const auto f = make_fields(field("errors", &SimplefinAccountSet::errors),
                                          field("accounts", &SimplefinAccountSet::accounts));
        return f;
    }
};

template <>
struct RecordTraits<SimplefinConnection> {
    static constexpr std::string_view name = "SimplefinConnection";
    static const auto& fields() {
        static const auto f = make_fields(field("access_url", &SimplefinConnection::access_url),
                                          field("is_active", &SimplefinConnection::is_active),
                                          field("last_synced_at", &SimplefinConnection::last_synced_at),
                                          field("created_at", &SimplefinConnection::created_at),
                                          field("updated_at", &SimplefinConnection::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<SimplefinAccountMapping> {
    static constexpr std::string_view name = "SimplefinAccountMapping";
    static const auto& fields() {
        static const auto f =
            make_fields(field("id", &SimplefinAccountMapping::id),
                        field("simplefin_account_id", &SimplefinAccountMapping::simplefin_account_id),
                        field("bank_account_id", &SimplefinAccountMapping::bank_account_id),
                        field("simplefin_account_name", &SimplefinAccountMapping::simplefin_account_name),
                        field("simplefin_org_name", &SimplefinAccountMapping::simplefin_org_name),
                        field("simplefin_currency", &SimplefinAccountMapping::simplefin_currency),
                        field("is_active", &SimplefinAccountMapping::is_active),
                        field("last_synced_at", &SimplefinAccountMapping::last_synced_at),
                        field("created_at", &SimplefinAccountMapping::created_at),
                        field("updated_at", &SimplefinAccountMapping::updated_at),
                        field("bank_account_name", &SimplefinAccountMapping::bank_account_name).joined());
        return f;
    }
};

template <>
struct RecordTraits<SimplefinAccountSummary> {
    static constexpr std::string_view name = "SimplefinAccountSummary";
    static const auto& fields() {
        static const auto f = make_fields(
            field("id", &SimplefinAccountSummary::id), field("name", &SimplefinAccountSummary::name),
            field("org_name", &SimplefinAccountSummary::org_name),
            field("currency", &SimplefinAccountSummary::currency), field("balance", &SimplefinAccountSummary::balance),
            field("balance_date", &SimplefinAccountSummary::balance_date),
            field("is_mapped", &SimplefinAccountSummary::is_mapped),
            field("mapped_bank_account_id", &SimplefinAccountSummary::mapped_bank_account_id),
            field("mapped_bank_account_name", &SimplefinAccountSummary::mapped_bank_account_name));
        return f;
    }
};

template <>
struct RecordTraits<SimplefinSyncResult> {
    static constexpr std::string_view name = "SimplefinSyncResult";
    static const auto& fields() {
        static const auto f = make_fields(field("accounts_synced", &SimplefinSyncResult::accounts_synced),
                                          field("transactions_imported", &SimplefinSyncResult::transactions_imported),
                                          field("transactions_skipped", &SimplefinSyncResult::transactions_skipped),
                                          field("errors", &SimplefinSyncResult::errors));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using SimplefinRecords =
    json::RecordList<SimplefinConnection, SimplefinAccountMapping, SimplefinAccountSummary, SimplefinSyncResult>;
}  // namespace corvanta
