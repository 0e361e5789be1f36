#include "db/migrations.hpp"
#include "db/derived_schema.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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

namespace corvanta::db {

namespace {

struct SchemaObject {
    std::string type, name, table;
    std::optional<std::string> sql;
    bool operator==(const SchemaObject&) const = default;
};

Result<std::vector<SchemaObject>> schema_objects(Connection& conn) {
    return conn.query_all(
        "SELECT type, name, tbl_name, sql FROM sqlite_master", [](const Row& r) -> Result<SchemaObject> {
            return SchemaObject{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)), TRY(r.get<std::string>(2)),
                                TRY(r.get<std::optional<std::string>>(3))};
        });
}

// What hangs on a table goes before it; a virtual table before the plain
// ones, since its own tables go with it.
int drop_order(const SchemaObject& o) {
    if (o.type == "trigger") return 0;
    if (o.type == "view") return 1;
    if (o.type == "index") return 2;
    return o.sql && o.sql->starts_with("CREATE VIRTUAL") ? 3 : 4;
}

// The engine's own objects: its tables of sequences and statistics, and
// the indexes it makes for a table's constraints (which have no text).
// Any other name that starts "sqlite_" was planted.
bool engine_own(const SchemaObject& o) {
    if (o.type == "table")
        return o.name == "sqlite_sequence" || o.name == "sqlite_stat1" || o.name == "sqlite_stat2" ||
               o.name == "sqlite_stat3" || o.name == "sqlite_stat4";
    return o.type == "index" && o.name.starts_with("sqlite_autoindex_") && !o.sql;
}

// What the steps make, made afresh in memory: entry n is the schema after
// the first n steps. When `derived` is given, one entry more: the objects
// its scripts make on the schema of the last step, as this build writes
// them.
Result<std::vector<std::vector<SchemaObject>>> schemas_of_steps(std::span<const std::string_view> scripts,
                                                                std::size_t last,
                                                                std::span<const std::string_view> derived = {}) {
    Connection ref = TRY(open_connection(":memory:", scripts.first(0)));
    std::vector<std::vector<SchemaObject>> out;
    out.push_back(TRY(schema_objects(ref)));
    for (std::size_t step = 0; step < last; ++step) {
        TRY(ref.execute_batch(scripts[step]));
        out.push_back(TRY(schema_objects(ref)));
    }
    if (!derived.empty()) {
        for (std::string_view script : derived) TRY(ref.execute_batch(script));
        std::vector<SchemaObject> made = TRY(schema_objects(ref));
        std::erase_if(made,
                      [&](const SchemaObject& o) { return std::ranges::find(out.back(), o) != out.back().end(); });
        out.push_back(std::move(made));
    }
    return out;
}

bool holds_all(const std::vector<SchemaObject>& found, const std::vector<SchemaObject>& made) {
    return std::ranges::all_of(made, [&](const SchemaObject& m) { return std::ranges::find(found, m) != found.end(); });
}

}  // namespace

Status drop_foreign_schema(Connection& conn, std::span<const std::string_view> scripts,
                           std::span<const std::string_view> derived) {
    auto version = conn.query_value<std::int64_t>("PRAGMA user_version");
    if (!version || *version < 0 || static_cast<std::size_t>(*version) > scripts.size()) return {};
    std::vector<SchemaObject> found = TRY(schema_objects(conn));
    const bool has_tables =
        std::ranges::any_of(found, [](const SchemaObject& o) { return o.type == "table" && !engine_own(o); });
    // A file with tables but no version (copied by a tool that keeps the
    // schema and rows but not the header, such as the sqlite3 program's
    // dump) is as new as the last step whose every object it holds exactly.
    // (A later step that only adds rows cannot be told apart; a later step
    // that only drops is done by the drops below.)
    const bool unversioned = *version == 0 && has_tables;
    // A file of this version keeps the derived objects that stand exactly as
    // this build's scripts make them, with their data: only what differs is
    // made again when it is opened. Their objects are the steps' last entry.
    const bool current = !unversioned && static_cast<std::size_t>(*version) == scripts.size() && !derived.empty();
    auto steps = TRY(schemas_of_steps(scripts, unversioned ? scripts.size() : static_cast<std::size_t>(*version),
                                      current ? derived : std::span<const std::string_view>{}));
    if (unversioned) {
        std::size_t n = scripts.size();
        while (n > 0 && !holds_all(found, steps[n])) --n;
        if (n == 0)
            return fail(AppError::database(
                "the file has no schema version, and its tables are not those of any version of this program"));
        // A pragma takes no parameters; the version is our own number.
        TRY(conn.execute_batch(fmt::format("PRAGMA user_version = {}", n)));
        version = static_cast<std::int64_t>(n);
    }
    const std::vector<SchemaObject>& made = steps[static_cast<std::size_t>(*version)];
    const std::vector<SchemaObject> derived_made = current ? steps.back() : std::vector<SchemaObject>{};
    auto refuse = [](const std::string& table) {
        return fail(AppError::database(fmt::format("the table {} is not as this program makes it", table)));
    };
    for (const auto& m : made)
        if (m.type == "table" && std::find(found.begin(), found.end(), m) == found.end()) return refuse(m.name);
    std::vector<SchemaObject> foreign;
    for (const auto& o : found) {
        // The engine's own come and go with their tables.
        if (engine_own(o)) continue;
        if (std::find(made.begin(), made.end(), o) == made.end() &&
            std::find(derived_made.begin(), derived_made.end(), o) == derived_made.end())
            foreign.push_back(o);
    }
    std::stable_sort(foreign.begin(), foreign.end(),
                     [](const SchemaObject& a, const SchemaObject& b) { return drop_order(a) < drop_order(b); });
    for (const auto& o : foreign) {
        if (o.type != "table" && o.type != "view" && o.type != "index" && o.type != "trigger") continue;
        // Gone with what it hung on.
        if (TRY(conn.query_value<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE type = ?1 AND name = ?2",
                                               o.type, o.name)) == 0)
            continue;
        // (The engine refuses to drop a view or table named as its own.)
        if (!conn.execute_batch(fmt::format("DROP {} {}", o.type, quoted_name(o.name))))
            return fail(AppError::database(
                fmt::format("the {} {} is not one of this program's and cannot be removed", o.type, o.name)));
    }
    return {};
}

Status drop_foreign_schema(Connection& conn) {
    return drop_foreign_schema(conn, migration_scripts(), derived_scripts());
}

}  // namespace corvanta::db
