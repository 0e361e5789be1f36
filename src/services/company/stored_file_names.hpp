#pragma once
// Where the receipt and attachment files of the company file lie: under
// their stored names, in the data folder's own folder for their table. A
// row keeps a full path for the answers that show it, but the file is
// always found by its name, so a data folder that was moved or copied to
// another machine keeps its files.
#include "core/error.hpp"
#include "db/connection.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace corvanta::company {

// The tables whose rows name files kept in a folder of the same name in
// the data folder.
inline constexpr std::array<std::string_view, 2> kStoredFileTables = {"receipts", "attachments"};

// A stored name is a generated one; anything with a folder in it is not
// taken as a name to read or write under.
bool plain_file_name(std::string_view name);

// "<data folder>/<table>/<name>", or nothing for a name that is not plain
// or a file whose links lead out of that folder: the one place such a file
// is read, copied or removed from.
std::optional<std::filesystem::path> stored_file_home(const std::filesystem::path& data_dir, std::string_view table,
                                                      std::string_view file_name);

// Points every row whose stored name is plain at its file in this data
// folder, where the row still names the folder it was made in. Writes
// only the rows that differ, so an unmoved folder's start writes nothing.
Status rehome_stored_files(db::Connection& c, const std::filesystem::path& data_dir);

}  // namespace corvanta::company
