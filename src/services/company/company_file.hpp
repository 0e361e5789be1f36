#pragma once
// Opening the company file for use: the database with its migrations, then
// the derived data the services keep beside the schema. Start-up (and any
// later reopening, such as a restore) goes through here.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "db/derived_schema.hpp"

#include <filesystem>
#include <memory>

namespace corvanta::company {

// The company file, its -wal and -shm, are kept from other users of the
// computer (0600; a new file is made so before the engine opens it): they
// hold the books and, until encryption is on, the bank feed's access URL.
// A file its owner has made read-only is opened for reading alone and its
// mode is left as it is.
// The derived data a file lacks is made here; `progress` hears each step
// of it (db::apply_derived_schema).
Result<std::shared_ptr<db::Database>> open_company_file(const std::filesystem::path& file,
                                                        const db::StepProgress& progress = {});

// Whether nothing can be saved to the open company file.
bool is_read_only(db::Database& db);

// Takes the group's and others' rights off a file or folder (0700 for the
// data folder); a missing one is left alone. A failure is only reported on
// stderr: the books open all the same.
void keep_private(const std::filesystem::path& path);

}  // namespace corvanta::company
