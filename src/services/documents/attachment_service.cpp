/*
 * Keeps each attachment in two places, the bytes in a file and the details in a database row, tied
 * together by the stored file name. Upload checks the size, writes the file and only then inserts
 * the row; deletion goes the other way, removing the row first and the file last, so a row is not
 * committed before its bytes are written. Download finds the row, resolves its file name to a path
 * and reads the bytes. The MIME type and the stored name are both derived from the name the user
 * gave; the content is not looked at.
 */
#include "services/documents/attachment_service.hpp"

#include "core/json_write.hpp"
#include "db/audit.hpp"
#include "db/record_rows.hpp"
#include "services/common/file_limits.hpp"
#include "services/common/files.hpp"
#include "services/documents/stored_files.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace corvanta::documents {

namespace {

// The fields stand in the order of the SELECT in download_attachment, which fills them by
// position; change both together.
struct StoredAttachment {
    std::string original_name;
    std::optional<std::string> mime_type;
    std::string file_name;
};

}  // namespace

// An entity with no attachments gives an empty list, not an error. The entity type is compared
// with the text that upload_attachment stored, so callers must use the same word in both places.
Result<std::vector<AttachmentListItem>> list_attachments(db::Database& db, const std::string& entity_type,
                                                         std::int64_t entity_id) {
    std::vector<AttachmentListItem> out;
    auto g = db.lock();
    TRY(g->query_each(
        "SELECT id, original_name, file_size, mime_type, description, created_at FROM attachments "
        "WHERE entity_type = ?1 AND entity_id = ?2 ORDER BY created_at DESC",
        [&](const db::Row& row) -> Status {
            if (auto item = db::read_record<AttachmentListItem>(row)) out.push_back(std::move(*item));
            return {};
        },
        entity_type, entity_id));
    return out;
}

Result<std::int64_t> upload_attachment(db::Database& db, const std::filesystem::path& data_dir,
                                       const std::string& entity_type, std::int64_t entity_id,
                                       const std::string& original_name, std::span<const std::uint8_t> bytes,
                                       const std::optional<std::string>& description) {
    // Checked before the folder or the file is made, so a refused upload leaves nothing on disk.
    TRY(file_limits::check_file_size("Attachment", bytes.size(), file_limits::kAttachmentLimit));
    // An unlisted extension does not stop the upload: the type stays empty, and download hands it
    // on that way.
    std::optional<std::string> mime = attachment_mime_type(original_name);
    std::filesystem::path folder = data_dir / "attachments";
    if (auto c = files::create_folder(folder); !c)
        return fail(file_failure("Failed to create attachments directory", c.error()));
    // The fresh UUID keeps two uploads with the same original name from overwriting each other;
    // the name the user gave is kept in the row only.
    std::string file_name = attachment_stored_name(files::new_uuid(), original_name);
    std::filesystem::path path = folder / file_name;
    if (auto w = files::write_whole_file(path, bytes); !w)
        return fail(file_failure("Failed to save attachment", w.error()));
    // A failed insert, or an audit row that takes the transaction down,
    // leaves the written file in the folder.
    return db::audited_insert(
        db, "attachments", json::to_text(json::Value{{"entity_type", entity_type}, {"original_name", original_name}}),
        [&]() -> Result<std::int64_t> {
            auto g = db.lock();
            TRY(g->execute(
                "INSERT INTO attachments (entity_type, entity_id, file_name, original_name, file_path, "
                "file_size, mime_type, description, is_encrypted) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0)",
                entity_type, entity_id, file_name, original_name, files::path_text(path),
                static_cast<std::int64_t>(bytes.size()), mime, description));
            // The row id is a property of the connection, so it is read under the same lock as the
            // INSERT, before another insert can replace it.
            return g->last_insert_rowid();
        });
}

namespace {
AppError attachment_not_found() { return AppError::not_found("Attachment not found").as_bare(); }
}  // namespace

Result<AttachmentDownload> download_attachment(db::Database& db, std::int64_t id) {
    std::optional<StoredAttachment> row;
    {
        // The inner block gives up the lock before stored_file is handed the same database and
        // before the file is read, so a large file does not hold up other users of the connection.
        auto g = db.lock();
        row = TRY(g->query_optional(
            "SELECT original_name, mime_type, file_name FROM attachments WHERE id = ?1",
            [](const db::Row& r) -> Result<StoredAttachment> {
                return StoredAttachment{TRY(r.get<std::string>(0)), TRY(r.get<std::optional<std::string>>(1)),
                                        TRY(r.get<std::string>(2))};
            },
            id));
    }
    if (!row) return fail(attachment_not_found());
    auto path = TRY(documents::stored_file(db, "attachments", row->file_name, "Failed to read attachment file"));
    auto bytes = files::read_whole_file(path);
    if (!bytes) return fail(file_failure("Failed to read attachment file", bytes.error()));
    return AttachmentDownload{std::move(row->original_name), std::move(row->mime_type), std::move(*bytes)};
}

Status update_attachment_description(db::Database& db, std::int64_t id, const std::string& description) {
    auto g = db.lock();
    TRY(g->execute("UPDATE attachments SET description = ?1 WHERE id = ?2", description, id));
    return {};
}

Status delete_attachment(db::Database& db, std::int64_t id) {
    // Declared outside the lambda because the name is needed after the row that held it is gone.
    std::string file_name;
    // The file goes only once the row and its audit row are committed.
    TRY(db::audited_delete(db, "attachments", id, std::string(), [&]() -> Status {
        auto g = db.lock();
        // The name has to be read before the DELETE. An unknown id fails here, and TRY then
        // returns before the file removal is reached.
        auto stored = TRY(g->query_optional(
            "SELECT file_name FROM attachments WHERE id = ?1", [](const db::Row& r) { return r.get<std::string>(0); },
            id));
        if (!stored) return fail(attachment_not_found());
        file_name = std::move(*stored);
        TRY(g->execute("DELETE FROM attachments WHERE id = ?1", id));
        return {};
    }));
    documents::remove_stored_or_warn(db, "attachments", file_name, "attachment");
    return {};
}

std::optional<std::string> attachment_mime_type(std::string_view original_name) {
    // The keys are lower case because the extension is lowered before the search. The count must
    // equal the number of entries: a larger one would pad the table with empty pairs, and a name
    // ending in a dot would match one of them.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
        {"pdf", "application/pdf"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"csv", "text/csv"},
        {"txt", "text/plain"},
        {"zip", "application/zip"},
    }};
    // "scans/Report.PDF" becomes "Report.PDF", then "pdf", and gives application/pdf. Only the
    // last dot counts, so "a.tar.gz" is looked up as "gz" and has no type. A name without a dot is
    // looked up whole.
    std::string_view part = files::last_name_part(original_name);
    auto dot = part.rfind('.');
    std::string ext = files::ascii_lower(dot == std::string_view::npos ? part : part.substr(dot + 1));
    for (const auto& [e, type] : kTypes)
        if (e == ext) return std::string(type);
    return std::nullopt;
}

std::string attachment_stored_name(std::string_view uuid, std::string_view original_name) {
    // Without an extension the stored name is the bare UUID; otherwise the extension follows it
    // after a dot.
    auto ext = files::name_extension(files::last_name_part(original_name));
    return ext ? fmt::format("{}.{}", uuid, *ext) : std::string(uuid);
}

}  // namespace corvanta::documents
