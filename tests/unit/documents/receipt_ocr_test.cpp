// Reading receipts: the three extractors against their tables of cases,
// the PDF text layer, and the real tesseract on a page the test renders
// itself; the availability probe and a failing OCR program each in a
// process of their own (the probe runs once per process).
#include "services/common/child_process.hpp"
#include "services/documents/receipt_ocr_service.hpp"
#include "unit/documents/receipt_test_support.hpp"
#include "unit/payroll_tax/tax_files_support.hpp"

#include <gmock/gmock.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cstdlib>
#include <memory>

using namespace corvanta;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

TEST(ReceiptExtractors, VendorName) {
    struct Case {
        const char* text;
        std::optional<std::string> vendor;
    };
    // The first line that looks like a name wins. "AB" is all letters but too short. The share of
    // letters is taken before the marks at the ends are trimmed and leaves out spaces: "|ACME|"
    // has 4 of 6 and passes, "|| ACME ||" has 4 of 8 and is passed over. Spaces inside a name stay
    // as they are, and the UTF-8 letters come out whole.
    const Case cases[] = {
        {"  12/25/2024\nAB\nACME HARDWARE #42\nTotal 5.00", "ACME HARDWARE #42"},
        // Exactly half letters is not enough.
        {"|| ACME ||\nNext Line", "Next Line"},
        {"|ACME|", "ACME"},
        {"Ab|\nBakery", "Bakery"},
        {"\\Caf\xC3\xA9 M\xC3\xBCller\\", "Caf\xC3\xA9 M\xC3\xBCller"},
        {"  Joe's   Diner  \r\n", "Joe's   Diner"},
        {"123\n$4.50\n\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(documents::extract_vendor_name(c.text), c.vendor) << c.text;
}

TEST(ReceiptExtractors, MoneyOnOneLine) {
    struct Case {
        const char* line;
        std::optional<double> amount;
    };
    // A number needs a decimal point, so "150" and "1,000" are no amounts, and "12." passes where
    // "1." does not. Zero and values from a million up are refused, and the search then goes on:
    // "Tax 0.00 then 3.25" gives 3.25. A minus counts when it touches the digits, so "-5.00" is
    // negative and "-$5.00" is not.
    const Case cases[] = {
        {"Total: $1,234.56", 1234.56},
        {"$ 12.50", 12.5},
        {"12.50.3", 12.5},
        {"5.5", 5.5},
        {"1.", std::nullopt},
        {"12.", 12.0},
        {".50", std::nullopt},
        {"0.00", std::nullopt},
        {"150", std::nullopt},
        {"1,000", std::nullopt},
        {"1000000.00", std::nullopt},
        {"999999.99", 999999.99},
        {"-5.00", -5.0},
        {"-$5.00", 5.0},
        {"$", std::nullopt},
        {"Tax 0.00 then 3.25", 3.25},
        {"$$7.10", 7.1},
        {"--2.50", -2.5},
        {"99999999999999999999999.5", std::nullopt},
    };
    // Comparing doubles exactly works here because nothing is computed with them: the text and the
    // literal stand for the same decimal number.
    for (const auto& c : cases) EXPECT_EQ(documents::parse_money_amount(c.line), c.amount) << c.line;
}

TEST(ReceiptExtractors, TotalOfAWholeText) {
    struct Case {
        const char* text;
        std::optional<double> amount;
    };
    // A keyword line without an amount does not end the search: "Amount due" alone still lets
    // "TOTAL: 9.10" win. "Subtotal" must not pass for a total, nor "Totally", which is why that
    // case yields 50.00. Where no total is named the largest amount is taken, 4.25 over 3.50.
    const Case cases[] = {
        // Keyword order goes before line order.
        {"Total 30.00\nItems\nGrand Total 35.00", 35.0},
        {"Coffee 3.50\nBagel 4.25", 4.25},
        {"Amount due\nSubtotal 8.00\nTOTAL: 9.10", 9.1},
        {"Amount due\n12.00", 12.0},
        {"Subtotal 8.00\nTax 0.64", 8.0},
        // The total over the subtotal printed above it.
        {"SUBTOTAL 38.44\nTAX 3.73\nTOTAL 42.17", 42.17},
        {"Subtotal: 38.44\nTotal: 42.17", 42.17},
        {"Totally 2.00\nCash 50.00", 50.0},
        {"A 4.25\nB 4.25\nC 1.00", 4.25},
        {"nothing here", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(documents::extract_total_amount(c.text), c.amount) << c.text;
}

TEST(ReceiptExtractors, Date) {
    struct Case {
        const char* text;
        std::optional<std::string> date;
    };
    // Numeric dates are month first, so 15/03 is refused, and two-digit years fall in the 2000s:
    // 99 becomes 2099. Day and month are checked by range and not against the calendar, so 02/30
    // passes. Years before 2000 are refused. Numeric dates are tried over the whole text before
    // month names, so "Dec 25 2024 ref 1-2-2030" gives the later one. A run such as 1/2/3/4 is
    // passed over and the search goes on.
    const Case cases[] = {
        {"Date: 03/15/2024", "2024-03-15"},
        {"3/5/24", "2024-03-05"},
        {"12-31-99", "2099-12-31"},
        {"02/30/2024", "2024-02-30"},
        {"15/03/2024", std::nullopt},
        {"1/2/1999", std::nullopt},
        {"2024-03-15", std::nullopt},
        {"Mar 5, 2024", "2024-03-05"},
        {"March 5th, 2024", "2024-03-05"},
        {"mar 05 24", "2024-03-05"},
        {"5 March 2024", std::nullopt},
        {"Jan 15 2024 10:30", "2024-01-15"},
        {"Order 12-01-24\nDec 25 2024", "2024-12-01"},
        {"Dec 25 2024 ref 1-2-2030", "2030-01-02"},
        {"12/25/2024 or 11-20-2024", "2024-12-25"},
        {"1/2/3/4 then 4/5/2025", "2025-04-05"},
        {"99999999999/1/2024 3/4/2024", "2024-03-04"},
        {"no date", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(documents::extract_receipt_date(c.text), c.date) << c.text;
}

TEST(ReceiptOcrProgram, DrainsBothOutputsAndPassesNothingElse) {
    // A child that fills stderr well past a pipe's buffer before it writes stdout.
    auto big = child_process::run_program(
        {"sh", "-c", "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o; exit 3"});
    ASSERT_TRUE(big) << big.error();
    // A nonzero exit is still a result, with both outputs kept; the error side is for programs
    // that could not be started.
    EXPECT_EQ(big->exit_code, 3);
    EXPECT_EQ(big->out.size(), 300000u);
    // Linux pipes hold 64 KiB by default. A parent that read stdout to its end first would wait
    // for a child blocked on stderr, and neither would ever go on, so both have to be read
    // together.
    EXPECT_EQ(big->err.size(), 300000u);

    // $$ is the shell's own process id, so the listing shows the shell's descriptors and not those
    // of ls. Just the three standard ones may appear: anything else would be a file of the parent
    // that leaked into the child. With /dev/null as stdin, a program that asks for input sees its
    // end at once.
    auto fds = child_process::run_program({"sh", "-c", "ls /proc/$$/fd; readlink /proc/$$/fd/0"});
    ASSERT_TRUE(fds);
    EXPECT_EQ(fds->out, "0\n1\n2\n/dev/null\n");

    // Settings given for the child replace the inherited ones; the rest is kept.
    setenv("CORVANTA_TEST_SETTING", "inherited", 1);
    auto env = child_process::run_program({"sh", "-c", "echo \"$CORVANTA_TEST_SETTING|$CORVANTA_TEST_OTHER|$HOME\""},
                                          {"CORVANTA_TEST_SETTING=given", "CORVANTA_TEST_OTHER=too"});
    ASSERT_TRUE(env);
    EXPECT_EQ(env->out, fmt::format("given|too|{}\n", std::getenv("HOME")));
    // The environment belongs to the whole test process, so the setting is removed again for the
    // tests that follow.
    unsetenv("CORVANTA_TEST_SETTING");

    auto missing = child_process::run_program({"no-such-program-here"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
}

class ReceiptScanTest : public test::FilesTest {
protected:
    // A one-page receipt as a shop's till would print it.
    static std::vector<std::uint8_t> receipt_pdf() {
        // The items add up to the subtotal, 12.99 + 4.50 = 17.49, and the total is a different
        // number, so a scan that picked the wrong line shows in the amount.
        return test::make_pdf({"CORNER HARDWARE", "123 Main Street", "Date: 03/15/2024", "Hammer 12.99", "Nails 4.50",
                               "Subtotal 17.49", "TOTAL: $18.89"});
    }
    // For scans that must succeed. Tests of refusals use call() and compare the text.
    json::Value scan(std::int64_t id) { return call_ok("scan_receipt", fmt::format(R"({{"id": {}}})", id)); }
};

TEST_F(ReceiptScanTest, PdfIsReadFromItsTextLayer) {
    // The stored name keeps the capital extension, and the scan must still take it for a PDF.
    json::Value r = scan(new_receipt("till.PDF", receipt_pdf(), "application/pdf"));
    EXPECT_THAT(r["raw_text"].get<std::string>(), HasSubstr("CORNER HARDWARE"));
    EXPECT_EQ(r["vendor_name"], "CORNER HARDWARE");
    EXPECT_EQ(r["amount"], 18.89);
    EXPECT_EQ(r["date"], "2024-03-15");
    EXPECT_EQ(r["is_available"], true);

    // No text layer, or no PDF at all: the empty result, and no error.
    for (const auto& bytes : {test::make_pdf({}), bytes_of("not a pdf")}) {
        Reply empty = call("scan_receipt", fmt::format(R"({{"id": {}}})", new_receipt("blank.pdf", bytes)));
        // is_available says whether the reading could be done, not whether text was found. A
        // broken PDF therefore still answers true.
        EXPECT_EQ(empty.text, R"({"raw_text":"","vendor_name":null,"amount":null,"date":null,"is_available":true})");
    }
}

TEST_F(ReceiptScanTest, ImageIsReadByTesseract) {
    // The same page rendered at 300 DPI, as a scanner would give it.
    std::vector<std::uint8_t> pdf = receipt_pdf();
    // The poppler document uses these bytes without copying them. The vector is declared first and
    // so outlives the document.
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(reinterpret_cast<const char*>(pdf.data()), static_cast<int>(pdf.size())));
    ASSERT_TRUE(doc);
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    poppler::image image = renderer.render_page(page.get(), 300, 300);
    ASSERT_TRUE(image.is_valid());
    std::string png = (dir.path() / "till.png").string();
    ASSERT_TRUE(image.save(png, "png"));

    ASSERT_EQ(call_ok("check_ocr_available"), true) << "tesseract is missing: scripts/install-deps.sh installs it";
    json::Value r = scan(new_receipt("till.png", read_bytes(png), "image/png"));
    EXPECT_THAT(r["raw_text"].get<std::string>(), HasSubstr("HARDWARE"));
    EXPECT_EQ(r["vendor_name"], "CORNER HARDWARE");
    EXPECT_EQ(r["amount"], 18.89);
    EXPECT_EQ(r["date"], "2024-03-15");
    EXPECT_EQ(r["is_available"], true);

    // A stored name without extension goes to the OCR program too.
    exec("UPDATE receipts SET file_path = file_path || '.noext', file_name = file_name || '.noext'");
    std::string moved = receipt(1)["file_path"];
    // 6 is the length of ".noext". The row was changed first, so the rename brings the file to the
    // place the row already names.
    std::filesystem::rename(moved.substr(0, moved.size() - 6), moved);
    EXPECT_EQ(scan(1)["date"], "2024-03-15");
}

TEST_F(ReceiptScanTest, MissingReceiptOrFile) {
    EXPECT_EQ(call("scan_receipt", R"({"id": 999})").text, "Not found: Receipt 999 not found");
    std::int64_t id = new_receipt("gone.pdf", receipt_pdf());
    std::string path = receipt(id)["file_path"];
    // The row stays, so the scan gets past the lookup of the receipt and fails at the file. The
    // two errors differ in their text: one names the id, the other the path.
    std::filesystem::remove(path);
    EXPECT_EQ(call("scan_receipt", fmt::format(R"({{"id": {}}})", id)).text,
              "Not found: Receipt file not found: " + path);
}

// Runs in a fresh process of its own: the availability flag is set once.
class ReceiptScanProcessTest : public ReceiptScanTest {
protected:
    void SetUp() override {
        // In this style a death test starts the test program anew for its child and runs this one
        // test from the beginning, where the default style forks the current process. A fork would
        // inherit an availability flag that an earlier test had already set.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ReceiptScanTest::SetUp();
    }
    // A folder that holds only a stand-in `tesseract`, or nothing.
    std::string search_path(const char* script) {
        auto bin = dir.path() / "bin";
        std::filesystem::create_directories(bin);
        if (script) {
            // The unnamed stream is closed at the end of this statement, so the script is complete
            // before it is run. The execute permission set next is what allows it to start at all.
            std::ofstream(bin / "tesseract") << script;
            std::filesystem::permissions(bin / "tesseract", std::filesystem::perms::owner_all);
        }
        return bin.string();
    }
};

TEST_F(ReceiptScanProcessTest, WithoutTesseractImagesAreNotRead) {
    std::string path = search_path(nullptr);
    std::int64_t id = new_receipt("photo.jpg", {1, 2, 3}, "image/jpeg");
    std::int64_t pdf = new_receipt("till.pdf", receipt_pdf());
    // The block runs in the child, so the changed PATH and the exit do not reach this process.
    // PATH has to be set before the first command that probes for tesseract, as the answer is
    // kept. A failed expectation in the child would not be counted here, so the checks are folded
    // into the exit code. The PDF must still be read, since it needs no OCR program.
    EXPECT_EXIT(
        {
            setenv("PATH", path.c_str(), 1);
            bool ok = call("check_ocr_available").text == "false" &&
                      call("scan_receipt", fmt::format(R"({{"id": {}}})", id)).text ==
                          R"({"raw_text":"","vendor_name":null,"amount":null,"date":null,"is_available":false})" &&
                      scan(pdf)["vendor_name"] == "CORNER HARDWARE";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ReceiptScanProcessTest, FailingTesseractIsReportedWithItsStderr) {
    std::string path = search_path("#!/bin/sh\n"
                                   "if [ \"$1\" = --version ]; then echo 'tesseract 5'; exit 0; fi\n"
                                   "echo \"cannot read $2 $3 $4\" >&2; exit 1\n");
    std::int64_t id = new_receipt("photo.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, "image/png");
    std::string expected = fmt::format("Tesseract OCR failed: cannot read stdout --psm 6\n");
    EXPECT_EXIT(
        {
            setenv("PATH", (path + ":/usr/bin:/bin").c_str(), 1);
            Reply r = call("scan_receipt", fmt::format(R"({{"id": {}}})", id));
            std::fprintf(stderr, "%s", r.text.c_str());
            std::exit(!r.ok && r.text == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ReceiptText, NextDigitRunNumber) {
    // Each run of digits is a number of its own, so 12.50 gives 12 and 50, and leading zeros
    // vanish. A run above 4294967295, the largest 32-bit value, is dropped without stopping the
    // search. The last case holds a digit outside ASCII, which does not count.
    EXPECT_THAT(documents::next_digit_run_number("Total 12.50 on 2025-01-05"), ElementsAre(12, 50, 2025, 1, 5));
    EXPECT_THAT(documents::next_digit_run_number("99999999999 7"), ElementsAre(7));
    EXPECT_THAT(documents::next_digit_run_number("4294967295 4294967296 0007"), ElementsAre(4294967295u, 7));
    EXPECT_THAT(documents::next_digit_run_number("no digits \xd9\xa3"), ElementsAre());
}

}  // namespace
