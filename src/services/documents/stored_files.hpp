#pragma once
// A stored row's file (receipts, attachments) is touched only inside the
// data folder's own folder for its table.
#include "core/error.hpp"
#include "db/connection.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace corvanta::documents {

// A row's file is read or removed only inside the data folder's own
// folder for its table ("receipts", "attachments"), whatever the row says
// (a restored backup can name any file): "{wording}: the file is not in
// the data folder".
Status check_stored_path(db::Database& db, std::string_view table, const std::filesystem::path& path,
                         std::string_view wording);
// remove_or_warn for a row's file that passes that check; one that does
// not is left where it is, with the warning.
void remove_stored_or_warn(db::Database& db, std::string_view table, const std::filesystem::path& path,
                           std::string_view what);
// A stored file that could not be read or written, in the bare wording
// "{what}: {why}".
AppError file_failure(std::string_view what, const std::string& why);

}  // namespace corvanta::documents
