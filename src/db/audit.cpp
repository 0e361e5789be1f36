#include "db/audit.hpp"

#include <fmt/format.h>

namespace corvanta::db {

std::optional<std::string> write_audit_log(Database& db, std::string_view table_name, std::int64_t record_id,
                                           std::string_view action, std::optional<std::string_view> old_values,
                                           std::optional<std::string_view> new_values) {
    auto g = db.lock();
    auto r = g->execute(
        "INSERT INTO audit_log (table_name, record_id, action, old_values, new_values) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        table_name, record_id, action, old_values, new_values);
    if (!r) return fmt::format("Failed to write audit log: {}", r.error().message);
    return std::nullopt;
}

}  // namespace corvanta::db
