#pragma once
// The audit-log writer: one row in audit_log per audited change, written
// inside the change's own transaction, so the change and its row are one
// commit and a crash cannot keep one without the other.
#include "db/connection.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvanta::db {

// Writes the row under a savepoint of the caller's transaction (outside
// one, the savepoint is a transaction of its own). A failed write never
// fails the change: it is undone back to the savepoint and reported on
// stderr as "Failed to write audit log: {}". Only when the failure has
// ended the whole transaction (the engine rolls back on a full disk, an
// I/O error or lack of memory) is its error given back: the change is gone
// with it. The database stamps the time; user_id stays empty.
Status write_audit_log(Connection& conn, std::string_view table_name, std::int64_t record_id,
                       std::string_view action, std::optional<std::string_view> old_values,
                       std::optional<std::string_view> new_values);

}  // namespace corvanta::db
