#pragma once
// Files attached to documents (invoices, bills, purchase orders, any kind
// the page names), kept in the data folder's "attachments" folder, one row
// of `attachments` each. Errors carry their message only: the attachment
// commands answer with it unprefixed.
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

// Newest first; a row that cannot be read is left out.
Result<std::vector<AttachmentListItem>> list_attachments(db::Database& db, const std::string& entity_type,
                                                         std::int64_t entity_id);
Result<std::int64_t> upload_attachment(db::Database& db, const std::filesystem::path& data_dir,
                                       const std::string& entity_type, std::int64_t entity_id,
                                       const std::string& original_name, std::span<const std::uint8_t> bytes,
                                       const std::optional<std::string>& description);
Result<AttachmentDownload> download_attachment(db::Database& db, std::int64_t id);
Status update_attachment_description(db::Database& db, std::int64_t id, const std::string& description);
Status delete_attachment(db::Database& db, std::int64_t id);

// From the name's last "/"-separated part.
std::optional<std::string> attachment_mime_type(std::string_view original_name);
std::string attachment_stored_name(std::string_view uuid, std::string_view original_name);

}  // namespace corvanta::documents
