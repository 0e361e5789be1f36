#pragma once
// The receipt inbox: uploaded receipt files kept in the data folder's
// "receipts" folder, one row of `receipts` each, and their review states.
// Each step takes the database lock for its own statements only; files are
// read, written and removed outside it.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/purchases.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::documents {

// NotFound "Receipt {id} not found" for a missing row; a failed read is the database error.
Result<Receipt> load_receipt(db::Database& db, std::int64_t id);
Status set_receipt_status(db::Database& db, std::int64_t id, ReceiptStatus status, std::optional<std::int64_t> bill_id);
Result<std::int64_t> insert_receipt(db::Database& db, const std::string& file_name, const std::string& original_name,
                                    const std::string& file_path, std::int64_t file_size,
                                    const std::optional<std::string>& mime_type);
Result<std::filesystem::path> create_receipts_dir(const std::filesystem::path& data_dir);

// Newest upload first; a present filter field applies even when empty.
Result<std::vector<ReceiptListItem>> list_receipts(db::Database& db, const ReceiptFilter& filter);
Result<std::int64_t> count_pending_receipts(db::Database& db);
// The stored file's bytes.
Result<std::vector<std::uint8_t>> read_receipt_file(db::Database& db, std::int64_t id);

// A dropped file: stored under a new UUID and the extension part of its
// name, with the media type the page sent; writes the "INSERT" audit row.
Result<std::int64_t> upload_receipt(db::Database& db, const std::filesystem::path& data_dir,
                                    const std::string& original_name, std::span<const std::uint8_t> bytes,
                                    const std::optional<std::string>& mime_type);
// A copy of a picked file; the media type follows its extension. No audit row.
Result<std::int64_t> upload_receipt_from_path(db::Database& db, const std::filesystem::path& data_dir,
                                              const std::string& file_path);
// The review fields, the status and the bill; never the file fields.
Status update_receipt(db::Database& db, const Receipt& receipt);
// The row, then its file (a file already gone only warns on stderr).
Status delete_receipt(db::Database& db, std::int64_t id);

// ".ext" from the name's last "/"-separated part: the text after its last
// ".", or the whole part when it has none.
std::string receipt_upload_extension(std::string_view original_name);
// ".ext" of a picked path's last component, or "" without an extension.
std::string receipt_path_extension(const std::filesystem::path& path);
// The media type of an extension part (".PDF" -> "application/pdf").
std::optional<std::string> receipt_mime_type(std::string_view extension_part);

}  // namespace corvanta::documents
