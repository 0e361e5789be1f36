#pragma once
// Reading the audit log back and pruning it. Errors are shown bare.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/protection.hpp"

#include <ctime>
#include <string_view>
#include <vector>

namespace corvanta::protection {

// Newest first; at most `limit` rows (500 when absent). The engine's
// message alone on failure.
Result<std::vector<AuditLogEntry>> query_audit_log(db::Database& db, const AuditFilter& filter);
Result<std::vector<AuditLogEntry>> get_record_audit_history(db::Database& db, std::string_view table,
                                                            std::int64_t record_id);
// Deletes the rows stamped before the date `retention_days` days before
// `now`; "Retention period must be at least 30 days".
Result<std::int64_t> prune_audit_log(db::Database& db, std::int64_t retention_days, std::time_t now);

}  // namespace corvanta::protection
