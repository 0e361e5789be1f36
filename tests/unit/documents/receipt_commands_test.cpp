// The receipt inbox through its commands: stored files and their names,
// the list and its filters, the review fields and states, deletes, and the
// exact failure texts that leave everything as it was.
#include "unit/documents/receipt_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Commands run through call() against a fresh database and data folder, and the results are
// checked both through the commands and directly in the tables and on disk. A typical test uploads
// with new_receipt, changes something with one of these helpers, then reads the row back with
// receipt() or state_of().
class ReceiptTest : public test::FilesTest {
protected:
    // The whole record goes under the key "receipt", so callers start from one that get_receipt
    // returned and change keys in it. The Reply comes back unchecked, which lets a test look at a
    // refusal as well as a success.
    Reply update(const json::Value& record) { return call("update_receipt", json::to_text({{"receipt", record}})); }
    Reply mark(std::int64_t receipt, std::int64_t bill) {
        return call("mark_receipt_processed", fmt::format(R"({{"receiptId": {}, "billId": {}}})", receipt, bill));
    }
    // Reads the stored text itself, not the status as the commands report it. ifnull is needed
    // because || with NULL gives NULL in SQL, which would swallow the status too. A receipt linked
    // to bill 3 gives "processed|3", one without a bill "discarded|NULL".
    std::string state_of(std::int64_t id) {
        return value<std::string>("SELECT status || '|' || ifnull(bill_id, 'NULL') FROM receipts WHERE id = ?1", id);
    }
};

TEST_F(ReceiptTest, DroppedFileIsStoredWholeUnderANewNameThatKeepsNoFolder) {
    struct Case {
        const char* original_name;
        const char* suffix;
    };
    // The suffix is what must follow the 36 characters of the UUID. It starts at the last dot, so
    // "archive.tar.gz" leaves ".gz", and its case is kept. A name without a dot becomes the suffix
    // as a whole: "scan" gives ".scan". The dot in the folder "scans.2024" does not count.
    const Case cases[] = {
        {"Photo.JPG", ".JPG"},
        {"scan", ".scan"},
        {"ends.", "."},
        {"archive.tar.gz", ".gz"},
        // A name that carries folders keeps only its last part.
        {"scans.2024/receipt", ".receipt"},
        {"../../outside/x.png", ".png"},
    };
    // These values break careless handling: 0 would cut a C string short, 128 and above turn
    // negative in a signed char, and the line ends would change in a text-mode write.
    const std::vector<std::uint8_t> bytes{0, 1, 127, 128, 254, 255, '\n', '\r'};
    for (const auto& c : cases) {
        std::int64_t id = new_receipt(c.original_name, bytes, "image/jpeg");
        json::Value r = receipt(id);
        std::string file_name = r["file_name"];
        EXPECT_TRUE(uuid_then(file_name, c.suffix)) << c.original_name << " -> " << file_name;
        // The name as sent stays in the row with its folders; the stored file name is what drops
        // them.
        EXPECT_EQ(r["original_name"], c.original_name);
        EXPECT_EQ(r["file_path"], (data_dir / "receipts" / file_name).string());
        EXPECT_EQ(r["file_size"], bytes.size());
        EXPECT_EQ(r["mime_type"], "image/jpeg");
        EXPECT_EQ(r["status"], "pending");
        EXPECT_EQ(read_bytes(r["file_path"].get<std::string>()), bytes);
        EXPECT_EQ(call_ok("get_receipt_image", fmt::format(R"({{"id": {}}})", id)), byte_array(bytes));
        EXPECT_EQ(last_audit(), fmt::format(R"(receipts INSERT <none> | {{"original_name":"{}"}})", c.original_name));
    }
    // One file per upload must be in the receipts folder. A name that led a file elsewhere, or two
    // uploads sharing a stored name, would make this count fall short.
    EXPECT_EQ(stored("receipts").size(), std::size(cases));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "outside"));

    // Nothing derived: no type sent stays none; an empty file is an empty array.
    std::int64_t empty = new_receipt("blank.png", {});
    EXPECT_TRUE(receipt(empty)["mime_type"].is_null());
    EXPECT_EQ(receipt(empty)["file_size"], 0);
    EXPECT_EQ(with_id("get_receipt_image", empty).text, "[]");
}

TEST_F(ReceiptTest, PickedFileIsCopiedWithItsTypeFromTheExtension) {
    struct Case {
        const char* file;
        const char* suffix;
        const char* mime;  // nullptr: none
    };
    // Here a name without an extension gets no suffix, unlike an upload, where "scan" gave
    // ".scan". A leading dot starts no extension, so ".hidden" has none. The type is looked up
    // without regard to case, "Receipt.PDF" being application/pdf, while the stored suffix keeps
    // its capitals. An extension without a known type, such as ".tiff", is still accepted and
    // leaves the type null.
    const Case cases[] = {
        {"Receipt.PDF", ".PDF", "application/pdf"},
        {"receipt", "", nullptr},
        {"x.tiff", ".tiff", nullptr},
        {"photo.jpeg", ".jpeg", "image/jpeg"},
        {".hidden", "", nullptr},
        {"shot.WebP", ".WebP", "image/webp"},
        {"last.", ".", nullptr},
    };
    std::filesystem::create_directories(dir.path() / "picked");
    for (const auto& c : cases) {
        auto source = dir.path() / "picked" / c.file;
        // The content of the file is its own name, so the expected size and bytes follow from the
        // case: "x.tiff" must come back as 6 bytes.
        write_bytes(source, bytes_of(c.file));
        json::Value id = call_ok("upload_receipt_from_path", json::to_text({{"filePath", source.string()}}));
        json::Value r = receipt(id.get<std::int64_t>());
        EXPECT_TRUE(uuid_then(r["file_name"], c.suffix)) << c.file << " -> " << r["file_name"];
        EXPECT_EQ(r["original_name"], c.file);
        EXPECT_EQ(r["file_size"], std::string(c.file).size());
        if (c.mime) EXPECT_EQ(r["mime_type"], c.mime) << c.file;
        else EXPECT_TRUE(r["mime_type"].is_null()) << c.file;
        EXPECT_EQ(read_bytes(r["file_path"].get<std::string>()), bytes_of(c.file));
    }
    // Copying a picked file writes no audit row, whereas upload_receipt writes one for its insert.
    EXPECT_EQ(count("audit_log"), 0);

    Reply missing = call("upload_receipt_from_path", json::to_text({{"filePath", (dir.path() / "nope.png").string()}}));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.text, "Failed to read file: No such file or directory");
    // The failed pick added no row, so the count is still that of the cases above.
    EXPECT_EQ(count("receipts"), static_cast<std::int64_t>(std::size(cases)));
}

TEST_F(ReceiptTest, ListFiltersNewestFirst) {
    // Rows are inserted directly to fix created_at, which the expected order depends on. By time
    // the order is d, b, c, a, which differs from both the ids and the names, so a list sorted by
    // either would fail. The NULLs, the empty date and the capital in 'Discarded' are there for
    // the filters below.
    exec("INSERT INTO receipts (file_name, original_name, file_path, file_size, status, vendor_name, receipt_date, "
         "amount, created_at) VALUES "
         "('a', 'a.png', '/a', 1, 'pending', 'Acme Hardware', '2024-03-01', 10, '2024-03-01 10:00:00'),"
         "('b', 'b.png', '/b', 2, 'reviewed', 'the acme co', '2024-03-15', NULL, '2024-03-03 10:00:00'),"
         "('c', 'c.png', '/c', 3, 'pending', 'abc', '', 5, '2024-03-02 10:00:00'),"
         "('d', 'd.png', '/d', 4, 'Discarded', NULL, NULL, NULL, '2024-03-04 10:00:00')");
    struct Case {
        const char* filter;  // nullptr: no argument
        const char* names;
    };
    // The vendor filter finds a part of the name in any case. An underscore matches any one
    // character, so "a_c" finds "abc". An empty vendor matches the three rows that have one and
    // drops the NULL. Dates compare as text: '' sorts before any date, so an empty date_to keeps c
    // alone, and an empty date_from drops just the NULL row. The last case gives the filter as an
    // array, its values taken by position: status, vendor, from, to.
    const Case cases[] = {
        {nullptr, "d.png b.png c.png a.png"},
        {"{}", "d.png b.png c.png a.png"},
        {R"({"status": null, "vendor_name": null, "date_from": null, "date_to": null})", "d.png b.png c.png a.png"},
        {R"({"status": "pending"})", "c.png a.png"},
        // The stored text is compared as it is.
        {R"({"status": "discarded"})", ""},
        {R"({"vendor_name": "ACME"})", "b.png a.png"},
        {R"({"vendor_name": "a_c"})", "c.png"},
        {R"({"vendor_name": ""})", "b.png c.png a.png"},
        {R"({"date_to": ""})", "c.png"},
        {R"({"date_from": ""})", "b.png c.png a.png"},
        {R"({"date_from": "2024-03-01", "date_to": "2024-03-14"})", "a.png"},
        {R"(["pending", "acme", null, null])", "a.png"},
    };
    for (const auto& c : cases) {
        json::Value list =
            c.filter ? call_ok("get_receipts", fmt::format(R"({{"filter": {}}})", c.filter)) : call_ok("get_receipts");
        // Joining the names into one string checks which rows came back and their order in a
        // single comparison.
        std::string names;
        for (const auto& r : list) names += (names.empty() ? "" : " ") + r["original_name"].get<std::string>();
        EXPECT_EQ(names, c.names) << (c.filter ? c.filter : "no filter");
    }
    std::string listed = call("get_receipts").text;
    // The first '}' closes the first row, as a row holds no nested object. Comparing raw text
    // fixes the order of the keys too. The row stored as 'Discarded' is reported as "discarded",
    // although the filter on "discarded" above did not find it.
    EXPECT_EQ(listed.substr(0, listed.find('}') + 1),
              R"([{"id":4,"original_name":"d.png","file_size":4,"mime_type":null,"status":"discarded",)"
              R"("vendor_name":null,"amount":null,"receipt_date":null,"bill_id":null,)"
              R"("created_at":"2024-03-04 10:00:00"})");

    // Only the exact text counts as pending; an unknown one reads as pending.
    exec("UPDATE receipts SET status = 'archived' WHERE id = 1");
    EXPECT_EQ(receipt(1)["status"], "pending");
    // Rows a and c were stored as 'pending'. Row a has just been changed, so c alone is counted,
    // even though a still reads as pending.
    EXPECT_EQ(call_ok("get_pending_receipts_count"), 1);

    // A row whose created_at is NULL cannot be read into the list. It makes the whole command
    // fail; the row is not skipped and the other three are not returned.
    exec("UPDATE receipts SET created_at = NULL WHERE id = 2");
    Reply broken = call("get_receipts");
    EXPECT_FALSE(broken.ok);
    EXPECT_THAT(broken.text, StartsWith("Database error: "));
}

TEST_F(ReceiptTest, UpdateWritesTheReviewFieldsOnly) {
    std::int64_t id = new_receipt("r.png", {1, 2, 3}, "image/png");
    json::Value before = receipt(id);
    // The edit starts from a full record and also changes the file's own fields, to show that the
    // update ignores them and does not refuse them.
    json::Value edited = before;
    edited["file_name"] = "other";
    edited["file_path"] = "/elsewhere";
    edited["mime_type"] = "text/plain";
    edited["file_size"] = 99;
    edited["vendor_name"] = "Acme";
    edited["amount"] = 12.5;
    edited["receipt_date"] = "2024-03-05";
    edited["category"] = "Office Supplies";
    edited["notes"] = "lunch";
    edited["status"] = "reviewed";
    ASSERT_TRUE(update(edited).ok);
    json::Value after = receipt(id);
    for (const char* kept : {"file_name", "file_path", "mime_type", "file_size", "original_name", "created_at"})
        EXPECT_EQ(after[kept], before[kept]) << kept;
    for (const char* set : {"vendor_name", "amount", "receipt_date", "category", "notes", "status"})
        EXPECT_EQ(after[set], edited[set]) << set;
    // The one receipt is now stored as reviewed, so it has left the count of pending ones.
    EXPECT_EQ(call_ok("get_pending_receipts_count"), 0);

    // null clears; a stored upper-case status reads back.
    edited["notes"] = nullptr;
    ASSERT_TRUE(update(edited).ok);
    EXPECT_TRUE(receipt(id)["notes"].is_null());
    exec("UPDATE receipts SET status = 'Reviewed'");
    EXPECT_EQ(receipt(id)["status"], "reviewed");

    json::Value no_id = edited;
    no_id["id"] = nullptr;
    // A null id passes the reading of the arguments and is refused by the command itself, hence a
    // validation error and not "invalid args".
    EXPECT_EQ(update(no_id).text, "Validation error: Receipt ID required");
    json::Value unknown = edited;
    unknown["id"] = 999;
    // An id without a row is no error: the update changes nothing and reports success. A caller
    // cannot tell from the reply that the receipt is gone.
    EXPECT_TRUE(update(unknown).ok);

    json::Value bad_bill = edited;
    bad_bill["bill_id"] = 4242;
    bad_bill["vendor_name"] = "Changed";
    EXPECT_EQ(update(bad_bill).text, "Not found: Bill 4242 not found");
    // The refusal covers the whole update. The vendor name sent along with the unknown bill must
    // not be saved on its own.
    EXPECT_EQ(receipt(id)["vendor_name"], "Acme");

    // Stricter than reading: a stored 'archived' reads as pending, but the same text sent by a
    // caller is refused while the arguments are parsed.
    json::Value bad_status = edited;
    bad_status["status"] = "archived";
    Reply refused = update(bad_status);
    EXPECT_FALSE(refused.ok);
    EXPECT_THAT(refused.text, StartsWith("invalid args `receipt` for command `update_receipt`: "));
    json::Value missing_file = edited;
    // file_path must be present although the update does not write it. Leaving a key out differs
    // from sending null, which cleared the notes above.
    missing_file.erase("file_path");
    EXPECT_THAT(update(missing_file).text, HasSubstr("missing field `file_path`"));
}

TEST_F(ReceiptTest, StatusCommandsLinkAndUnlinkTheBill) {
    std::int64_t vendor = new_vendor("Acme");
    std::int64_t bill = new_bill(bill_record(vendor, "BILL-0001", "2024-03-05", {{"6200", 12.5}}));
    std::int64_t id = new_receipt("r.pdf", {1}, "application/pdf");

    ASSERT_TRUE(mark(id, bill).ok);
    EXPECT_EQ(state_of(id), fmt::format("processed|{}", bill));
    // Discarding also clears the link to the bill. It is not final: the next mark takes the
    // receipt from discarded back to processed.
    ASSERT_TRUE(with_id("discard_receipt", id).ok);
    EXPECT_EQ(state_of(id), "discarded|NULL");
    ASSERT_TRUE(mark(id, bill).ok);
    EXPECT_EQ(state_of(id), fmt::format("processed|{}", bill));

    // A bill that does not exist leaves the receipt as it was.
    EXPECT_EQ(mark(id, 999).text, "Not found: Bill 999 not found");
    EXPECT_EQ(state_of(id), fmt::format("processed|{}", bill));
    // No row: nothing happens, and no error.
    EXPECT_TRUE(mark(999, bill).ok);
    // Contrast with delete_receipt, which answers "Not found" for a missing row. The mark before
    // this one names a bill that exists, so the missing receipt is the one thing being tested
    // there.
    EXPECT_TRUE(with_id("discard_receipt", 999).ok);
    // Only the upload was audited.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM audit_log WHERE table_name = 'receipts'"), 1);
}

TEST_F(ReceiptTest, DeleteTakesTheFileWithTheRow) {
    std::int64_t id = new_receipt("gone.png", {9, 9});
    // The path has to be read before the delete, as the row that holds it goes away.
    std::string path = receipt(id)["file_path"];
    ASSERT_TRUE(with_id("delete_receipt", id).ok);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(count("receipts"), 0);
    EXPECT_EQ(last_audit(), R"(receipts DELETE {"original_name":"gone.png"} | <none>)");
    // The first receipt in a fresh table has id 1, which is why the text can be written out.
    // Deleting twice is an error the second time.
    EXPECT_EQ(with_id("delete_receipt", id).text, "Not found: Receipt 1 not found");
    EXPECT_EQ(with_id("get_receipt", 999).text, "Not found: Receipt 999 not found");
    EXPECT_EQ(with_id("get_receipt_image", 999).text, "Not found: Receipt 999 not found");

    // A file removed by hand: the image cannot be read, the delete only warns.
    std::int64_t other = new_receipt("other.png", {1});
    std::string other_path = receipt(other)["file_path"];
    std::filesystem::remove(other_path);
    EXPECT_EQ(with_id("get_receipt_image", other).text, "Failed to read receipt file: No such file or directory");
    ::testing::internal::CaptureStderr();
    // Stderr is captured around this one call, so the warning can be compared in full, line end
    // included.
    Reply deleted = with_id("delete_receipt", other);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(deleted.ok) << deleted.text;
    EXPECT_EQ(err, "Warning: Failed to delete receipt file: No such file or directory\n");
    // The row goes even though there was no file to remove, so a lost file cannot leave a receipt
    // that nobody can delete.
    EXPECT_EQ(count("receipts"), 0);
}

TEST_F(ReceiptTest, UploadFailuresWriteNothing) {
    // The receipts folder cannot be made where a file stands.
    std::filesystem::create_directories(data_dir);
    // A plain file now holds the name the folder needs, so creating the folder fails before
    // anything is stored.
    write_bytes(data_dir / "receipts", {1});
    Reply r = upload_receipt("a.png", {1, 2});
    EXPECT_THAT(r.text, StartsWith("Failed to create receipts directory: "));
    EXPECT_EQ(count("receipts"), 0);

    // The blocking file has to go, or the next upload would stop at the folder again and not reach
    // the write. There the name is 36 characters of UUID, a dot and 300 letters: 337, where Linux
    // file systems commonly allow 255.
    std::filesystem::remove(data_dir / "receipts");
    // The stored name keeps the extension: one past the file system's limit cannot be written.
    EXPECT_EQ(upload_receipt("a." + std::string(300, 'p'), {1, 2}).text, "Failed to save receipt: File name too long");
    // 256 is one more than a byte can hold. It is refused while the arguments are read; it is not
    // cut down to 0.
    Reply bad_byte = call("upload_receipt", R"({"originalName": "a.png", "fileData": [1, 256]})");
    EXPECT_THAT(bad_byte.text, StartsWith("invalid args `fileData` for command `upload_receipt`: "));
    EXPECT_EQ(call("upload_receipt", R"({"fileData": []})").text.find("missing required key originalName") !=
                  std::string::npos,
              true);
    EXPECT_EQ(count("receipts"), 0);
    // The failed write left no partial file behind. stored() would also return an empty list if
    // the folder did not exist, since it ignores the error.
    EXPECT_TRUE(stored("receipts").empty());
}

// As for attachments: the audit row shares the change's transaction, so a
// failure that ends it (a full disk) undoes the upload's row (its file
// stays, as after a failed insert) and the delete (the file too stays).
TEST_F(ReceiptTest, AnAuditFailureThatEndsTheTransactionUndoesTheChange) {
    // This upload comes before the trigger, so its audit row is written and there is a finished
    // receipt to delete later.
    std::int64_t kept = new_receipt("kept.png", {1});
    std::string kept_path = receipt(kept)["file_path"];
    // RAISE(ROLLBACK) ends the whole transaction, where ABORT would undo just the one statement.
    // When the command gets its error, the receipt change made before the audit insert is already
    // undone. The trigger is temporary and lives as long as the connection.
    exec("CREATE TEMP TRIGGER end_all BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END");

    Reply up = upload_receipt("lost.png", {1, 2});
    EXPECT_FALSE(up.ok);
    EXPECT_THAT(up.text, HasSubstr("disk full"));
    EXPECT_EQ(count("receipts"), 1);
    // Two files to one row: the file of "lost.png" was written before the transaction failed and
    // is not removed again.
    EXPECT_EQ(stored("receipts").size(), 2u);

    Reply del = with_id("delete_receipt", kept);
    EXPECT_FALSE(del.ok);
    EXPECT_THAT(del.text, HasSubstr("disk full"));
    EXPECT_EQ(count("receipts"), 1);
    // The file may go only after the row's delete is final. Removed earlier, it would be missing
    // here while the rolled-back row still pointed to it.
    EXPECT_EQ(read_bytes(kept_path), std::vector<std::uint8_t>{1});
}

}  // namespace
