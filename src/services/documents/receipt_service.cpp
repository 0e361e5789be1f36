/*
 * Keeps receipts as rows of the receipts table, with their files in a folder under the data
 * directory. Both uploads bound the size, make the folder, write the bytes under a new name and
 * only then insert the row as pending, so no row is inserted for a file that failed to be written.
 * Deletion runs the other way, row first and file afterwards. The functions that run SQL take the
 * database lock themselves, and file contents are read and written outside those locked sections.
 */
#include "services/documents/receipt_service.hpp"

#include "core/json_write.hpp"
#include "db/audit.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "services/common/file_limits.hpp"
#include "services/common/files.hpp"
#include "services/documents/stored_files.hpp"

#include <fmt/format.h>

namespace corvanta::documents {

namespace {

// An edit changes what was read off the receipt; the stored file and its
// facts stay as the upload made them.
const db::WrittenColumns<Receipt> kEditWritten({"id", "file_name", "original_name", "file_path", "file_size",
                                                "mime_type", "created_at", "updated_at"});
// Built from kEditWritten and so must stay below it: objects at namespace scope are initialised in
// the order they are defined within a file.
const std::string kUpdateReceipt = kEditWritten.update_by_id("receipts", "updated_at = datetime('now')");

const std::string kSelectReceipt =
    "SELECT id, file_name, original_name, file_path, file_size, mime_type, status, vendor_name, amount, "
    "receipt_date, category, notes, bill_id, created_at, updated_at FROM receipts WHERE id = ?1";

// The name the user knows is the one fact recorded in the audit row, for an insert as for a
// deletion.
std::string original_name_audit(std::string_view name) {
    return json::to_text(json::Value{{"original_name", std::string(name)}});
}

// Both values go into the row, but reading and deleting find the file through file_name alone.
struct StoredReceiptFile {
    std::string file_name;
    std::string file_path;
};

// Writes the bytes under a new name in the receipts folder. The file stays
// there should its row not be stored.
Result<StoredReceiptFile> write_receipt_file(const std::filesystem::path& folder, const std::string& extension_part,
                                             std::span<const std::uint8_t> bytes) {
    // A fresh UUID keeps two uploads with the same original name apart.
    std::string file_name = files::new_uuid() + extension_part;
    std::filesystem::path path = folder / file_name;
    if (auto w = files::write_whole_file(path, bytes); !w)
        return fail(file_failure("Failed to save receipt", w.error()));
    return StoredReceiptFile{std::move(file_name), files::path_text(path)};
}

}  // namespace

Result<Receipt> load_receipt(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<Receipt>(g.connection(), kSelectReceipt, "Receipt", id);
}

// Both columns are written on each call, so a caller who wants to keep an existing bill link must
// pass it again.
Status set_receipt_status(db::Database& db, std::int64_t id, ReceiptStatus status,
                          std::optional<std::int64_t> bill_id) {
    auto g = db.lock();
    TRY(g->execute("UPDATE receipts SET status = ?1, bill_id = ?2, updated_at = datetime('now') WHERE id = ?3",
                   enum_text(status), bill_id, id));
    return {};
}

Result<std::int64_t> insert_receipt(db::Database& db, const std::string& file_name, const std::string& original_name,
                                    const std::string& file_path, std::int64_t file_size,
                                    const std::optional<std::string>& mime_type) {
    auto g = db.lock();
    TRY(g->execute("INSERT INTO receipts (file_name, original_name, file_path, file_size, mime_type, status) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, 'pending')",
                   file_name, original_name, file_path, file_size, mime_type));
    // Read under the same lock as the insert; another insert on this connection in between would
    // change the value.
    return g->last_insert_rowid();
}

Result<std::filesystem::path> create_receipts_dir(const std::filesystem::path& data_dir) {
    std::filesystem::path folder = data_dir / "receipts";
    if (auto c = files::create_folder(folder); !c)
        return fail(file_failure("Failed to create receipts directory", c.error()));
    return folder;
}

Result<std::vector<ReceiptListItem>> list_receipts(db::Database& db, const ReceiptFilter& f) {
    // The condition that is always true lets each filter start with AND, whichever of them are
    // given.
    sql::FilteredQuery q(
        "SELECT id, original_name, file_size, mime_type, status, vendor_name, amount, receipt_date, bill_id, "
        "created_at FROM receipts WHERE 1=1");
    if (f.status) q.add(" AND status = ?", *f.status);
    // The user's own "%" and "_" stay wildcards.
    if (f.vendor_name) q.add(" AND vendor_name LIKE ?", "%" + *f.vendor_name + "%");
    // The bounds are inclusive and compare text, which matches the order of dates in the
    // "YYYY-MM-DD" form. A row whose receipt_date is NULL drops out as soon as either bound is
    // set.
    if (f.date_from) q.add(" AND receipt_date >= ?", *f.date_from);
    if (f.date_to) q.add(" AND receipt_date <= ?", *f.date_to);
    q.append(" ORDER BY created_at DESC");
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<ReceiptListItem>);
}

Result<std::int64_t> count_pending_receipts(db::Database& db) {
    auto g = db.lock();
    return g->query_value<std::int64_t>("SELECT COUNT(*) FROM receipts WHERE status = 'pending'");
}

Result<std::vector<std::uint8_t>> read_receipt_file(db::Database& db, std::int64_t id) {
    Receipt r = TRY(load_receipt(db, id));
    // The path is worked out anew from the stored name, not taken from the row's file_path.
    auto path = TRY(documents::stored_file(db, "receipts", r.file_name, "Failed to read receipt file"));
    auto bytes = files::read_whole_file(path);
    if (!bytes) return fail(file_failure("Failed to read receipt file", bytes.error()));
    return std::move(*bytes);
}

Result<std::int64_t> upload_receipt(db::Database& db, const std::filesystem::path& data_dir,
                                    const std::string& original_name, std::span<const std::uint8_t> bytes,
                                    const std::optional<std::string>& mime_type) {
    // Comes first, so an upload that is too large leaves neither a folder nor a file behind.
    TRY(file_limits::check_file_size("Receipt", bytes.size(), file_limits::kReceiptLimit));
    auto folder = TRY(create_receipts_dir(data_dir));
    auto file = TRY(write_receipt_file(folder, receipt_upload_extension(original_name), bytes));
    // The file is already on disk here, and the callback adds the row that points to it. The size
    // stored is that of the bytes received.
    return db::audited_insert(db, "receipts", original_name_audit(original_name), [&] {
        return insert_receipt(db, file.file_name, original_name, file.file_path,
                              static_cast<std::int64_t>(bytes.size()), mime_type);
    });
}

Result<std::int64_t> upload_receipt_from_path(db::Database& db, const std::filesystem::path& data_dir,
                                              const std::string& file_path) {
    std::filesystem::path source(file_path);
    std::string original_name = files::path_text(source.filename());
    // A path that ends in a separator has no file name, yet the row needs something to show.
    if (original_name.empty()) original_name = "receipt";
    // The limit is given to the read itself, so the size is judged while reading and not by a
    // separate look at the file beforehand.
    auto bytes = files::read_regular_file_within(source, file_limits::kReceiptLimit);
    if (!bytes) {
        // The size check is called again just for its error, which gives both ways of uploading
        // the same message. It relies on over->size being above the limit, since error() needs a
        // failed result.
        if (auto* over = std::get_if<files::FileTooLarge>(&bytes.error()))
            return fail(file_limits::check_file_size("Receipt", over->size, file_limits::kReceiptLimit).error());
        return fail(file_failure("Failed to read file", std::get<std::string>(bytes.error())));
    }
    auto folder = TRY(create_receipts_dir(data_dir));
    std::string extension = receipt_path_extension(source);
    auto file = TRY(write_receipt_file(folder, extension, *bytes));
    // No type comes with a path, so it is derived from the extension; an unlisted extension leaves
    // it empty.
    return insert_receipt(db, file.file_name, original_name, file.file_path, static_cast<std::int64_t>(bytes->size()),
                          receipt_mime_type(extension));
}

Status update_receipt(db::Database& db, const Receipt& r) {
    // Must come before *r.id is used below, which needs an id to be set.
    TRY(db::require_id(r.id, "Receipt"));
    auto g = db.lock();
    TRY(kEditWritten.execute(g.connection(), kUpdateReceipt, r, *r.id));
    return {};
}

Status delete_receipt(db::Database& db, std::int64_t id) {
    // A failed load is not returned here: the deletion goes on without old values, and the lookup
    // inside the callback reports a missing receipt.
    auto before = load_receipt(db, id);  // only for the audit row
    std::optional<std::string> old_values;
    if (before) old_values = original_name_audit(before->original_name);
    std::string file_name;
    // The file goes only once the row and its audit row are committed.
    TRY(db::audited_delete(db, "receipts", id, old_values, [&]() -> Status {
        auto g = db.lock();
        // The name is read under the same lock as the DELETE, because it is gone with the row. It
        // is kept outside the callback for the removal of the file.
        file_name = TRY(db::load_or_not_found<std::string>(g.connection(),
                                                           "SELECT file_name FROM receipts WHERE id = ?1", "Receipt",
                                                           id, [](const db::Row& r) { return r.get<std::string>(0); }));
        TRY(g->execute("DELETE FROM receipts WHERE id = ?1", id));
        return {};
    }));
    // Reached only when the deletion succeeded. Its outcome does not change the result, as the row
    // is already gone by then.
    documents::remove_stored_or_warn(db, "receipts", file_name, "receipt");
    return {};
}

// Gives the text from the last dot on: "scan.final.PDF" becomes ".PDF", with its case kept. A name
// part without a dot is appended whole after one.
std::string receipt_upload_extension(std::string_view original_name) {
    std::string_view part = files::last_name_part(original_name);
    auto dot = part.rfind('.');
    // Appended in place: GCC 12 at -O3 takes `"." + string` for an
    // overlapping copy (-Werror=restrict) where there is none.
    std::string extension = ".";
    extension.append(dot == std::string_view::npos ? part : part.substr(dot + 1));
    return extension;
}

// Unlike receipt_upload_extension, a name without an extension gives an empty string, and the
// stored file then has none either.
std::string receipt_path_extension(const std::filesystem::path& path) {
    std::string name = files::path_text(path.filename());
    auto ext = files::name_extension(name);
    return ext ? "." + std::string(*ext) : std::string();
}

// Expects the extension with its dot, in any case: ".JPG" gives "image/jpeg", while "jpg" gives
// nothing.
std::optional<std::string> receipt_mime_type(std::string_view extension_part) {
    std::string e = files::ascii_lower(extension_part);
    if (e == ".jpg" || e == ".jpeg") return "image/jpeg";
    if (e == ".png") return "image/png";
    if (e == ".gif") return "image/gif";
    if (e == ".webp") return "image/webp";
    if (e == ".pdf") return "application/pdf";
    return std::nullopt;
}

}  // namespace corvanta::documents
