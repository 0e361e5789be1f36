// The audit log's queries and pruning.
#include "commands/registry.hpp"
#include "core/dates.hpp"
#include "db/connection.hpp"
#include "services/protection/audit_queries.hpp"

#include <chrono>
#include <ctime>

namespace corvanta::commands {

// Registers the audit log's commands: a filtered query, one record's history and the pruning by
// age. All hand their arguments to the protection service and work on the shared database state.
void register_audit_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");

    t.add(command(
        "get_audit_log", Mode::Async, [](Database& d, AuditFilter f) { return protection::query_audit_log(d, f); }, db,
        arg<AuditFilter>("filter")));
    t.add(command(
        "get_record_audit_history", Mode::Async,
        [](Database& d, std::string table, std::int64_t id) {
            return protection::get_record_audit_history(d, table, id);
        },
        db, arg<std::string>("tableName"), arg<std::int64_t>("recordId")));
    t.add(command(
        "prune_audit_log", Mode::Async,
        [](Database& d, std::int64_t days) {
            // The clock is read inside the handler, so the retention days are counted from the
            // moment of the call, not from registration at start-up.
            return protection::prune_audit_log(d, days, std::chrono::system_clock::to_time_t(dates::now()));
        },
        db, arg<std::int64_t>("retentionDays")));
}

}  // namespace corvanta::commands
