#pragma once
// The audit-log writer: one row in audit_log per audited change, written
// after the change is saved (and committed), in a transaction of its own.
#include "db/connection.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::db {

// Never fails the change: callers ignore the result. It is nothing on
// success, else "Failed to write audit log: {}" with the database error.
// The database stamps the time; user_id stays empty.
std::optional<std::string> write_audit_log(Database& db, std::string_view table_name, std::int64_t record_id,
                                           std::string_view action, std::optional<std::string_view> old_values,
                                           std::optional<std::string_view> new_values);

}  // namespace corvanta::db
