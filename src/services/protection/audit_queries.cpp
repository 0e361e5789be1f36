/*
 * Reads audit_log back through optional filters and deletes rows past a retention age. A record's
 * history is the same filtered query with table and record fixed and a limit of 100. Queries run
 * under the database lock, and their failures come back as bare io errors. Dates are compared as
 * text, so stamps must sort in time order as strings.
 */
#include "services/protection/audit_queries.hpp"

#include "db/filtered_query.hpp"

#include <fmt/format.h>

#include <limits>
#include <string>

namespace corvanta::protection {

namespace {

AppError audit_failure(std::string text) { return AppError::io(std::move(text)).as_bare(); }

// Columns are read by position, so the SELECT list in query_audit_log must keep this order.
Result<AuditLogEntry> entry_from_row(const db::Row& r) {
    AuditLogEntry e;
    e.id = TRY(r.get<std::int64_t>(0));
    e.table_name = TRY(r.get<std::string>(1));
    e.record_id = TRY(r.get<std::int64_t>(2));
    e.action = TRY(r.get<std::string>(3));
    e.old_values = TRY(r.get<std::optional<std::string>>(4));
    e.new_values = TRY(r.get<std::optional<std::string>>(5));
    e.user_id = TRY(r.get<std::optional<std::string>>(6));
    e.timestamp = TRY(r.get<std::string>(7));
    return e;
}

}  // namespace

Result<std::vector<AuditLogEntry>> query_audit_log(db::Database& db, const AuditFilter& f) {
    // WHERE 1=1 lets each filter start with AND, whichever of them are set.
    sql::FilteredQuery q(
        "SELECT id, table_name, record_id, action, old_values, new_values, user_id, timestamp FROM audit_log WHERE 1=1");
    if (f.table_name) q.add(" AND table_name = ?", *f.table_name);
    if (f.record_id) q.add(" AND record_id = ?", *f.record_id);
    if (f.action) q.add(" AND action = ?", *f.action);
    if (f.date_from) q.add(" AND timestamp >= ?", *f.date_from);
    if (f.date_to) q.add(" AND timestamp <= ?", *f.date_to);
    q.append(" ORDER BY timestamp DESC");
    q.add(" LIMIT ?", std::int64_t{f.limit.value_or(500)});

    auto g = db.lock();
    auto rows = q.all(g.connection(), entry_from_row);
    if (!rows) return fail(audit_failure(rows.error().message));
    return rows;
}

Result<std::vector<AuditLogEntry>> get_record_audit_history(db::Database& db, std::string_view table,
                                                            std::int64_t record_id) {
    AuditFilter f;
    f.table_name = std::string(table);
    f.record_id = record_id;
    f.limit = 100;
    return query_audit_log(db, f);
}

Result<std::int64_t> prune_audit_log(db::Database& db, std::int64_t retention_days, std::time_t now) {
    if (retention_days < 30) return fail(audit_failure("Retention period must be at least 30 days"));
    // A cut-off before the year 1 (or beyond the clock's range) is the empty
    // text, which no stamp precedes.
    std::string cutoff;
    constexpr std::int64_t kDay = 86400;
    constexpr std::int64_t kYearOne = -62135596800;  // 0001-01-01T00:00:00Z
    // Tested before the multiplication, so a huge retention_days cannot overflow it. With now at 0
    // the bound is 62135596800 / 86400 = 719162 days, which gives 0001-01-01; one day more leaves
    // the cut-off empty.
    if (retention_days <= (static_cast<std::int64_t>(now) - kYearOne) / kDay) {
        std::time_t at = static_cast<std::time_t>(static_cast<std::int64_t>(now) - retention_days * kDay);
        std::tm tm{};
        // A bare date: 30 days before 2024-03-31 is 2024-03-01, and a stamp beginning with that
        // date is not less than it, so that day's rows are kept.
        if (gmtime_r(&at, &tm)) cutoff = fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    }
    auto g = db.lock();
    auto n = g->execute("DELETE FROM audit_log WHERE timestamp < ?1", cutoff);
    if (!n) return fail(audit_failure(fmt::format("Failed to prune audit log: {}", n.error().message)));
    return n;
}

}  // namespace corvanta::protection
