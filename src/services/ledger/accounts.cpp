// The chart of accounts.
#include "services/ledger/accounts.hpp"
#include "core/json_write.hpp"
#include "db/audit.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

namespace corvanta::ledger {

namespace {

// An account with the name, category and normal balance of its type.
const std::string kSelectAccounts = "SELECT " + db::column_list<Account>("a") +
                                    ", at.name AS account_type_name, at.category, at.normal_balance "
                                    "FROM accounts a LEFT JOIN account_types at ON a.account_type_id = at.id ";
// Appends to the shared SELECT, which ends in a space and must stay defined above this line. Its
// LEFT JOIN still finds an account whose type row is missing, with the type's columns null.
const std::string kAccountById = kSelectAccounts + "WHERE a.id = ?1";

// The balance is the postings' to keep, never a save's.
const db::WrittenColumns<Account> kAccountInserted({"id", "current_balance", "created_at", "updated_at"});
// Built from the same column set that insert_account executes it with, so the placeholders and the
// bound values stay in step.
const std::string kInsertAccount = kAccountInserted.insert_into("accounts");
// A save never makes or unmakes a system account, and leaves one as it is.
const db::WrittenColumns<Account> kAccountUpdated({"id", "is_system_account", "current_balance", "created_at",
                                                   "updated_at"});
// The id takes the first parameter after the assigned columns, so update_account has to pass it
// last. Since updated_at is set here by the database clock, it is left out of the written columns.
const std::string kUpdateAccount = "UPDATE accounts SET " + kAccountUpdated.assignments() +
                                   ", updated_at = datetime('now') WHERE id = " + kAccountUpdated.next_parameter() +
                                   " AND is_system_account = 0";

// The few identifying fields an audit row keeps of an account.
std::string audit_values(const Account& a) {
    // An update that touches neither number nor name records equal old and new values.
    json::Value v = json::Value::object();
    v["account_number"] = a.account_number;
    v["name"] = a.name;
    return json::to_text(v);
}

}  // namespace

// Serves both the single load and the list; both build on kSelectAccounts, so their rows have the
// same columns.
Result<Account> account_from_row(const db::Row& r) { return db::read_record<Account>(r); }

Result<AccountType> account_type_from_row(const db::Row& r) { return db::read_record<AccountType>(r); }

Result<Account> load_account(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<Account>(g.connection(), kAccountById, "Account", id, account_from_row);
}

// Does no checks of its own; create_account validates first. The lock is held from the INSERT to
// the rowid read, because the connection's last rowid would change with another insert in between.
Result<std::int64_t> insert_account(db::Database& db, const Account& a) {
    auto g = db.lock();
    TRY(kAccountInserted.execute(g.connection(), kInsertAccount, a));
    return g->last_insert_rowid();
}

Result<std::vector<Account>> list_active_accounts(db::Database& db) {
    auto g = db.lock();
    static const std::string sql = kSelectAccounts + "WHERE a.is_active = 1 ORDER BY a.account_number";
    return g->query_all(sql, account_from_row);
}

Result<std::vector<AccountType>> list_account_types(db::Database& db) {
    auto g = db.lock();
    static const std::string sql = "SELECT " + db::column_list<AccountType>() + " FROM account_types ORDER BY id";
    return g->query_all(sql, account_type_from_row);
}

// The number is checked first, so an account lacking both is refused for its number.
Status validate_account(const Account& a) {
    TRY(common::validate_not_empty(a.account_number, "Account number"));
    TRY(common::validate_not_empty(a.name, "Account name"));
    return {};
}

Result<Account> create_account(db::Database& db, const Account& account) {
    TRY(validate_account(account));
    std::int64_t id =
        TRY(db::audited_insert(db, "accounts", audit_values(account), [&] { return insert_account(db, account); }));
    // Read back rather than returned from the argument, so the result has its id, its timestamps
    // and the joined type fields.
    return load_account(db, id);
}

Result<Account> update_account(db::Database& db, const Account& account) {
    TRY(validate_account(account));
    // Must come before the dereference below, as the id is optional.
    TRY(db::require_id(account.id, "Account", db::Shown::bare));
    std::int64_t id = *account.id;
    TRY(db::audited(db, "accounts", "UPDATE", [&]() -> Result<db::AuditRow> {
        // Loaded ahead of the UPDATE, since afterwards the old number and name would be gone.
        auto before = load_account(db, id);
        // System accounts are matched by no row and so stay as they are.
        auto g = db.lock();
        TRY(kAccountUpdated.execute(g.connection(), kUpdateAccount, account, id));
        std::optional<std::string> old_values;
        if (before) old_values = audit_values(*before);
        return db::AuditRow{id, old_values, audit_values(account)};
    }));
    // For a system account this returns the stored values, not the ones passed in.
    return load_account(db, id);
}

}  // namespace corvanta::ledger
