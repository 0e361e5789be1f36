// Outside bytes never crash the tax-table readers: random, truncated,
// mutated and deeply nested workbooks, PDFs and texts all come back as a
// proposal (with its errors when nothing could be read).
#include "services/common/pdf_text.hpp"
#include "services/payroll_tax/state_tax_import.hpp"
#include "services/payroll_tax/state_tax_pdf.hpp"
#include "services/payroll_tax/state_tax_workbook.hpp"
#include "unit/db_test_support.hpp"
#include "unit/payroll_tax/tax_files_support.hpp"

#include <zip.h>

#include <random>

using namespace corvanta;
using namespace corvanta::payroll_tax;
using Json = nlohmann::json;

namespace {

// Every reader on the bytes; none may crash, and each answers a proposal.
// The PDF and XLS readers' own code runs here in-process, where a crash
// shows: the program runs them as children (one child a file would make
// these loops minutes long), and the child path has tests of its own.
void read_all_ways(std::span<const std::uint8_t> bytes) {
    // The state goes in as "ny" and must come back as "NY" for every input, so even a refused file
    // keeps the state it was asked for. A failed ASSERT leaves only this helper; the caller's loop
    // goes on with its next input.
    auto w = parse_state_tax_workbook(bytes, "ny", 2026, XlsReading::in_process);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->state_code, "NY");
    (void)pdf::pdf_text_in_process(bytes);
    // The view takes its length from the span, so zero bytes inside the input do not end the text
    // early.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    (void)parse_state_tax_csv(text, "ny", 2026);
    (void)decode_base64_upload(text);
}

// Writes the entries with libzip and reads the archive back as bytes. The path is the same on each
// call, so a second call in one directory replaces the first file; the returned bytes do not
// depend on it.
std::vector<std::uint8_t> zip_of(const std::vector<std::pair<std::string, std::string>>& entries,
                                 const std::string& dir) {
    const std::string path = dir + "/nested.zip";
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, body] : entries) {
        // The last argument, 0, leaves the buffer with the caller: libzip neither copies nor frees
        // it. The entries must stay alive and unchanged until zip_close, which is when they are
        // read.
        zip_source_t* src = zip_source_buffer(z, body.data(), body.size(), 0);
        EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
    }
    // Nothing is written out before zip_close, so reading the file has to come after it.
    EXPECT_EQ(zip_close(z), 0);
    return test::read_file(path);
}

std::string repeat(std::string_view s, int n) {
    std::string out;
    out.reserve(s.size() * n);
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(TaxFileFuzz, RandomBytesAndTexts) {
    // A fixed seed gives the same inputs on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 rng(20260101);
    for (int i = 0; i < 400; ++i) {
        // Both ends are included, so an empty input can occur as well as one of 4096 bytes.
        std::vector<std::uint8_t> bytes(std::uniform_int_distribution<std::size_t>(0, 4096)(rng));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        // Some start like the real thing, so the readers get past their first look.
        static const std::vector<std::vector<std::uint8_t>> magics = {{'P', 'K', 3, 4},
                                                                      {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1},
                                                                      {'%', 'P', 'D', 'F', '-', '1', '.', '4'}};
        const auto& magic = magics[i % 3];
        // Of twelve inputs in a row, nine get a start, three of each kind, and those with i % 4 ==
        // 3 stay wholly random. The size test keeps the copy from writing past a vector shorter
        // than the start.
        if (i % 4 != 3 && bytes.size() >= magic.size()) std::copy(magic.begin(), magic.end(), bytes.begin());
        read_all_ways(bytes);
    }
}

TEST(TaxFileFuzz, TruncatedAndMutatedRealFiles) {
    test::TempDir dir;
    const Json sheet = Json::array(
        {Json::array({Json::array({"Filing Status", "Over", "Rate"}), Json::array({"single", 0, 0.02}),
                      Json::array({"single", 1000, 0.04}), Json::array({"married", 0, {{"date", "2026-02-01"}}})})});
    std::vector<std::vector<std::uint8_t>> files = {
        test::make_workbook("xlsx", sheet, dir.path().string()),
        test::make_workbook("ods", sheet, dir.path().string()),
        test::make_workbook("xls", sheet, dir.path().string()),
        test::make_pdf({"Flat rate 4.5%", "$0 to $10,000 2%", "standard deduction: $3,360"}),
    };
    std::mt19937 rng(7);
    for (const auto& file : files) {
        ASSERT_FALSE(file.empty());
        // The step is a sixtieth of the file, at least 1. A file of 6000 bytes is cut at 0, 100,
        // ... 5900: the empty prefix is tried, the whole file is not.
        for (std::size_t cut = 0; cut < file.size(); cut += std::max<std::size_t>(1, file.size() / 60))
            read_all_ways(std::span(file).first(cut));
        for (int i = 0; i < 150; ++i) {
            // Each round starts from the intact file, so damage does not add up. One to eight
            // bytes are then drawn, and a position may come up twice.
            auto mutated = file;
            for (int k = 0; k < 1 + i % 8; ++k)
                mutated[std::uniform_int_distribution<std::size_t>(0, mutated.size() - 1)(rng)] =
                    static_cast<std::uint8_t>(rng());
            read_all_ways(mutated);
        }
    }
}

TEST(TaxFileFuzz, DeeplyNestedDocuments) {
    test::TempDir dir;
    // A reader that calls itself once for each level would need 200000 stack frames here.
    const int depth = 200000;
    const std::string deep = repeat("<a>", depth) + repeat("</a>", depth);
    const std::string rels =
        R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)";
    const std::string workbook = R"(<workbook><sheets><sheet name="S" r:id="rId1"/></sheets>)" + deep + "</workbook>";
    // The wanted text follows the nesting inside the same cell, so a reader that gives up in the
    // nesting finds no "Flat rate".
    const std::string sheet = R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is>)" + deep +
                              "<t>Flat rate</t></is></c></row></sheetData></worksheet>";
    auto xlsx = zip_of({{"xl/workbook.xml", workbook},
                        {"xl/_rels/workbook.xml.rels", rels},
                        {"xl/worksheets/sheet1.xml", sheet},
                        {"xl/sharedStrings.xml", "<sst><si>" + deep + "</si></sst>"},
                        {"xl/styles.xml", "<styleSheet>" + deep + "</styleSheet>"}},
                       dir.path().string());
    auto x = parse_state_tax_workbook(xlsx, "ny", 2026);
    // Read past the nesting: the one cell is there.
    EXPECT_EQ(x.value().tax_type, StateTaxType::flat_rate);

    const std::string spans = repeat("<text:span>", depth) + "4%" + repeat("</text:span>", depth);
    const std::string groups = repeat("<table:table-row-group>", depth) + repeat("</table:table-row-group>", depth);
    // One short row declares 1000000000 rows of 1000000000 cells, 10^18 in all, so a reader that
    // spreads repeats out before checking their number would run out of memory.
    const std::string content =
        "<office:document-content><office:body><office:spreadsheet><table:table>" + groups +
        R"(<table:table-row><table:table-cell office:value-type="string"><text:p>Flat rate )" + spans +
        R"(</text:p></table:table-cell></table:table-row>)"
        R"(<table:table-row table:number-rows-repeated="1000000000"><table:table-cell table:number-columns-repeated="1000000000" office:value-type="float" office:value="1"/></table:table-row>)"
        "</table:table></office:spreadsheet></office:body></office:document-content>";
    auto ods = zip_of({{"content.xml", content}}, dir.path().string());
    auto o = parse_state_tax_workbook(ods, "ny", 2026);
    // The repeated cells would fill more than any table: not read as a sheet.
    EXPECT_EQ(o.value().errors, std::vector<std::string>{"Could not open file as Excel (xlsx, xls) or ODS format"});

    // The document has neither a cross-reference table nor a trailer, and its one object is an
    // array nested 200000 deep.
    std::string nested_pdf = "%PDF-1.4\n1 0 obj\n" + repeat("[", depth) + repeat("]", depth) + "\nendobj\n%%EOF\n";
    auto p = parse_state_tax_pdf_text(
        std::span(reinterpret_cast<const std::uint8_t*>(nested_pdf.data()), nested_pdf.size()), "ny", 2026);
    EXPECT_EQ(p.value().errors.size(), 1u);

    // The data line has 500000 values and an empty field after the last comma, under a header of
    // two columns. It still counts as one row.
    std::string long_line = "Rate,Deduction\n" + repeat("1,", 500000) + "\n";
    auto c = parse_state_tax_csv(long_line, "ny", 2026);
    EXPECT_EQ(c.rows.size(), 1u);
}

}  // namespace
