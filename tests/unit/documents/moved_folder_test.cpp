// A data folder moved (or copied to another machine) keeps its receipts and
// attachments: the files are found by their stored names in the folder the
// company file now lies in, and the rows name them there again.
#include "unit/documents/receipt_test_support.hpp"

using namespace corvanta;

namespace {

class MovedFolder : public test::FilesTest {
protected:
    void TearDown() override {
        // The temporary folder is removed by its first name.
        close_books();
        std::error_code ec;
        if (!moved.empty()) std::filesystem::rename(moved, dir.path(), ec);
    }
    void close_books() {
        dispatcher.reset();
        states.reset();
        db.reset();
    }
    // Moves the whole data folder, as `mv orig moved` would, and opens the
    // company file where it now lies.
    void move_folder() {
        close_books();
        moved = dir.path().string() + "-moved";
        std::filesystem::rename(dir.path(), moved);
        auto d = company::open_company_file(moved / "accounting.db");
        ASSERT_TRUE(d) << d.error().message;
        db = *d;
        data_dir = moved;
        dispatcher = std::make_unique<Dispatcher>(commands::build_command_table());
        states = std::make_shared<States>();
        states->manage<db::Database>(db);
        states->manage(std::make_shared<AppDataDir>(AppDataDir{data_dir}));
    }
    std::int64_t attach(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        json::Value args = {
            {"entityType", "bill"}, {"entityId", 1}, {"originalName", name}, {"fileData", byte_array(bytes)}};
        return call_ok("upload_attachment", json::to_text(args)).get<std::int64_t>();
    }
    std::string attachment_column(std::int64_t id, const char* column) {
        return value<std::string>(fmt::format("SELECT {} FROM attachments WHERE id = ?1", column), id);
    }

    std::filesystem::path moved;
};

TEST_F(MovedFolder, ReceiptsAndAttachmentsAreFoundWhereTheFolderNowIs) {
    const std::vector<std::uint8_t> scan = bytes_of("not really a picture");
    const std::int64_t receipt_id = new_receipt("lunch.png", scan);
    const std::vector<std::uint8_t> contract = {1, 2, 3, 4};
    const std::int64_t kept = attach("contract.pdf", contract);
    const std::int64_t dropped = attach("draft.pdf", {9});
    const std::string dropped_name = attachment_column(dropped, "file_name");

    move_folder();
    ASSERT_FALSE(std::filesystem::exists(dir.path()));

    EXPECT_EQ(call_ok("get_receipt_image", fmt::format(R"({{"id": {}}})", receipt_id)), byte_array(scan));
    json::Value download = call_ok("download_attachment", fmt::format(R"({{"attachmentId": {}}})", kept));
    EXPECT_EQ(download["data"], byte_array(contract));
    // The scan reads the file it finds there: these bytes are no picture.
    EXPECT_EQ(with_id("scan_receipt", receipt_id).text, "Unsupported image type: lunch.png");

    // The rows name the files in the moved folder.
    json::Value r = receipt(receipt_id);
    EXPECT_EQ(r["file_path"], (moved / "receipts" / r["file_name"].get<std::string>()).string());
    EXPECT_EQ(attachment_column(kept, "file_path"),
              (moved / "attachments" / attachment_column(kept, "file_name")).string());

    // A delete takes the file with the row.
    call_ok("delete_attachment", fmt::format(R"({{"attachmentId": {}}})", dropped));
    EXPECT_FALSE(std::filesystem::exists(moved / "attachments" / dropped_name));
    EXPECT_TRUE(std::filesystem::exists(moved / "attachments" / attachment_column(kept, "file_name")));
}

}  // namespace
