// Every reader of outside files at its size limit, one byte under and one
// over: the refusal text, and nothing stored after a refusal. Picked files
// are opened without blocking and must be regular files.
#include "services/common/file_limits.hpp"
#include "services/banking/bank_import.hpp"
#include "services/documents/attachment_service.hpp"
#include "services/documents/receipt_service.hpp"
#include "services/payroll_tax/state_tax_import.hpp"
#include "services/payroll_tax/state_tax_pdf.hpp"
#include "services/payroll_tax/state_tax_workbook.hpp"
#include "unit/documents/receipt_test_support.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>

using namespace corvanta;

namespace {

// Feeds readers of outside files an input exactly at the size limit and one a byte longer, and
// checks the refusal text and what was stored. The size check is first tried alone, then through a
// table of readers that share one signature. Picked receipts go through a real directory holding a
// pipe, a missing name and an oversized file. After refusals, tables and stored files are both
// inspected, so a reader must check before it stores.
class FileLimitsTest : public test::FilesTest {
protected:
    // Nothing of a refused file is kept: no row, no file.
    void expect_store_unchanged() {
        EXPECT_EQ(count("receipts"), 0);
        EXPECT_EQ(count("attachments"), 0);
        EXPECT_EQ(count("bank_transactions"), 0);
        // Files are looked at apart from the rows, since an upload could leave one behind without
        // the other.
        EXPECT_THAT(stored("receipts"), ::testing::IsEmpty());
        EXPECT_THAT(stored("attachments"), ::testing::IsEmpty());
    }
};

TEST(FileSizeText, OneDecimalRoundedUp) {
    struct Case {
        std::uint64_t size;
        const char* text;  // nullptr: within the limit
    };
    // Sizes count a million bytes to the MB. Rounding to the nearest tenth would show 15,000,001
    // bytes as 15.0 MB, the limit itself; rounding up gives 15.1. In the same way 209.7152 becomes
    // 209.8.
    const std::vector<Case> cases{
        {15'000'000, nullptr},
        {15'000'001, "Receipt is too large: 15.1 MB (the limit is 15 MB)"},
        {15'100'000, "Receipt is too large: 15.1 MB (the limit is 15 MB)"},
        {15'100'001, "Receipt is too large: 15.2 MB (the limit is 15 MB)"},
        {209'715'200, "Receipt is too large: 209.8 MB (the limit is 15 MB)"},
    };
    for (const auto& c : cases) {
        auto s = file_limits::check_file_size("Receipt", c.size, file_limits::kReceiptLimit);
        if (!c.text) {
            EXPECT_TRUE(s) << c.size;
            continue;
        }
        ASSERT_FALSE(s) << c.size;
        EXPECT_EQ(s.error().display(), c.text);
    }
}

TEST_F(FileLimitsTest, EachReaderJustUnderAndJustOverItsLimit) {
    using Reader = std::function<Status(std::size_t)>;
    // Filler is enough here: the accepted and the refused input of a reader differ in length
    // alone.
    auto bytes = [](std::size_t n) { return std::vector<std::uint8_t>(n, 'a'); };
    struct Case {
        const char* what;
        std::uint64_t limit;
        // The readers return different results. Wrapping them to give a bare Status lets one table
        // hold them all: TRY passes an error on and the value is dropped.
        Reader read;
    };
    const std::vector<Case> cases{
        {"Receipt", file_limits::kReceiptLimit,
         [&](std::size_t n) -> Status {
             TRY(documents::upload_receipt(*db, data_dir, "r.png", bytes(n), std::nullopt));
             return {};
         }},
        {"Attachment", file_limits::kAttachmentLimit,
         [&](std::size_t n) -> Status {
             TRY(documents::upload_attachment(*db, data_dir, "bill", 1, "a.txt", bytes(n), std::nullopt));
             return {};
         }},
        {"Tax file", file_limits::kTaxFileLimit,
         [&](std::size_t n) -> Status {
             TRY(payroll_tax::parse_state_tax_workbook(bytes(n), "NY", 2026));
             return {};
         }},
        {"Tax file", file_limits::kTaxFileLimit,
         [&](std::size_t n) -> Status {
             TRY(payroll_tax::parse_state_tax_pdf_text(bytes(n), "NY", 2026));
             return {};
         }},
        {"Tax file", file_limits::kTaxFileLimit,
         [&](std::size_t n) -> Status {
             TRY(payroll_tax::parse_state_tax_file(std::string(n, ' '), "table.csv", "NY", 2026));
             return {};
         }},
        {"Bank statement", file_limits::kBankStatementLimit,
         [&](std::size_t n) -> Status {
             TRY(banking::parse_bank_file(std::string(n, ' '), "statement.csv"));
             return {};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly the limit, which must still be accepted.
        auto under = c.read(c.limit);
        EXPECT_TRUE(under) << under.error().display();
        auto over = c.read(c.limit + 1);
        ASSERT_FALSE(over);
        // One byte over rounds up to the next tenth, so the text is the limit followed by .1. This
        // holds because the limits are whole megabytes, which the integer division relies on.
        EXPECT_EQ(over.error().display(), fmt::format("{} is too large: {}.1 MB (the limit is {} MB)", c.what,
                                                      c.limit / 1'000'000, c.limit / 1'000'000));
    }
    // The two uploads within their limit were stored; nothing past it.
    EXPECT_EQ(count("receipts"), 1);
    EXPECT_EQ(count("attachments"), 1);
    // Both tests of the upload readers used the same names, so one file per store shows that the
    // longer input wrote nothing.
    EXPECT_EQ(stored("receipts").size(), 1u);
    EXPECT_EQ(stored("attachments").size(), 1u);
}

TEST_F(FileLimitsTest, APickedReceiptMustBeARegularFileWithinTheLimit) {
    const auto picked = dir.path() / "picked";
    std::filesystem::create_directories(picked);
    // Named like an image, so that the kind of file and not its extension has to cause the
    // refusal.
    const auto fifo = picked / "receipt.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto large = picked / "large.pdf";
    // The comma expression first creates the empty file and then yields its path, because
    // resize_file needs a file that exists. The length is then set without writing any content.
    std::filesystem::resize_file((std::ofstream(large), large), file_limits::kReceiptLimit + 1);

    struct Case {
        std::filesystem::path path;
        std::string text;
    };
    const std::vector<Case> cases{
        {fifo, "Failed to read file: not a regular file"},  // a writer never comes: it must not wait for one
        {picked, "Failed to read file: not a regular file"},
        {picked / "missing.png", "Failed to read file: No such file or directory"},
        {large, "Receipt is too large: 15.1 MB (the limit is 15 MB)"},
    };
    for (const auto& c : cases) {
        auto started = std::chrono::steady_clock::now();
        auto r = documents::upload_receipt_from_path(*db, data_dir, c.path.string());
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error().display(), c.text);
        // A plain open of a pipe for reading blocks until a writer opens it; the generous bound
        // also catches a reader that waits for a while and then gives up.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.path;
    }
    // Checked once after all the refusals, and before the accepted upload below adds a row and a
    // file.
    expect_store_unchanged();

    // The same file one byte shorter is accepted, so its size was the sole reason for the refusal.
    std::filesystem::resize_file(large, file_limits::kReceiptLimit);
    auto kept = documents::upload_receipt_from_path(*db, data_dir, large.string());
    ASSERT_TRUE(kept) << kept.error().display();
    EXPECT_EQ(receipt(*kept)["file_size"], file_limits::kReceiptLimit);
}

}  // namespace
