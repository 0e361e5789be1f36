#pragma once
// The schema's ordered migration steps and their runner.
#include "core/error.hpp"
#include "db/connection.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace corvanta::db {

// The schema version this program writes in "PRAGMA user_version".
inline constexpr std::int64_t kSchemaVersion = 46;

// The scripts of src/db/migrations/*.sql in file-name order; entry n - 1 is
// step n. Defined by a file that the build generates.
std::span<const std::string_view> migration_scripts();

// The file's version, refused ("migration failed: ...") when it is above
// `steps` or negative. Reads only.
Result<std::int64_t> check_schema_version(Connection& conn, std::size_t steps);

// Brings the file to version scripts.size(): the steps above its version run
// in order inside one transaction, and the version is written once at the
// end. A file above that version (or with a negative version) is refused
// untouched. Every failure reads "migration failed: {}" and leaves the file
// as it was.
Status run_migrations(Connection& conn, std::span<const std::string_view> scripts);

// Keeps of a file's schema only what the steps up to its version make,
// each object exactly as they make it, and the engine's own objects (its
// sequence and statistics tables, its constraints' indexes); a file at the
// steps' last version keeps too the objects the `derived` scripts make,
// each exactly as they make it. Every other trigger, view, index and table
// (the derived objects of an older file, or one changed, which the next
// open builds afresh from the documents) is dropped, so a file from
// elsewhere brings no code of its own. A file with tables and version
// 0 is given the version of the last step whose every object it holds, or
// refused when there is none ("the file has no schema version, and its
// tables are not those of any version of this program"). A table the
// steps make that is missing or not as they make it is refused ("the table
// {} is not as this program makes it"), as is an object that cannot be
// dropped. A file above the steps' version is left to the migrations to
// refuse. The caller holds a transaction.
Status drop_foreign_schema(Connection& conn, std::span<const std::string_view> scripts,
                           std::span<const std::string_view> derived = {});
// With the program's migrations and derived scripts.
Status drop_foreign_schema(Connection& conn);

}  // namespace corvanta::db
