// Bank accounts: each linked to one ledger account, deactivated rather than
// deleted.
#include "services/banking/bank_accounts.hpp"
#include "core/json_read.hpp"
#include "db/audit.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/banking/bank_rows.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

namespace corvanta::banking {

namespace {

// A save writes every stored column but the id, the stamps and the time of
// the last sync (the sync's own to set).
const db::WrittenColumns<BankAccount> kBankAccountWritten({"id", "last_synced_at", "created_at", "updated_at"});
// Built from kBankAccountWritten, so it must stay below it: objects of one source file are
// initialised in the order they are written.
const std::string kInsertBankAccount = kBankAccountWritten.insert_into("bank_accounts");
// The added clause stamps updated_at, which the written columns leave out.
const std::string kUpdateBankAccount =
    kBankAccountWritten.update_by_id("bank_accounts", "updated_at = datetime('now')");

// What an audit row keeps of an account: its two names.
std::string audit_values(const BankAccount& a) {
    json::Writer w;
    w.begin_object();
    w.key("institution_name");
    json::write(w, a.institution_name);
    w.key("name");
    w.string(a.name);
    w.end_object();
    return w.take();
}

}  // namespace

// Stops at the first failing check, so only one message comes back. Create and update both run it
// before they touch the database.
Status validate_bank_account(const BankAccount& a) {
    TRY(common::validate_not_empty(a.name, "Account name"));
    TRY(common::validate_optional_not_blank(a.institution_name, "Institution name"));
    TRY(common::validate_amount(a.current_balance, "Current balance"));
    return {};
}

// Has no is_active condition, so a deactivated account still loads; update and delete need that to
// read the old values of such a row.
Result<BankAccount> load_bank_account(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<BankAccount>(g.connection(), bank_account_select() + " WHERE ba.id = ?1",
                                              "Bank account", id);
}

Result<std::vector<BankAccount>> list_active_bank_accounts(db::Database& db) {
    auto g = db.lock();
    // Built on the first call and kept, and a static local is initialised once even when threads
    // race to it.
    static const std::string sql = bank_account_select() + " WHERE ba.is_active = 1 ORDER BY ba.name";
    return g->query_all(sql, db::read_record<BankAccount>);
}

Result<BankAccount> create_bank_account(db::Database& db, const BankAccount& a) {
    TRY(validate_bank_account(a));
    // The audit text is made before the row exists; the lambda supplies the id that the insert
    // gives it.
    const std::int64_t id = TRY(db::audited_insert(db, "bank_accounts", audit_values(a), [&]() -> Result<std::int64_t> {
        auto g = db.lock();
        TRY(kBankAccountWritten.execute(g.connection(), kInsertBankAccount, a));
        // Read under the same lock as the insert, because another insert on this connection would
        // replace the value.
        return g->last_insert_rowid();
    }));
    // Read back rather than echoing the argument, so the result has the new id and the stored
    // stamps.
    return load_bank_account(db, id);
}

Result<BankAccount> update_bank_account(db::Database& db, const BankAccount& a) {
    TRY(validate_bank_account(a));
    TRY(db::require_id(a.id, "Bank account", db::Shown::bare));
    // Only valid after require_id: dereferencing an empty optional is undefined.
    const std::int64_t id = *a.id;
    TRY(db::audited(db, "bank_accounts", "UPDATE", [&]() -> Result<db::AuditRow> {
        // A missing account is no error here: its audit row has empty old values.
        auto old = load_bank_account(db, id);
        auto g = db.lock();
        // Must come after the load of the old account, or the audit row would show the new names
        // on both sides. An id that matches no row is no error for the statement.
        TRY(kBankAccountWritten.execute(g.connection(), kUpdateBankAccount, a, id));
        return db::AuditRow{id, old ? audit_values(*old) : std::string(), audit_values(a)};
    }));
    // A missing account surfaces here, as the not-found error of the load.
    return load_bank_account(db, id);
}

// The old names are read before the row changes, and the audit row has no new values. Unlike
// update, nothing is loaded afterwards, so an unknown id also ends in success.
Status delete_bank_account(db::Database& db, std::int64_t id) {
    TRY(db::audited(db, "bank_accounts", "DELETE", [&]() -> Result<db::AuditRow> {
        auto old = load_bank_account(db, id);
        auto g = db.lock();
        TRY(g->execute("UPDATE bank_accounts SET is_active = 0, updated_at = datetime('now') WHERE id = ?1", id));
        return db::AuditRow{id, old ? audit_values(*old) : std::string(), std::nullopt};
    }));
    return {};
}

}  // namespace corvanta::banking
