// The receipt inbox and the reading of receipts' text.
#include "commands/registry.hpp"
#include "core/json_write.hpp"
#include "db/connection.hpp"
#include "services/documents/receipt_ocr_service.hpp"
#include "services/documents/receipt_service.hpp"

namespace corvanta::commands {

namespace {

// One number per byte; a 10 MB file is written in one pass.
Result<RawJson> bytes_reply(Result<std::vector<std::uint8_t>> bytes) {
    // A failed read has no bytes to dereference, so its error is moved into the reply before
    // *bytes is touched.
    if (!bytes) return fail(std::move(bytes.error()));
    RawJson out;
    // The array is appended straight to the reply's own text, so no second copy of it is built.
    // The bytes 0x25 0x50, for instance, are written as the numbers 37 and 80.
    json::append_byte_array(out.text, *bytes);
    return out;
}

// Turns a new record's id into a ready JSON reply: 42 becomes the bare text 42, which is a number
// and not a quoted string. An error passes through unchanged.
Result<RawJson> id_reply(Result<std::int64_t> id) {
    if (!id) return fail(std::move(id.error()));
    return RawJson{std::to_string(*id)};
}

}  // namespace

// Adds the receipt commands to the caller's table. Besides the database, the two upload commands
// need the state registered as "appDataDir".
void register_receipt_commands(CommandTable& t) {
    using db::Database;
    using Bytes = std::vector<std::uint8_t>;
    const auto db = state<Database>("db");
    const auto data_dir = state<AppDataDir>("appDataDir");
    const auto id = arg<std::int64_t>("id");

    // The filter may be left out altogether; a default-constructed ReceiptFilter then stands in,
    // so list_receipts receives a filter either way.
    t.add(command(
        "get_receipts", Mode::Async,
        [](Database& d, std::optional<ReceiptFilter> f) {
            return documents::list_receipts(d, f.value_or(ReceiptFilter{}));
        },
        db, opt_arg<ReceiptFilter>("filter")));
    t.add(command(
        "get_receipt", Mode::Async, [](Database& d, std::int64_t i) { return documents::load_receipt(d, i); }, db, id));
    t.add(command(
        "get_receipt_image", Mode::Async,
        [](Database& d, std::int64_t i) { return bytes_reply(documents::read_receipt_file(d, i)); }, db, id));
    t.add(command(
        "get_pending_receipts_count", Mode::Async, [](Database& d) { return documents::count_pending_receipts(d); },
        db));
    // The handler takes the directory before the database, as its descriptors do, while the
    // service wants the database first. A missing mimeType is passed on as nullopt.
    t.add(command(
        "upload_receipt", Mode::Async,
        [](AppDataDir& dir, Database& d, std::string name, Bytes data, std::optional<std::string> mime) {
            return id_reply(documents::upload_receipt(d, dir.path, name, data, mime));
        },
        data_dir, db, arg<std::string>("originalName"), arg<Bytes>("fileData"), opt_arg<std::string>("mimeType")));
    t.add(command(
        "upload_receipt_from_path", Mode::Async,
        [](AppDataDir& dir, Database& d, std::string path) {
            return id_reply(documents::upload_receipt_from_path(d, dir.path, path));
        },
        data_dir, db, arg<std::string>("filePath")));
    t.add(command(
        "update_receipt", Mode::Async, [](Database& d, Receipt r) { return documents::update_receipt(d, r); }, db,
        arg<Receipt>("receipt")));
    // Shares set_receipt_status with mark_receipt_processed; a discarded receipt has no bill to
    // name, hence the nullopt.
    t.add(command(
        "discard_receipt", Mode::Async,
        [](Database& d, std::int64_t i) {
            return documents::set_receipt_status(d, i, ReceiptStatus::discarded, std::nullopt);
        },
        db, id));
    // The receipt and the bill are both std::int64_t, so their order must match the descriptors:
    // the first is the receipt whose status changes, the second the bill passed along with it.
    t.add(command(
        "mark_receipt_processed", Mode::Async,
        [](Database& d, std::int64_t receipt, std::int64_t bill) {
            return documents::set_receipt_status(d, receipt, ReceiptStatus::processed, bill);
        },
        db, arg<std::int64_t>("receiptId"), arg<std::int64_t>("billId")));
    t.add(command(
        "delete_receipt", Mode::Async, [](Database& d, std::int64_t i) { return documents::delete_receipt(d, i); }, db,
        id));
    t.add(command(
        "scan_receipt", Mode::Async, [](Database& d, std::int64_t i) { return documents::scan_receipt(d, i); }, db,
        id));
    // Takes neither state nor arguments, so its handler has no parameters and no descriptors
    // follow it.
    t.add(command("check_ocr_available", Mode::Async,
                  []() -> Result<bool> { return documents::is_tesseract_available(); }));
}

}  // namespace corvanta::commands
