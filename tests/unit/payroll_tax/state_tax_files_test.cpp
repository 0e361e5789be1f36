// Tax tables in workbooks and PDFs, on files made for each test.
#include "services/common/child_process.hpp"
#include "services/payroll_tax/state_tax_import.hpp"
#include "services/payroll_tax/state_tax_pdf.hpp"
#include "services/payroll_tax/state_tax_workbook.hpp"
#include "unit/payroll_tax/tax_files_support.hpp"
#include "unit/payroll_tax/tax_test_support.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <bit>
#include <limits>

using namespace corvanta;
using namespace corvanta::payroll_tax;
using Json = nlohmann::json;
using ::testing::ElementsAre;

namespace {

// The parameter is the kind of file to make, so each test here holds for every kind with the same
// expected values.
class TaxWorkbookTest : public test::TaxTablesTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The outer array holds sheets, a sheet holds rows and a row holds cells. The file is made in
    // the parameter's format and read from its bytes alone; no file name is passed to the reader.
    ParsedTaxTableFile parse(const Json& sheets) {
        auto bytes = test::make_workbook(GetParam(), sheets, dir.path().string());
        return parse_state_tax_workbook(bytes, "ny", 2026).value();
    }
};

// One header and ten rows, five for each status. With k = i % 5 a row runs from k * 10000 to (k +
// 1) * 10000 with base tax 300 * k and rate 0.02 + 0.01 * k, so i = 6 gives Married, 10000 to
// 20000, 300, 0.03.
Json bracket_sheet() {
    Json rows = Json::array({Json::array({"Filing Status", "Over", "But Not Over", "Base Tax", "Rate"})});
    for (int i = 0; i < 10; ++i)
        rows.push_back(Json::array({i < 5 ? "Single" : "Married", (i % 5) * 10000.0, (i % 5 + 1) * 10000.0,
                                    (i % 5) * 300.0, 0.02 + 0.01 * (i % 5)}));
    return rows;
}

TEST_P(TaxWorkbookTest, BracketsAreReadThroughTheHeaderWords) {
    ParsedTaxTableFile p = parse(Json::array({bracket_sheet()}));
    // The message is built only when the check fails, and then there is a first error to show.
    EXPECT_TRUE(p.errors.empty()) << p.errors.front();
    EXPECT_EQ(p.tax_type, StateTaxType::bracketed);
    EXPECT_EQ(p.state_code, "NY");
    // Eleven rows went in; the header only names the columns and is not stored.
    ASSERT_EQ(p.rows.size(), 10u);
    EXPECT_EQ(p.rows[1].filing_status, "Single");
    EXPECT_EQ(p.rows[1].min_income, 10000);
    EXPECT_EQ(p.rows[1].max_income, 20000);
    EXPECT_EQ(p.rows[1].base_tax, 300);
    // 0.02 + 0.01 need not be the same double as 0.03, so the rate is compared within a few units
    // in the last place.
    EXPECT_DOUBLE_EQ(*p.rows[1].rate, 0.03);
    EXPECT_EQ(p.rows[9].filing_status, "Married");
}

TEST_P(TaxWorkbookTest, SheetLayoutsAsTheyAreRead) {
    struct Case {
        const char* what;
        Json sheets;
        std::string proposal;  // the fields after state and year
    };
    // The whole JSON text is compared, so the order of the keys and the form of the numbers count
    // too: the cell 3360 must come out as 3360.0, and a missing value as null rather than left
    // out.
    const Case cases[] = {
        {"two rows are a flat rate",
         Json::array({Json::array({Json::array({"Rate", "Deduction"}), Json::array({0.045, 3360})})}),
         R"("tax_type":"flat_rate","flat_rate":0.045,"standard_deduction":3360.0,"rows":[],"errors":[],"warnings":[])"},
        {"a percentage cell holds its fraction",
         Json::array({Json::array({Json::array({"Flat rate table", nullptr}), Json::array({"State", "Rate"}),
                                   Json::array({"NY", {{"percent", 0.045}}})})}),
         R"("tax_type":"flat_rate","flat_rate":0.045,"standard_deduction":null,"rows":[],"errors":[],"warnings":[])"},
        {"a date cell is an empty field",
         Json::array(
             {Json::array({Json::array({"Status", "Over", "Rate"}), Json::array({{{"date", "2026-01-15"}}, 0, 0.02}),
                           Json::array({"single", 5000, 0.04}), Json::array({"single", 9000, 0.05})})}),
         R"("tax_type":"bracketed","flat_rate":null,"standard_deduction":null,"rows":[)"
         R"({"filing_status":"","min_income":0.0,"max_income":null,"base_tax":null,"rate":0.02,"plus_rate_on_excess":null},)"
         R"({"filing_status":"single","min_income":5000.0,"max_income":null,"base_tax":null,"rate":0.04,"plus_rate_on_excess":null},)"
         R"({"filing_status":"single","min_income":9000.0,"max_income":null,"base_tax":null,"rate":0.05,"plus_rate_on_excess":null}],)"
         R"("errors":[],"warnings":[])"},
        {"only the first sheet counts", Json::array({Json::array(), bracket_sheet()}),
         R"("tax_type":null,"flat_rate":null,"standard_deduction":null,"rows":[],"errors":["Empty worksheet"],"warnings":[])"},
        {"a template opened and saved as a workbook",
         Json::array({Json::array({Json::array({"# Flat rate tax table template"}),
                                   Json::array({"# Fill in the values below"}), Json::array({"type", "value"}),
                                   Json::array({"flat_rate", 0.04}), Json::array({"standard_deduction", 3360})})}),
         R"("tax_type":"flat_rate","flat_rate":0.04,"standard_deduction":3360.0,"rows":[],"errors":[],"warnings":[])"},
    };
    // State and year are the same for each case and are put in front here; the closing brace
    // completes the object that the case leaves open.
    for (const Case& c : cases)
        EXPECT_EQ(corvanta::json::to_json_text(parse(c.sheets)),
                  R"({"state_code":"NY","tax_year":2026,)" + c.proposal + "}")
            << c.what;
}

// The tests declared with TEST_P run once for each of these names, which are handed to
// make_workbook as they stand.
INSTANTIATE_TEST_SUITE_P(EachKind, TaxWorkbookTest, ::testing::Values("xlsx", "ods", "xls"));

class TaxWorkbookBytesTest : public test::TaxTablesTest {};

TEST_F(TaxWorkbookBytesTest, WorkbooksArriveAsByteArraysOrBase64AndTheirKindComesFromTheBytes) {
    auto xlsx = test::make_workbook("xlsx", Json::array({bracket_sheet()}), dir.path().string());
    Reply r = call_value("parse_state_tax_excel_bytes", {{"bytes", xlsx}, {"stateCode", "ny"}, {"taxYear", 2026}});
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(Json::parse(r.text)["rows"].size(), 10u);

    // An XLSX called ".xls", in base64 lines of 76 characters.
    std::string encoded;
    {
        static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string flat;
        for (std::size_t i = 0; i < xlsx.size(); i += 3) {
            // Three bytes make one 24-bit number, cut into four groups of six bits. Bytes past the
            // end count as 0, and their characters become '='. A lone byte 0x4D gives n =
            // 0x4D0000, the indexes 19 and 16, and so "TQ==".
            std::uint32_t n =
                xlsx[i] << 16 | (i + 1 < xlsx.size() ? xlsx[i + 1] << 8 : 0) | (i + 2 < xlsx.size() ? xlsx[i + 2] : 0);
            flat += alphabet[n >> 18 & 63];
            flat += alphabet[n >> 12 & 63];
            flat += i + 1 < xlsx.size() ? alphabet[n >> 6 & 63] : '=';
            flat += i + 2 < xlsx.size() ? alphabet[n & 63] : '=';
        }
        // Each line ends in CRLF, the last one too, and substr shortens the last line by itself.
        // The decoder has to pass over the line breaks to get the file back.
        for (std::size_t i = 0; i < flat.size(); i += 76) encoded += flat.substr(i, 76) + "\r\n";
    }
    auto p = parse_state_tax_file(encoded, "Rates.XLS", "ny", 2026);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rows.size(), 10u);

    // 256 is one more than a byte holds, so the call fails while its arguments are read and no
    // proposal is made.
    Reply bad =
        call_value("parse_state_tax_excel_bytes", {{"bytes", {1, 256}}, {"stateCode", "ny"}, {"taxYear", 2026}});
    EXPECT_EQ(bad.text, "invalid args `bytes` for command `parse_state_tax_excel_bytes`: invalid value: integer `256`, "
                        "expected u8");
    // These are valid bytes but no workbook. The call succeeds, and the failure is told inside the
    // proposal, where the user sees it with the other errors.
    Reply junk =
        call_value("parse_state_tax_excel_bytes", {{"bytes", {1, 2, 3}}, {"stateCode", "ny"}, {"taxYear", 2026}});
    ASSERT_TRUE(junk.ok);
    EXPECT_EQ(Json::parse(junk.text)["errors"],
              Json::array({"Could not open file as Excel (xlsx, xls) or ODS format"}));
}

// The XLS library converts a directory entry's name by the length the entry
// gives; a name longer than its 64 bytes would be read from past the
// library's buffer. The file is refused before the library sees it, at
// each entry of the directory sector it reads; 64 bytes still open.
TEST_F(TaxWorkbookBytesTest, AnXlsWhoseDirectoryNameRunsPastItsEntryIsRefused) {
    const auto xls = test::make_workbook("xls", Json::array({bracket_sheet()}), dir.path().string());
    ASSERT_GE(xls.size(), 512u);
    // The header holds the sector size as a power of two, low byte first: a stored 9 means sectors
    // of 512 bytes.
    const std::size_t sector_size = std::size_t{1} << (xls[0x1E] | xls[0x1F] << 8);
    // The number of the first directory sector, four bytes with the lowest first. The top byte is
    // widened before its shift because a shift by 24 could overflow an int.
    const std::size_t first = xls[0x30] | xls[0x31] << 8 | xls[0x32] << 16 | std::size_t{xls[0x33]} << 24;
    // Sector 0 starts after the header's own sector, hence the + 1: with sectors of 512 bytes,
    // sector 0 is at byte 512.
    const std::size_t directory = (first + 1) * sector_size;
    // The whole directory sector must lie inside the file, or the writes below would go past the
    // vector's end.
    ASSERT_LE(directory + sector_size, xls.size());
    // An entry takes 128 bytes, so a sector of 512 holds entries 0 to 3. Trying the first and the
    // last shows that the check does not stop at the first entry.
    for (std::size_t entry : {std::size_t{0}, sector_size / 128 - 1}) {
        for (unsigned name_size : {65u, 0xFFFFu}) {
            auto bad = xls;
            // The name's length is at byte 64 of the entry, low byte first. 65 is the smallest
            // length that is too long and is written as 0x41, 0x00; 0xFFFF is the largest the two
            // bytes can hold.
            bad[directory + entry * 128 + 64] = static_cast<std::uint8_t>(name_size);
            bad[directory + entry * 128 + 65] = static_cast<std::uint8_t>(name_size >> 8);
            // The reader itself must refuse the bytes, and the full parse must then turn that into
            // the usual error in a proposal.
            EXPECT_FALSE(read_xls_sheet(bad)) << entry << " " << name_size;
            auto p = parse_state_tax_workbook(bad, "ny", 2026);
            ASSERT_TRUE(p);
            EXPECT_EQ(Json(p->errors), Json::array({"Could not open file as Excel (xlsx, xls) or ODS format"}));
        }
    }
    // The other side of the limit: 64 in the sector's last entry is allowed, and all ten rows are
    // still read. A check that refused 64 would turn away a file that opens today.
    auto last = xls;
    last[directory + (sector_size / 128 - 1) * 128 + 64] = 64;
    last[directory + (sector_size / 128 - 1) * 128 + 65] = 0;
    EXPECT_EQ(parse_state_tax_workbook(last, "ny", 2026)->rows.size(), 10u);
}

// The XLS library reads a cell by the length its record gives. Made three
// bytes longer than its ten, one of this file's shared-text cells sends
// Debian's FreeXL reading far outside its buffer, which ends the process
// that reads it. The program reads XLS files in the reader child: each such
// file is refused or read, and the program goes on.
TEST_F(TaxWorkbookBytesTest, AnXlsThatCrashesTheXlsLibraryOnlyRefusesTheFile) {
    const auto xls = test::make_workbook("xls", Json::array({bracket_sheet()}), dir.path().string());
    static constexpr std::uint8_t kTextCell[] = {0xFD, 0x00, 0x0A, 0x00};  // a LABELSST record of 10 bytes
    int cells = 0, refused = 0;
    // The search looks for the four bytes anywhere in the file, not record by record, and goes on
    // one byte after each hit. The count checked at the end shows that it met just the cells
    // meant.
    for (auto at = std::search(xls.begin(), xls.end(), std::begin(kTextCell), std::end(kTextCell)); at != xls.end();
         at = std::search(at + 1, xls.end(), std::begin(kTextCell), std::end(kTextCell))) {
        auto bad = xls;
        // The third byte of the match is the low byte of the record's length, so 10 becomes 13.
        // Each round changes one cell in a fresh copy, so that every cell is tried alone.
        bad[static_cast<std::size_t>(at - xls.begin()) + 2] = 13;
        Reply r = call_value("parse_state_tax_excel_bytes", {{"bytes", bad}, {"stateCode", "ny"}, {"taxYear", 2026}});
        // An answer must come for every file, read or refused: a crash inside this process would
        // end the test run instead.
        ASSERT_TRUE(r.ok) << r.text;
        ++cells;
        if (Json::parse(r.text)["errors"] == Json::array({"Could not open file as Excel (xlsx, xls) or ODS format"}))
            ++refused;
    }
    EXPECT_EQ(cells, 15);  // the five header words and the ten filing statuses
    // Only a lower bound, because some of the changed files may still be read. At least one
    // refusal shows that the change does disturb the reading.
    EXPECT_GE(refused, 1);
}

// The reader child runs under the readers' limits: one it cannot finish
// within refuses the file, and the same file reads again once it can.
TEST_F(TaxWorkbookBytesTest, AnXlsReaderPastItsTimeLimitOnlyRefusesTheFile) {
    const auto xls = test::make_workbook("xls", Json::array({bracket_sheet()}), dir.path().string());
    // A copy, not a reference: the settings are shared by the whole process, and the next line
    // changes them in place.
    const auto saved = child_process::child_settings();
    child_process::child_settings().time_limit = std::chrono::milliseconds(1);  // less than a start takes
    auto late = parse_state_tax_workbook(xls, "ny", 2026);
    // Put back before the first ASSERT. A failed ASSERT leaves the test at once, and later tests
    // would then run under the limit of one millisecond.
    child_process::child_settings() = saved;
    ASSERT_TRUE(late);
    EXPECT_EQ(Json(late->errors), Json::array({"Could not open file as Excel (xlsx, xls) or ODS format"}));
    // Reading the same bytes again under the old limit shows that the time, not the file, caused
    // the refusal.
    EXPECT_EQ(parse_state_tax_workbook(xls, "ny", 2026)->rows.size(), 10u);
}

// The reader child's answer carries each cell's type and exact value.
TEST(TaxSheetAnswer, EveryCellComesBackExactly) {
    using Limits = std::numeric_limits<double>;
    // Values that a careless text form would lose: both ends of the 64-bit integers, negative
    // zero, the smallest double, infinity and NaN. The texts include one that looks like an
    // encoded cell, a line break, a zero byte (hence the explicit length 6) and a character of
    // several bytes.
    const SheetRange range = {
        {text::CellOther{}, true, false, std::numeric_limits<std::int64_t>::min(),
         std::numeric_limits<std::int64_t>::max()},
        {0.1, -0.0, Limits::denorm_min(), -Limits::infinity(), Limits::quiet_NaN()},
        {std::string(), std::string("s3:abc"), std::string("two\nlines"), std::string("nul\0in", 6),
         std::string("Tasa 4\u202f%")},
    };
    auto back = decode_sheet_range(encode_sheet_range(range));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), range.size());
    for (std::size_t r = 0; r < range.size(); ++r) {
        ASSERT_EQ((*back)[r].size(), range[r].size());
        for (std::size_t c = 0; c < range[r].size(); ++c) {
            const text::Cell &want = range[r][c], &got = (*back)[r][c];
            // The index tells which type the cell holds, so a number that comes back as another
            // type fails even if its value is equal.
            ASSERT_EQ(got.index(), want.index()) << r << "," << c;
            // Doubles are compared by their bits: NaN is not equal to itself, and -0.0 == 0.0
            // would hide a lost sign.
            if (const double* d = std::get_if<double>(&want))
                EXPECT_EQ(std::bit_cast<std::uint64_t>(std::get<double>(got)), std::bit_cast<std::uint64_t>(*d));
            else EXPECT_EQ(got, want) << r << "," << c;
        }
    }
    // A range without rows is a valid answer and comes back as an empty range, not as a failure to
    // decode.
    EXPECT_EQ(decode_sheet_range(encode_sheet_range({})), SheetRange{});
}

// A child that was made to answer something else gives no range.
TEST(TaxSheetAnswer, WhatIsNotOneWholeRangeIsNoRange) {
    // The first line gives the rows and the columns, and the cells must match it exactly: "oo" is
    // one cell too many for 1 by 1, and "o" one too few for 2 by 1. "s5:ab" promises five bytes
    // and has two, and the integer of twenty nines does not fit 64 bits. The last answer has as
    // many cells as it declares, so its size alone refuses it.
    const std::string answers[] = {
        "",
        "1 1\n",
        "1 1\nx",
        "1 1\ni5",
        "1 1\ni;",
        "1 1\ni99999999999999999999;",
        "1 1\nd3ff",
        "1 1\nd3ff00000000000g",
        "1 1\ns5:ab",
        "1 1\ns:",
        "1 1\noo",
        "0 1\n",
        "1 0\n",
        "-1 1\no",
        "1 1 \no",
        "2 1\no",
        "4000001 1\n" + std::string(4'000'001, 'o'),
    };
    // The last answer is more than four million characters long, so a failure prints only the
    // start.
    for (const std::string& answer : answers) EXPECT_FALSE(decode_sheet_range(answer)) << answer.substr(0, 40);
}

// ---- PDF -----------------------------------------------------------------------------

ParsedTaxTableFile pdf(const std::vector<std::string>& lines) {
    // Makes a PDF of the given lines and reads it for Kentucky. An unreadable PDF also comes back
    // as a proposal, so value() holds for the tests that expect errors.
    return parse_state_tax_pdf_text(test::make_pdf(lines), "ky", 2026).value();
}

TEST(TaxPdf, AFlatRateAndADeductionAreFoundInTheText) {
    // The percentage is stored as a fraction, 4.5% as 0.045, and "$3,360" loses its sign and comma
    // to become 3360.
    auto p = pdf({"The flat tax rate is 4.5% of taxable wages", "standard deduction: $3,360"});
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(p.tax_type, StateTaxType::flat_rate);
    EXPECT_EQ(p.flat_rate, 0.045);
    EXPECT_EQ(p.standard_deduction, 3360);
    ASSERT_EQ(p.warnings.size(), 4u);
    // The number of characters depends on how the text comes out of the PDF, so only the words
    // around it are fixed.
    EXPECT_TRUE(p.warnings[0].starts_with("Extracted ")) << p.warnings[0];
    EXPECT_TRUE(p.warnings[0].ends_with(" characters from PDF")) << p.warnings[0];
    EXPECT_EQ(p.warnings[1], "Detected flat rate: 4.50%");
    EXPECT_EQ(p.warnings[2], "Detected standard deduction: $3360");
    EXPECT_EQ(p.warnings[3], "PDF extraction is approximate. Please verify the extracted values before importing.");
}

TEST(TaxPdf, IncomeRangesBecomeSingleBracketsWithTheRatesInOrder) {
    // Ranges and percentages are paired by position: the first range gets 2% and the second 4%.
    auto p = pdf({"Income $0 to $10,000 2%", "Income $10,000 to $40,000 4%"});
    EXPECT_EQ(p.tax_type, StateTaxType::bracketed);
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0].filing_status, "single");
    EXPECT_EQ(p.rows[0].min_income, 0);
    EXPECT_EQ(p.rows[0].max_income, 10000);
    EXPECT_EQ(p.rows[0].rate, 0.02);
    EXPECT_EQ(p.rows[1].min_income, 10000);
    EXPECT_EQ(p.rows[1].rate, 0.04);
    EXPECT_EQ(p.standard_deduction, std::nullopt);
    EXPECT_EQ(p.warnings[1], "Detected 2 potential tax brackets");

    // Two plain numbers with a dash count as a range too, so the years give one row that starts at
    // 2026. No percentage is in the text, so that row has no rate.
    auto heading = pdf({"Withholding tables 2026 - 2027"});
    ASSERT_EQ(heading.rows.size(), 1u);
    EXPECT_EQ(heading.rows[0].min_income, 2026);
    EXPECT_EQ(heading.rows[0].rate, std::nullopt);
}

TEST(TaxPdf, RatesOutsideTheUsualRangeAreDropped) {
    // 25% is above 15 %; "0.5%" reads as the fraction 0.5; "0.05%" as 0.05.
    auto p = pdf({"Flat tax: 25% or 0.5% or 0.05% of wages"});
    // The rate that is kept stands third in the line: a dropped one does not end the search.
    EXPECT_EQ(p.flat_rate, 0.05);
}

TEST(TaxPdf, WhatCannotBeReadIsSaidInTheProposal) {
    // Text was found but no figures in it. That is a warning and not an error, and the type is
    // still flat_rate, with its rate left empty for the user to fill in.
    auto nothing = pdf({"Hello world"});
    EXPECT_TRUE(nothing.errors.empty());
    EXPECT_EQ(nothing.tax_type, StateTaxType::flat_rate);
    EXPECT_EQ(nothing.flat_rate, std::nullopt);
    EXPECT_THAT(nothing.warnings,
                ElementsAre(::testing::StartsWith("Extracted "), "Could not detect tax rate from PDF",
                            "Could not automatically extract tax table data. Please review the PDF manually and use "
                            "CSV import or manual entry."));

    // Without text there is nothing to judge, so this is an error and, unlike above, the type
    // stays empty.
    auto blank = pdf({});
    EXPECT_THAT(blank.errors, ElementsAre("PDF appears to be empty or contains only images (OCR not supported)"));
    EXPECT_EQ(blank.tax_type, std::nullopt);

    auto locked = parse_state_tax_pdf_text(test::make_pdf({"Flat rate 4%"}, "secret"), "KY", 2026).value();
    EXPECT_THAT(locked.errors, ElementsAre("Could not extract text from PDF: the document is encrypted"));

    // The second half of the file lacks the PDF header. Only the start of the message is checked;
    // the reason after it may vary.
    auto whole = test::make_pdf({"Flat rate 4%"});
    auto garbage = parse_state_tax_pdf_text(std::span(whole).subspan(whole.size() / 2), "KY", 2026).value();
    ASSERT_EQ(garbage.errors.size(), 1u);
    EXPECT_TRUE(garbage.errors[0].starts_with("Could not extract text from PDF: ")) << garbage.errors[0];
}

}  // namespace
