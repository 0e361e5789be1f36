#pragma once
// The audit-log writer: one row in audit_log per audited change, written
// inside the change's own transaction, so the change and its row are one
// commit and a crash cannot keep one without the other.
#include "db/connection.hpp"
#include "db/transaction.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvanta::db {

// Writes the row under a savepoint of the caller's transaction (outside
// one, the savepoint is a transaction of its own). A failed write never
// fails the change: it is undone back to the savepoint and reported on
// stderr as "Failed to write audit log: {}". Only when the failure has
// ended the whole transaction (the engine rolls back on a full disk, an
// I/O error or lack of memory) is its error given back: the change is gone
// with it. The database stamps the time; user_id stays empty.
Status write_audit_log(Connection& conn, std::string_view table_name, std::int64_t record_id, std::string_view action,
                       std::optional<std::string_view> old_values, std::optional<std::string_view> new_values);

// Runs `write` (-> Status) on row `id` of `table` and writes its audit row,
// in one transaction under the database lock. A failed audit write is
// dropped and never fails the change, unless the engine ended the whole
// transaction with it: then the change is rolled back and fails.
template <typename Write>
Status audited_write(Database& db, std::string_view table, std::int64_t id, std::string_view action,
                     const std::optional<std::string>& old_values, const std::optional<std::string>& new_values,
                     Write&& write) {
    auto g = db.lock();
    return with_transaction(g.connection(), [&]() -> Status {
        TRY(write());
        return write_audit_log(g.connection(), table, id, action, old_values, new_values);
    });
}

// Stores a new row with `insert` (-> Result<id>) and writes its INSERT audit
// row, in one transaction; gives the new id.
template <typename Insert>
Result<std::int64_t> audited_insert(Database& db, std::string_view table, const std::string& new_values,
                                    Insert&& insert) {
    auto g = db.lock();
    return with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        std::int64_t id = TRY(insert());
        TRY(write_audit_log(g.connection(), table, id, "INSERT", std::nullopt, new_values));
        return id;
    });
}

// Removes row `id` with `remove` (-> Status) and writes its DELETE audit row,
// in one transaction.
template <typename Remove>
Status audited_delete(Database& db, std::string_view table, std::int64_t id,
                      const std::optional<std::string>& old_values, Remove&& remove) {
    return audited_write(db, table, id, "DELETE", old_values, std::nullopt, std::forward<Remove>(remove));
}

}  // namespace corvanta::db
