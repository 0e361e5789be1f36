#include "db/migrations.hpp"

#include <fmt/format.h>

namespace corvanta::db {

namespace {

AppError migration_error(std::string_view what) {
    return AppError::database(fmt::format("migration failed: {}", what));
}

// The engine's code and message of the failure just met, for the
// migration's description.
std::string engine_failure(Connection& conn, const AppError& e) {
    return fmt::format("error code {}: {}", sqlite3_extended_errcode(conn.handle()), e.message);
}

}  // namespace

Result<std::int64_t> check_schema_version(Connection& conn, std::size_t steps) {
    const auto target = static_cast<std::int64_t>(steps);
    auto version = conn.query_value<std::int64_t>("PRAGMA user_version");
    if (!version)
        return fail(migration_error(
            fmt::format("could not read the database version ({})", engine_failure(conn, version.error()))));
    const std::int64_t v = *version;
    if (v < 0 || v > target)
        return fail(
            migration_error(fmt::format("the database's version {} is ahead of this program's version {}", v, target)));
    return v;
}

Status run_migrations(Connection& conn, std::span<const std::string_view> scripts) {
    const auto target = static_cast<std::int64_t>(scripts.size());
    const std::int64_t v = TRY(check_schema_version(conn, scripts.size()));
    if (v == target) return {};

    // Everything below runs in one transaction: a failure anywhere leaves
    // no step and no version change behind.
    auto abandon = [&](std::string_view description) -> Status {
        // The step's failure is what is reported; a rollback the engine
        // refuses has nothing to add to it.
        if (!conn.is_autocommit()) (void)conn.execute_batch("ROLLBACK");
        return fail(migration_error(description));
    };
    if (auto r = conn.execute_batch("BEGIN DEFERRED"); !r)
        return abandon(fmt::format("could not begin the migration ({})", engine_failure(conn, r.error())));
    for (std::int64_t step = v + 1; step <= target; ++step) {
        std::string_view script = scripts[static_cast<std::size_t>(step - 1)];
        std::string_view statement;
        if (auto r = conn.execute_batch(script, &statement); !r)
            return abandon(fmt::format("a statement of step {} failed ({}); the statement:\n{}", step,
                                       engine_failure(conn, r.error()), statement));
    }
    // A pragma takes no parameters; the version is our own number.
    if (auto r = conn.execute_batch(fmt::format("PRAGMA user_version = {}", target)); !r)
        return abandon(fmt::format("could not write version {} ({})", target, engine_failure(conn, r.error())));
    if (auto r = conn.execute_batch("COMMIT"); !r)
        return abandon(fmt::format("could not commit the migration ({})", engine_failure(conn, r.error())));
    return {};
}

}  // namespace corvanta::db
