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
#include <type_traits>
#include <utility>

namespace corvanta::db {

// Writes the row under a savepoint of the caller's transaction (outside
// one, the savepoint is a transaction of its own). A failed write never
// fails the change: it is undone back to the savepoint and reported on
// stderr as "Failed to write audit log: {}". Only when the failure has
// ended the whole transaction (the engine rolls back on a full disk, an
// I/O error or lack of memory) is its error given back: the change is gone
// with it. The database stamps the time; user_id stays empty. Services
// write it through `audited` below, never on their own.
Status write_audit_log(Connection& conn, std::string_view table_name, std::int64_t record_id, std::string_view action,
                       std::optional<std::string_view> old_values, std::optional<std::string_view> new_values);

// What an audited change's row records: the row it changed, and that
// row's values before and after as the change words them.
struct AuditRow {
    std::int64_t record_id = 0;
    std::optional<std::string> old_values;
    std::optional<std::string> new_values;
};

// The one shape of an audited change: `change` (-> Result<AuditRow>) makes
// the change and says what its row records, and the row (`action` on
// `table`) is written after it, both under the database lock in one
// transaction (the caller's when one is open). So what the row records is
// read inside the change, and a refused change leaves no row. A failed
// audit write is dropped and never fails the change, unless the engine
// ended the whole transaction with it: then the change is rolled back and
// fails. Gives the record id.
template <typename Change>
Result<std::int64_t> audited(Database& db, std::string_view table, std::string_view action, Change&& change) {
    auto g = db.lock();
    return with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        AuditRow row = TRY(change());
        TRY(write_audit_log(g.connection(), table, row.record_id, action, row.old_values, row.new_values));
        return row.record_id;
    });
}

// The row's values before a change: given as they are, or read by a
// function (-> optional text) inside the change's transaction, before the
// write, so two changes at once never record the same old values.
template <typename Old>
std::optional<std::string> old_values_of(Old&& old_values) {
    if constexpr (std::is_invocable_v<Old&>) return std::optional<std::string>(old_values());
    else return std::optional<std::string>(old_values);
}

// A change of row `id` by `write` (-> Status); `old_values` as above.
template <typename Old, typename Write>
Status audited_write(Database& db, std::string_view table, std::int64_t id, std::string_view action, Old&& old_values,
                     const std::optional<std::string>& new_values, Write&& write) {
    TRY(audited(db, table, action, [&]() -> Result<AuditRow> {
        std::optional<std::string> before = old_values_of(old_values);
        TRY(write());
        return AuditRow{id, std::move(before), new_values};
    }));
    return {};
}

// A new row stored by `insert` (-> Result<id>), audited as an INSERT;
// gives the new id.
template <typename Insert>
Result<std::int64_t> audited_insert(Database& db, std::string_view table, const std::string& new_values,
                                    Insert&& insert) {
    return audited(db, table, "INSERT",
                   [&]() -> Result<AuditRow> { return AuditRow{TRY(insert()), std::nullopt, new_values}; });
}

// Row `id` removed by `remove` (-> Status), audited as a DELETE.
template <typename Old, typename Remove>
Status audited_delete(Database& db, std::string_view table, std::int64_t id, Old&& old_values, Remove&& remove) {
    return audited_write(db, table, id, "DELETE", std::forward<Old>(old_values), std::nullopt,
                         std::forward<Remove>(remove));
}

}  // namespace corvanta::db
