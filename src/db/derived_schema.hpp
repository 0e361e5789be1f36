#pragma once
// The objects kept beside the schema and made at every open: indexes, and
// tables the triggers on the journal keep in step with it. They carry no
// version of their own; whatever of them a file lacks (a file from before
// one existed, a restored backup) or holds as an older script made it is
// made when it is opened.
#include "core/error.hpp"
#include "db/connection.hpp"

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

namespace corvanta::db {

// The scripts of src/db/derived/*.sql in file-name order. Defined by a file
// that the build generates.
std::span<const std::string_view> derived_scripts();

// Runs each script, in order, that makes an object the file lacks or
// keeps otherwise than the script writes it (the script changed since);
// every CREATE of a script must say IF NOT EXISTS, or the call fails before
// anything is run. A script that makes a table (a virtual one too) holds
// derived data: when any of its objects is missing or changed, those that
// remain are dropped first and the whole script runs again, its statements
// after the CREATEs filling the table afresh, since a partial set may have
// missed writes. In a script without a table only the changed objects are
// dropped before it runs. A script whose objects all stand as it writes
// them reads nothing but the schema. Each script runs in one transaction
// (joined when the caller has one open); the first failure ends the call
// with the engine's error.
// Before each script that has work to do, `progress` hears its place among
// them (1-based) and how many there are.
using StepProgress = std::function<void(std::size_t step, std::size_t steps)>;
Status apply_derived_scripts(Connection& conn, std::span<const std::string_view> scripts,
                             const StepProgress& progress = {});

// apply_derived_scripts with the built-in scripts.
Status apply_derived_schema(Connection& conn, const StepProgress& progress = {});

}  // namespace corvanta::db
