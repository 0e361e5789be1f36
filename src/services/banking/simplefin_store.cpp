/*
 * Reads and writes the connection row and the mapping rows with SQL mostly built from the records'
 * own column lists, so a select asks for the columns read_record expects. Both listings go through
 * one helper and differ only in their WHERE text. Creates and updates use column sets that keep
 * the id and the stamps out of the caller's hands. A database error is handed back to the caller
 * unchanged. keep_mappings_of_bank_account works on a list already read and touches no database.
 */
#include "services/banking/simplefin_store.hpp"

#include "db/load.hpp"
#include "db/record_rows.hpp"

#include <string>

namespace corvanta::banking {

namespace {

const std::string& connection_select() {
    static const std::string sql =
        "SELECT " + db::column_list<SimplefinConnection>() + " FROM simplefin_connection WHERE id = ?1";
    return sql;
}

// A mapping with its bank account's name; a mapping whose account row is
// gone reads with none.
const std::string& mapping_select() {
    static const std::string sql = "SELECT " + db::column_list<SimplefinAccountMapping>("m") +
                                   ", ba.name AS bank_account_name FROM simplefin_account_mappings m "
                                   "LEFT JOIN bank_accounts ba ON ba.id = m.bank_account_id";
    return sql;
}

// What a create writes: the feed account and its display texts, the bank
// account and the switch. The stamps are the database's.
const db::WrittenColumns<SimplefinAccountMapping>& created_columns() {
    // The names listed are the columns left out of the INSERT, not the ones it writes.
    static const db::WrittenColumns<SimplefinAccountMapping> c({"id", "last_synced_at", "created_at", "updated_at"});
    return c;
}
// An update never moves a mapping to another feed account.
const db::WrittenColumns<SimplefinAccountMapping>& updated_columns() {
    static const db::WrittenColumns<SimplefinAccountMapping> c(
        {"id", "simplefin_account_id", "last_synced_at", "created_at", "updated_at"});
    return c;
}

// `where` is pasted into the SQL unbound, so it must be fixed text from this file: either empty or
// starting with a space, because it follows the join directly.
Result<std::vector<SimplefinAccountMapping>> list_mappings(db::Database& db, std::string_view where) {
    auto g = db.lock();
    std::string sql = mapping_select();
    sql += where;
    sql += " ORDER BY m.simplefin_account_name";
    return g->query_all(sql, db::read_record<SimplefinAccountMapping>);
}

}  // namespace

Result<SimplefinConnection> load_simplefin_connection(db::Database& db) {
    auto g = db.lock();
    auto row = g->query_optional(connection_select(), db::read_record<SimplefinConnection>, 1);
    // A query that failed passes its own error on; only one that ran and found no row becomes "not
    // found".
    if (!row) return fail(std::move(row.error()));
    if (!*row) return fail(AppError::not_found("SimpleFIN connection not found"));
    return std::move(**row);
}

bool is_simplefin_connected(const SimplefinConnection& c) { return c.is_active && !c.access_url.empty(); }

// `stored` goes into the column as given, so encrypting it is the caller's job. This is a plain
// UPDATE and never creates row 1, which must exist beforehand.
Status store_simplefin_access_url(db::Database& db, std::string_view stored) {
    auto g = db.lock();
    TRY(g->execute("UPDATE simplefin_connection SET access_url = ?1, is_active = 1, updated_at = datetime('now') "
                   "WHERE id = 1",
                   stored));
    return {};
}

Status disconnect_simplefin(db::Database& db) {
    auto g = db.lock();
    // The connection is switched off before the mappings go, so is_simplefin_connected already
    // refuses it once this statement has taken effect.
    TRY(g->execute("UPDATE simplefin_connection SET access_url = '', is_active = 0, updated_at = datetime('now') "
                   "WHERE id = 1"));
    TRY(g->execute("DELETE FROM simplefin_account_mappings"));
    return {};
}

Result<std::vector<SimplefinAccountMapping>> list_simplefin_mappings(db::Database& db) { return list_mappings(db, ""); }

Result<std::vector<SimplefinAccountMapping>> list_active_simplefin_mappings(db::Database& db) {
    return list_mappings(db, " WHERE m.is_active = 1");
}

Result<std::int64_t> create_simplefin_mapping(db::Database& db, const SimplefinAccountMapping& m) {
    static const std::string sql = created_columns().insert_into("simplefin_account_mappings");
    // Held across the insert and the id, so the id is this insert's.
    auto g = db.lock();
    TRY(created_columns().execute(g.connection(), sql, m));
    return g->last_insert_rowid();
}

Status update_simplefin_mapping(db::Database& db, const SimplefinAccountMapping& m) {
    // Has to come before *m.id is read below, since the id of a mapping is optional.
    TRY(db::require_id(m.id, "Mapping"));
    static const std::string sql =
        updated_columns().update_by_id("simplefin_account_mappings", "updated_at = datetime('now')");
    auto g = db.lock();
    TRY(updated_columns().execute(g.connection(), sql, m, *m.id));
    return {};
}

Status delete_simplefin_mapping(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    TRY(g->execute("DELETE FROM simplefin_account_mappings WHERE id = ?1", id));
    return {};
}

// Returns a list because several feed accounts may point at the same bank account; an empty list
// means no mapping names it.
std::vector<SimplefinAccountMapping> keep_mappings_of_bank_account(const std::vector<SimplefinAccountMapping>& all,
                                                                   std::int64_t bank_account_id) {
    std::vector<SimplefinAccountMapping> kept;
    for (const auto& m : all)
        if (m.bank_account_id == bank_account_id) kept.push_back(m);
    return kept;
}

}  // namespace corvanta::banking
