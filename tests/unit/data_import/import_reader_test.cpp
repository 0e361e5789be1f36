// Reading import files: cells, records, fitting, row records, the preview,
// and the kind, program and mappings suggested from the header.
#include "core/csv_reader.hpp"
#include "services/data_import/import_csv.hpp"
#include "services/data_import/import_vocabulary.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace corvanta;
using namespace corvanta::data_import;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// "index:header>field" per suggested mapping.
std::vector<std::string> mapping_texts(const std::vector<ColumnMapping>& ms) {
    std::vector<std::string> out;
    out.reserve(ms.size());
    for (const auto& m : ms) out.push_back(fmt::format("{}:{}>{}", m.source_index, m.source_header, m.target_field));
    return out;
}

ParsedImportFile parsed(std::string_view content) {
    auto r = parse_import_file(content);
    EXPECT_TRUE(r) << r.error().display();
    return r.value_or(ParsedImportFile{});
}

TEST(ImportReader, CellsOfOneLine) {
    struct Case {
        const char* line;
        std::vector<std::string> cells;
    };
    const Case cases[] = {
        {R"(  "Smith, John" , x )", {"Smith, John", "x"}},
        {R"("He said ""hi""")", {R"(He said "hi")"}},
        {R"("abc)", {"abc"}},
        {R"(a"b"c)", {"abc"}},
        {",", {"", ""}},
        {"", {""}},
        {"a,", {"a", ""}},
        {R"("a",b)", {"a", "b"}},
        {R"("a"b)", {"ab"}},
        {R"(" padded ",x)", {"padded", "x"}},
        {"\t tab\u00a0,\u3000wide\u3000", {"tab", "wide"}},
        {"\xef\xbb\xbfName,Caf\xc3\xa9", {"\xef\xbb\xbfName", "Caf\xc3\xa9"}},  // the mark stays
        {R"("open, to the end)", {"open, to the end"}},
        {R"(a,"",b)", {"a", "", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(csv::split_record(c.line), c.cells) << c.line;
}

// A line break inside quotes belongs to the cell; each record is numbered
// by the line it starts on.
TEST(ImportReader, QuotedCellsSpanLines) {
    struct Case {
        const char* text;
        std::vector<std::vector<std::string>> rows;
        std::vector<std::size_t> lines;
    };
    const Case cases[] = {
        {"Acme,\"Back door\nGate code 1234\"\nBeta,x\n", {{"Acme", "Back door\nGate code 1234"}, {"Beta", "x"}}, {1, 3}},
        {"\"a\r\nb\"\r\nc\r\n", {{"a\r\nb"}, {"c"}}, {1, 3}},
        // Quoting turns on mid-cell, and a doubled quote stays inside.
        {"a\"b\nc\"d,e\nf", {{"ab\ncd", "e"}, {"f"}}, {1, 3}},
        {"\"x \"\"y\"\"\n\",z\n", {{"x \"y\"", "z"}}, {1}},
        {"1,\"\n\n\"\n\n2", {{"1", ""}, {""}, {"2"}}, {1, 4, 5}},
        // A quote left open runs to the end of the text.
        {"\"open\nrest,of\nit", {{"open\nrest,of\nit"}}, {1}},
        // Outside quotes a lone carriage return ends a line, as older
        // programs write them; inside quotes it stays in the cell.
        {"a\rb\nc", {{"a"}, {"b"}, {"c"}}, {1, 2, 3}},
        {"\"x\ry\"\rz", {{"x\ry"}, {"z"}}, {1, 3}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> rows;
        std::vector<std::size_t> lines;
        for (const auto& r : csv::cut_records(c.text)) {
            rows.push_back(csv::split_record(r.text));
            lines.push_back(r.line);
        }
        EXPECT_EQ(rows, c.rows) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
    }

    // The preview and the count of data rows follow the records.
    ParsedImportFile p = parsed("Name,Notes\nAcme,\"Back door\nGate code 1234\"\nBeta,x\n");
    EXPECT_EQ(p.total_rows, 2u);
    EXPECT_THAT(p.rows, ElementsAre(ElementsAre("Acme", "Back door\nGate code 1234"), ElementsAre("Beta", "x")));
}

TEST(ImportReader, LinesFittingAndPreview) {
    // CR LF and a lone CR read as LF; no line after a final line break.
    EXPECT_EQ(parsed("A,B\r\n1,2\r\n3,4\r\n").rows, parsed("A,B\n1,2\n3,4\n").rows);
    ParsedImportFile cr = parsed("A,B\r1,2\r3,4\r");
    EXPECT_EQ(cr.total_rows, 2u);
    EXPECT_THAT(cr.headers, ElementsAre("A", "B"));
    EXPECT_THAT(cr.rows, ElementsAre(ElementsAre("1", "2"), ElementsAre("3", "4")));
    EXPECT_THAT(parsed("A\nx\ry\n").rows, ElementsAre(ElementsAre("x"), ElementsAre("y")));
    // A UTF-8 byte-order mark is no part of the first header, so the
    // header is still recognised.
    ParsedImportFile bom = parsed("\xef\xbb\xbf"
                                  "Company,Email\nAcme,a@x.test\n");
    EXPECT_THAT(bom.headers, ElementsAre("Company", "Email"));
    EXPECT_THAT(mapping_texts(bom.suggested_mappings), ElementsAre("0:Company>company_name", "1:Email>email"));

    ParsedImportFile lf = parsed("\n");
    EXPECT_THAT(lf.headers, ElementsAre(""));
    EXPECT_EQ(lf.total_rows, 0u);
    EXPECT_TRUE(parsed("A,B,C").rows.empty());

    ParsedImportFile fit = parsed("A,B,C\n1\n1,2,3,4\n,,\n\n");
    EXPECT_EQ(fit.total_rows, 4u);  // blank lines count
    EXPECT_THAT(fit.rows, ElementsAre(ElementsAre("1", "", ""), ElementsAre("1", "2", "3")));

    auto empty = parse_import_file("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().display(), "Validation error: File is empty");
}

TEST(ImportReader, PreviewReadsTheFirstHundredLinesOnly) {
    std::string many = "Name\n";
    for (int i = 1; i <= 150; ++i) many += fmt::format("n{}\n", i);
    ParsedImportFile p = parsed(many);
    EXPECT_EQ(p.total_rows, 150u);
    ASSERT_EQ(p.rows.size(), 100u);
    EXPECT_EQ(p.rows.back()[0], "n100");

    // Blank lines spend the budget: ten of them leave room for 90 rows.
    std::string blanks = "Name\n" + std::string(10, '\n');
    for (int i = 1; i <= 150; ++i) blanks += fmt::format("n{}\n", i);
    EXPECT_EQ(parsed(blanks).rows.size(), 90u);
}

TEST(ImportReader, RecordsOfRows) {
    const CsvRow row = {"Acme", "", "acme@example.com", "Acme Two"};
    struct Case {
        std::vector<ColumnMapping> mappings;
        RowRecord record;
    };
    const Case cases[] = {
        {{{0, "A", "company_name"}, {2, "C", "email"}}, {{"company_name", "Acme"}, {"email", "acme@example.com"}}},
        // The later mapping's non-empty cell wins; an empty one adds nothing.
        {{{0, "A", "company_name"}, {3, "D", "company_name"}}, {{"company_name", "Acme Two"}}},
        {{{0, "A", "company_name"}, {1, "B", "company_name"}}, {{"company_name", "Acme"}}},
        // Past the width: nothing.
        {{{4, "E", "notes"}, {99, "", "email"}}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(record_of_row(row, c.mappings), c.record);

    const auto rows = csv::cut_records("a,\n,\n\n,b\nc,d");
    const std::vector<ColumnMapping> second = {{1, "B", "x"}};
    CsvRecordReader reader(rows, 2, second);
    std::vector<std::string> seen;
    while (auto rec = reader.next()) seen.push_back(fmt::format("{}@{}", rec->at("x"), reader.line()));
    EXPECT_THAT(seen, ElementsAre("b@4", "d@5"));
}

// A file of nothing but commas or line breaks is refused by its count
// before a cell or record of it is kept; quoted commas and line breaks
// count as the cells and records split_record and the cutter make.
TEST(ImportReader, RecordsAndCellsAreBounded) {
    struct Case {
        std::string text;
        std::string refusal;  // empty: within the bounds
    };
    const Case cases[] = {
        {"a,b,c,d\n1,2,3,4\n\n", ""},
        {"a,b,c,d,e", "Validation error: Row 1 has more than 4 cells"},
        {"a\n\"x\ny\",\"1,2,3,4,5\"\n", ""},
        {"a\nb\n\"c\"\"\",d,e,f,g\n", "Validation error: Row 3 has more than 4 cells"},
        {"a\nb\nc\n", ""},
        {"a\nb\nc\nd", "Validation error: File has more than 3 rows"},
    };
    for (const auto& c : cases) {
        auto r = csv::check_bounds(c.text, 3, 4);
        EXPECT_EQ(r ? std::string() : r.error().display(), c.refusal) << c.text;
    }
    // The readers of import and bank files keep to the built-in bounds.
    const std::string commas(csv::kMaxCells, ',');
    auto many_cells = parse_import_file(commas);
    ASSERT_FALSE(many_cells);
    EXPECT_EQ(many_cells.error().display(), "Validation error: Row 1 has more than 10000 cells");
    const std::string breaks(csv::kMaxRecords, '\n');
    auto many_rows = parse_import_file("a\n" + breaks);
    ASSERT_FALSE(many_rows);
    EXPECT_EQ(many_rows.error().display(), "Validation error: File has more than 1000000 rows");
}

TEST(ImportReader, PresetsWinOnTheHighestScoreEarliestOnATie) {
    struct Case {
        const char* header;
        const char* entity;
        const char* source;
        std::vector<std::string> mappings;
    };
    const Case cases[] = {
        // Four for several presets; the first in table order wins.
        {"First Name,Last Name,Email,Phone",
         "customers",
         "QuickBooks",
         {"0:First Name>first_name", "1:Last Name>last_name", "2:Email>email", "3:Phone>phone"}},
        // In the preset's order, not the file's; case and space ignored.
        {"Email, CUSTOMER ,Phone",
         "customers",
         "QuickBooks",
         {"1:CUSTOMER>company_name", "0:Email>email", "2:Phone>phone"}},
        {"Account,Type,Number,Balance",
         "chart_of_accounts",
         "QuickBooks",
         {"0:Account>name", "1:Type>account_type", "2:Number>account_number", "3:Balance>opening_balance"}},
        {"Item Name,Rate,Description",
         "services",
         "FreshBooks",
         {"0:Item Name>name", "2:Description>description", "1:Rate>default_price"}},
        // The first column of a repeated header.
        {"Vendor Name,Telephone,Zip Code,Vendor Name",
         "vendors",
         "Sage",
         {"0:Vendor Name>company_name", "1:Telephone>phone", "2:Zip Code>postal_code"}},
        {"Item Name,SKU,Rate,Stock on Hand",
         "products",
         "Zoho Books",
         {"0:Item Name>name", "1:SKU>sku", "2:Rate>unit_price", "3:Stock on Hand>quantity_on_hand"}},
        // Columns the preset does not know get their keyword's field, of
        // the preset's kind only: a plain "Company Name" is the company,
        // while "Acct No" is no customer field.
        {"Company Name,Email,Phone,Terms,Acct No",
         "customers",
         "QuickBooks",
         {"1:Email>email", "2:Phone>phone", "3:Terms>payment_terms", "0:Company Name>company_name"}},
    };
    for (const auto& c : cases) {
        ParsedImportFile p = parsed(c.header);
        EXPECT_EQ(p.suggested_entity, c.entity) << c.header;
        EXPECT_EQ(p.suggested_source, c.source) << c.header;
        EXPECT_THAT(mapping_texts(p.suggested_mappings), ElementsAreArray(c.mappings)) << c.header;
    }
}

TEST(ImportReader, KeywordsServeWhenNoPresetScoresTwo) {
    struct Case {
        const char* header;
        std::optional<std::string> entity;
        std::vector<std::string> mappings;
    };
    const Case cases[] = {
        // A score of 1 for two presets is not enough.
        {"Account,Account Type", "chart_of_accounts", {"0:Account>name", "1:Account Type>account_type"}},
        {"Name,SKU,Price,Qty", "products", {"0:Name>name", "1:SKU>sku", "2:Price>unit_price", "3:Qty>quantity_on_hand"}},
        {"Company,Contact Name,Acct No",
         "vendors",
         {"0:Company>company_name", "1:Contact Name>contact_name", "2:Acct No>account_number"}},
        {"Company,E-mail", "customers", {"0:Company>company_name", "1:E-mail>email"}},
        // The first Memo is the description, the second the notes.
        {"Memo,Memo", std::nullopt, {"0:Memo>description", "1:Memo>notes"}},
        // Each field goes to one column only.
        {"Phone,Mobile", std::nullopt, {"0:Phone>phone"}},
        {"Colour,Size", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        ParsedImportFile p = parsed(c.header);
        EXPECT_EQ(p.suggested_entity, c.entity) << c.header;
        EXPECT_EQ(p.suggested_source, std::nullopt) << c.header;
        EXPECT_THAT(mapping_texts(p.suggested_mappings), ElementsAreArray(c.mappings)) << c.header;
    }
}

TEST(ImportVocabulary, KindsFieldsAndPresets) {
    const auto kinds = entity_types();
    std::vector<std::string> shape;
    for (const auto& k : kinds) {
        shape.push_back(fmt::format("{}:{}:{}", k.id, k.label, k.fields.size()));
        auto fields = target_fields(k.id);
        ASSERT_TRUE(fields);
        ASSERT_EQ(fields->size(), k.fields.size());
        for (std::size_t i = 0; i < fields->size(); ++i) EXPECT_EQ((*fields)[i].key, k.fields[i].key);
    }
    EXPECT_THAT(shape, ElementsAre("customers:Customers:12", "vendors:Vendors:12", "products:Products:9",
                                   "services:Services:4", "chart_of_accounts:Chart of Accounts:5",
                                   "invoices:Invoices:11", "bills:Bills:10"));
    EXPECT_FALSE(target_fields("Customers"));
    EXPECT_FALSE(target_fields(" customers"));

    std::vector<std::size_t> counts;
    for (const auto& t : templates()) {
        counts.push_back(t.header_mappings.size());
        for (std::size_t i = 0; i < t.header_mappings.size(); ++i) EXPECT_EQ(t.header_mappings[i].source_index, i);
    }
    EXPECT_THAT(counts, ElementsAre(12, 9, 6, 5, 10, 3, 8, 7, 4, 9, 8, 11, 9, 8));
    EXPECT_EQ(templates()[0].header_mappings[11].source_header, "Notes");
}

}  // namespace
