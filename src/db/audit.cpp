#include "db/audit.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace corvanta::db {

Status write_audit_log(Connection& conn, std::string_view table_name, std::int64_t record_id, std::string_view action,
                       std::optional<std::string_view> old_values, std::optional<std::string_view> new_values) {
    const bool joined = !conn.is_autocommit();
    TRY(conn.execute("SAVEPOINT audit_row"));
    auto r = conn.execute("INSERT INTO audit_log (table_name, record_id, action, old_values, new_values) "
                          "VALUES (?1, ?2, ?3, ?4, ?5)",
                          table_name, record_id, action, old_values, new_values);
    if (r) {
        TRY(conn.execute("RELEASE audit_row"));
        return {};
    }
    if (!conn.is_autocommit()) {
        TRY(conn.execute("ROLLBACK TO audit_row"));
        TRY(conn.execute("RELEASE audit_row"));
    } else if (joined) {
        // The engine has rolled the caller's whole transaction back: the
        // change is lost with the row, and the caller must hear of it.
        return fail(std::move(r).error());
    }
    std::fprintf(stderr, "%s\n", fmt::format("Failed to write audit log: {}", r.error().message).c_str());
    return {};
}

}  // namespace corvanta::db
