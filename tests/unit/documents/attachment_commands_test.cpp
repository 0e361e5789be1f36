// Attachments through their commands: stored names and types, the list of
// one document, downloads of the exact bytes, descriptions, deletes, and
// the bare failure texts.
#include "unit/documents/receipt_test_support.hpp"

#include <gmock/gmock.h>

#include <functional>

using namespace corvanta;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Drives the attachment commands with JSON arguments, as a caller would, and checks three places
// for the effect: the attachments table, the files in the data folder and the audit rows. A
// successful upload replies with the new row's id as text, which the helpers turn into a number
// for the later commands. The row and its file are separate things that can fail separately, so
// many tests break one and check what happened to the other.
class AttachmentTest : public test::FilesTest {
protected:
    // The description has three forms: a discarded value leaves the key out of the arguments, a
    // null value sends null, and anything else is sent as it is. The default argument is null, not
    // left out.
    Reply upload(const std::string& type, std::int64_t entity, const std::string& name,
                 const std::vector<std::uint8_t>& bytes, const json::Value& description = json::Value()) {
        json::Value args = {
            {"entityType", type}, {"entityId", entity}, {"originalName", name}, {"fileData", byte_array(bytes)}};
        if (!description.is_discarded()) args["description"] = description;
        return call("upload_attachment", json::to_text(args));
    }
    std::int64_t add(const std::string& type, std::int64_t entity, const std::string& name,
                     const std::vector<std::uint8_t>& bytes = {1, 2, 3}) {
        // Sends no description key at all. A failed upload is reported here and gives id 0, so the
        // test goes on and the later checks fail too.
        Reply r = upload(type, entity, name, bytes, json::Value(json::Value::value_t::discarded));
        EXPECT_TRUE(r.ok) << r.text;
        return r.ok ? std::stoll(r.text) : 0;
    }
    // The cast lets numbers and texts be compared alike, so a flag reads "0" and a missing value
    // reads "NULL". The column name is pasted into the SQL, as a name cannot be a bound parameter.
    std::string column(std::int64_t id, const char* col) {
        return value<std::string>(
            fmt::format("SELECT ifnull(CAST({} AS TEXT), 'NULL') FROM attachments WHERE id = ?1", col), id);
    }
    Reply by_id(const char* command, std::int64_t id) {
        return call(command, fmt::format(R"({{"attachmentId": {}}})", id));
    }
};

TEST_F(AttachmentTest, StoredNameAndTypeComeFromTheNamesLastPart) {
    struct Case {
        const char* name;
        const char* suffix;
        const char* mime;
    };
    // The suffix keeps its letter case while the type ignores it: scan.PDF keeps .PDF and is still
    // application/pdf. Only the last dot of the last path part counts, so archive.tar.gz gives .gz
    // and the dot in scans.2024/receipt gives nothing. A name that is only .pdf has no suffix yet
    // still gets a type.
    const Case cases[] = {
        {"scan.PDF", ".PDF", "application/pdf"},
        {"README", "", "NULL"},
        {".pdf", "", "application/pdf"},
        {"archive.tar.gz", ".gz", "NULL"},
        {"book.XLSX", ".XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"notes.txt", ".txt", "text/plain"},
        {"scans.2024/receipt", "", "NULL"},
        {"a/b/c.csv", ".csv", "text/csv"},
    };
    for (const auto& c : cases) {
        std::int64_t id = add("bill", 7, c.name);
        std::string file_name = column(id, "file_name");
        EXPECT_TRUE(uuid_then(file_name, c.suffix)) << c.name << " -> " << file_name;
        EXPECT_EQ(column(id, "mime_type"), c.mime) << c.name;
        EXPECT_EQ(column(id, "file_path"), (data_dir / "attachments" / file_name).string());
        EXPECT_EQ(column(id, "original_name"), c.name);
        EXPECT_EQ(column(id, "is_encrypted"), "0");
    }
    // One file per case shows that no upload overwrote another and that a slash in the original
    // name made no subfolder entry in its place.
    EXPECT_EQ(stored("attachments").size(), std::size(cases));

    std::int64_t id = add("bill", 7, "a.txt");
    EXPECT_EQ(audit_rows().back(),
              fmt::format(R"(attachments|{}|INSERT|NULL|{{"entity_type":"bill","original_name":"a.txt"}})", id));
}

TEST_F(AttachmentTest, ListIsOneDocumentsNewestFirstWithoutUnreadableRows) {
    std::int64_t first = add("bill", 7, "first.pdf");
    std::int64_t second = add("bill", 7, "second.png", std::vector<std::uint8_t>(1536, 7));
    add("purchase_order", 7, "order.pdf");
    add("bill", 8, "other.pdf");
    // Fixed stamps a day apart make the order certain; two uploads in the same second could not be
    // told apart by time.
    exec(fmt::format("UPDATE attachments SET created_at = '2024-01-01 00:00:00' WHERE id = {}", first));
    exec(fmt::format("UPDATE attachments SET created_at = '2024-01-02 00:00:00' WHERE id = {}", second));
    json::Value list = call_ok("get_attachments", R"({"entityType": "bill", "entityId": 7})");
    ASSERT_EQ(list.size(), 2u);
    std::string listed = call("get_attachments", R"({"entityType": "bill", "entityId": 7})").text;
    // The raw text is compared to pin the order of the keys and the explicit null. Cutting after
    // the first closing brace leaves the opening bracket and the first object.
    EXPECT_EQ(listed.substr(0, listed.find('}') + 1),
              fmt::format(R"([{{"id":{},"original_name":"second.png","file_size":1536,)"
                          R"("mime_type":"image/png","description":null,)"
                          R"("created_at":"2024-01-02 00:00:00"}})",
                          second));
    EXPECT_EQ(list[1]["id"], first);
    EXPECT_EQ(call_ok("get_attachments", R"({"entityType": "invoice", "entityId": 7})"), json::Value::array());

    // A row without a creation stamp is dropped from the list, and the other row is still
    // returned.
    exec(fmt::format("UPDATE attachments SET created_at = NULL WHERE id = {}", second));
    list = call_ok("get_attachments", R"({"entityType": "bill", "entityId": 7})");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], first);
}

TEST_F(AttachmentTest, DownloadGivesTheExactBytes) {
    std::vector<std::uint8_t> bytes(300);
    // The length passes 256 and the factor 7 is odd, so every byte value occurs, zero included;
    // index 37 gives 259, which wraps to 3.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    std::int64_t id = add("purchase_order", 3, "scan.pdf", bytes);
    json::Value d = call_ok("download_attachment", fmt::format(R"({{"attachmentId": {}}})", id));
    EXPECT_EQ(d["original_name"], "scan.pdf");
    EXPECT_EQ(d["mime_type"], "application/pdf");
    EXPECT_EQ(d["data"], byte_array(bytes));
    std::int64_t untyped = add("bill", 3, "README", {});
    // An empty file is a valid download with an empty array, and an unknown type is null, not a
    // missing key.
    EXPECT_EQ(by_id("download_attachment", untyped).text, R"({"original_name":"README","mime_type":null,"data":[]})");

    EXPECT_EQ(by_id("download_attachment", 999).text, "Attachment not found");
    // The row stays while its file goes, which gives a different text from the unknown id above.
    std::filesystem::remove(column(id, "file_path"));
    EXPECT_EQ(by_id("download_attachment", id).text, "Failed to read attachment file: No such file or directory");
}

TEST_F(AttachmentTest, DescriptionsAsSent) {
    std::int64_t none = add("bill", 1, "a.pdf");
    std::int64_t null = 0, empty = 0, text = 0;
    null = std::stoll(upload("bill", 1, "b.pdf", {1}, nullptr).text);
    empty = std::stoll(upload("bill", 1, "c.pdf", {1}, "").text);
    text = std::stoll(upload("bill", 1, "d.pdf", {1}, "Signed copy").text);
    EXPECT_EQ(column(none, "description"), "NULL");
    EXPECT_EQ(column(null, "description"), "NULL");
    // Compared inside SQL to show that an empty description is stored as empty text and not turned
    // into NULL.
    EXPECT_EQ(value<std::int64_t>("SELECT description = '' FROM attachments WHERE id = ?1", empty), 1);
    EXPECT_EQ(column(text, "description"), "Signed copy");

    auto rows_before = audit_rows().size();
    ASSERT_TRUE(
        call("update_attachment_description", fmt::format(R"({{"attachmentId": {}, "description": "New"}})", text)).ok);
    EXPECT_EQ(column(text, "description"), "New");
    // An unknown id counts as success here, unlike download and delete. Leaving out the
    // description is refused as a bad argument.
    EXPECT_TRUE(call("update_attachment_description", R"({"attachmentId": 999, "description": "x"})").ok);
    EXPECT_THAT(call("update_attachment_description", R"({"attachmentId": 1})").text,
                StartsWith("invalid args `description`"));
    // Changing a description writes no audit row.
    EXPECT_EQ(audit_rows().size(), rows_before);
}

TEST_F(AttachmentTest, DeleteRemovesRowThenFile) {
    std::int64_t id = add("invoice", 5, "a.pdf");
    // The path must be read before the delete, since it is known only from the row.
    std::string path = column(id, "file_path");
    ASSERT_TRUE(by_id("delete_attachment", id).ok);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(audit_rows().back(), fmt::format("attachments|{}|DELETE||NULL", id));

    auto rows_before = audit_rows().size();
    EXPECT_EQ(by_id("delete_attachment", id).text, "Attachment not found");
    EXPECT_EQ(audit_rows().size(), rows_before);

    std::int64_t gone = add("invoice", 5, "b.pdf");
    std::filesystem::remove(column(gone, "file_path"));
    ::testing::internal::CaptureStderr();
    // A file that is already gone does not fail the delete: the row is removed and the problem
    // appears only as a warning on stderr.
    Reply r = by_id("delete_attachment", gone);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(err, "Warning: Failed to delete attachment file: No such file or directory\n");
    EXPECT_EQ(count("attachments"), 0);
}

TEST_F(AttachmentTest, UnwritableUploadsLeaveNoRow) {
    struct Case {
        // Runs just before its own upload, so the order of the cases matters: the first puts a
        // file where the folder belongs, and the second removes it so that the upload gets as far
        // as writing.
        std::function<void()> arrange;
        std::string name, error;
    };
    const Case cases[] = {
        // The folder cannot be made where a file stands.
        {[&] { write_bytes(data_dir / "attachments", {1}); }, "a.pdf",
         "Failed to create attachments directory: Not a directory"},
        // The stored name keeps the extension: one past the file system's limit cannot be written.
        {[&] { std::filesystem::remove(data_dir / "attachments"); }, "a." + std::string(300, 'p'),
         "Failed to save attachment: File name too long"},
    };
    std::filesystem::create_directories(data_dir);
    for (const auto& c : cases) {
        c.arrange();
        EXPECT_EQ(upload("bill", 1, c.name, {1, 2}).text, c.error);
    }
    EXPECT_EQ(count("attachments"), 0);
    EXPECT_TRUE(stored("attachments").empty());
}

TEST_F(AttachmentTest, FailedInsertKeepsTheWrittenFile) {
    // ABORT undoes the insert alone, and the trigger's message comes back as the bare reply text.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON attachments BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Reply r = upload("bill", 1, "a.pdf", {1, 2}, nullptr);
    EXPECT_EQ(r.text, "refused");
    // The file is written before the row is inserted and is not removed when the insert fails.
    EXPECT_EQ(stored("attachments").size(), 1u);
    EXPECT_EQ(count("attachments"), 0);
}

// The audit row is written in the change's transaction: a failure that
// ends the transaction (a full disk) takes the change with it. The file
// written before the row stays, as after a failed insert; a row whose
// delete is undone keeps its file.
TEST_F(AttachmentTest, AnAuditFailureThatEndsTheTransactionUndoesTheChange) {
    std::int64_t kept = add("bill", 1, "kept.pdf");
    std::string kept_path = column(kept, "file_path");
    // Created after the first upload, which needs its audit row to succeed. RAISE(ROLLBACK) ends
    // the whole transaction, where ABORT would undo only the audit insert. A TEMP trigger is seen
    // only by the connection that made it.
    exec("CREATE TEMP TRIGGER end_all BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END");

    Reply up = upload("bill", 1, "lost.pdf", {1, 2}, nullptr);
    EXPECT_FALSE(up.ok);
    EXPECT_THAT(up.text, HasSubstr("disk full"));
    EXPECT_EQ(count("attachments"), 1);
    // The kept file and the one whose row was undone.
    EXPECT_EQ(stored("attachments").size(), 2u);

    Reply del = by_id("delete_attachment", kept);
    EXPECT_FALSE(del.ok);
    EXPECT_THAT(del.text, HasSubstr("disk full"));
    EXPECT_EQ(count("attachments"), 1);
    // The file may be removed only once the row's delete is certain, because a rollback restores
    // the row but cannot bring back a file.
    EXPECT_TRUE(std::filesystem::exists(kept_path));
    EXPECT_TRUE(by_id("download_attachment", kept).ok);
}

}  // namespace
