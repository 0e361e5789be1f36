#pragma once
// A stored row's file (receipts, attachments) is touched only inside the
// data folder's own folder for its table.
#include "core/error.hpp"
#include "db/connection.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace corvanta::documents {

// A row's file, found by its stored name in the data folder's own folder
// for its table ("receipts", "attachments"): the path the row keeps is
// never followed, as the folder may have moved since and a restored backup
// can name any file. A name with a folder in it, or a file whose links
// lead out of that folder: "{wording}: the file is not in the data folder".
Result<std::filesystem::path> stored_file(db::Database& db, std::string_view table, std::string_view file_name,
                                          std::string_view wording);
// remove_or_warn for a row's file that passes that check; one that does
// not is left where it is, with the warning.
void remove_stored_or_warn(db::Database& db, std::string_view table, std::string_view file_name, std::string_view what);
// A stored file that could not be read or written, in the bare wording
// "{what}: {why}".
AppError file_failure(std::string_view what, const std::string& why);

}  // namespace corvanta::documents
