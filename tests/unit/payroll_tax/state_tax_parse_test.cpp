// Tax-table files as text: numbers, base64, CSV layouts and the templates.
#include "core/json_read.hpp"
#include "services/payroll_tax/state_tax_import.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace corvanta;
using namespace corvanta::payroll_tax;

namespace {

// Turning the whole proposal into text lets one comparison cover every field, the nulls and empty
// lists included. Key order and number form count too, so a new or reordered field changes every
// expected string below.
std::string proposal_json(const ParsedTaxTableFile& p) { return json::to_json_text(p); }

// Currency marks and thousands commas are dropped and brackets round a number make it negative, so
// "(500)" is -500. A percent sign is dropped without dividing: "4.5%" stays 4.5 here, while
// parse_rate_value makes it 0.045. A second point, an inner minus or an exponent refuses the whole
// text instead of yielding its leading digits.
TEST(TaxFileNumbers, TableNumbersAreWrittenNumbersWithAPercentSignAllowed) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"$10,000", 10000}, {"(500)", -500},
        {"-3.5", -3.5},     {"4.5%", 4.5},
        {"5.", 5},          {".5", 0.5},
        {"1-2", {}},        {"n/a", {}},
        {"", {}},           {"-", {}},
        {"1.2.3", {}},      {" 42 ", 42},
        {"-.25", -0.25},    {"$1,234.56 USD", 1234.56},
        {"1e3", {}},        {"12abc", {}},
    };
    // Both sides are optionals, so a refused text has to come back empty; a result of 0 would fail
    // the {} cases.
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_lenient_number(text), expected) << text;
}

// Without a percent sign the size decides: above 1 the number is taken as a percentage, so "4.5"
// gives 0.045 and "150" gives 1.5, while "1" and below stand as fractions. That is why "1" is 1
// but "1%" is 0.01. The sign is lost, so "-0.02" gives 0.02.
TEST(TaxFileNumbers, RatesAreFractionsAndAPercentSignAlwaysDivides) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"4.5%", 0.045}, {"4.5", 0.045}, {"0.045", 0.045}, {"100", 1},      {"1", 1},     {"150", 1.5},
        {"7", 0.07},     {"7%", 0.07},   {"0.07", 0.07},   {"-0.02", 0.02}, {"1%", 0.01}, {"0.5%", 0.005},
        {"4 %", 0.04},   {"abc", {}},    {"", {}},         {"%", {}},
    };
    for (const auto& [text, expected] : cases) {
        auto r = parse_rate_value(text);
        // This has to be fatal, because the comparison below dereferences both optionals once the
        // result holds a value.
        ASSERT_EQ(r.has_value(), expected.has_value()) << text;
        if (r) {
            // Dividing by 100 may miss the literal by a last bit, so the comparison allows a few
            // units in the last place.
            EXPECT_DOUBLE_EQ(*r, *expected) << text;
        }
    }
}

// Line breaks between groups and blanks at the ends are accepted, but a blank inside a line is
// refused.
TEST(TaxFileNumbers, Base64UploadsDecodeInLinesAndRefuseStrayCharacters) {
    std::string bytes;
    // The run starts at a zero byte and goes past 127, so a decoder that stops at a terminator or
    // mishandles signed characters fails. 200 bytes are 66 groups of three and two over, which is
    // why the text ends in one "=".
    for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i);
    // The encoding of those bytes, broken into lines of 76 characters.
    const std::string encoded = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\r\n"
                                "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3Bx\r\n"
                                "cnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmq\r\n"
                                "q6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsc=\r\n";
    auto decoded = decode_base64_upload(encoded);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), bytes);

    // Seven characters without padding still give five bytes: four characters make three, and the
    // last three make two.
    auto unpadded = decode_base64_upload("  SGVsbG8  ");
    ASSERT_TRUE(unpadded);
    EXPECT_EQ(std::string(unpadded->begin(), unpadded->end()), "Hello");
    // In turn: an inner blank, padding before the end, the two characters of the URL-safe
    // alphabet, and a UTF-8 letter outside ASCII. The hex escape ends at the G, which is no hex
    // digit.
    for (const char* bad : {"SGVs bG8=", "SG=VsbG8", "SGVsbG8-", "SGVsbG8_", "SGVsb\xC3\xA9G8"}) {
        auto r = decode_base64_upload(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), "Invalid base64 character");
    }
}

TEST(TaxFileCsv, LayoutsAsTheyAreRead) {
    struct Case {
        const char* what;
        std::string csv;
        std::string proposal;  // the proposal's JSON
    };
    // The calls pass "ky", so this shared prefix also checks that the state code is put in upper
    // case.
    const std::string head = R"({"state_code":"KY","tax_year":2026,)";
    // A file without data leaves the tax type null. A flat file without a rate keeps its type and
    // reports an error, whereas a bracket file without usable rows gives only a warning. In flat
    // files the first number is the rate and the next the deduction, even on a later line, and a
    // further one such as 0.09 is ignored.
    const Case cases[] = {
        {"empty file", "",
         head + R"("tax_type":null,"flat_rate":null,"standard_deduction":null,"rows":[],)"
                R"("errors":["Empty file"],"warnings":[]})"},
        {"only comments", "# nothing\n#\n",
         head + R"("tax_type":null,"flat_rate":null,"standard_deduction":null,"rows":[],)"
                R"("errors":["Empty file"],"warnings":[]})"},
        {"flat rate heading", "Flat Rate\n4.25%",
         head +
             R"("tax_type":"flat_rate","flat_rate":0.0425,"standard_deduction":null,"rows":[],"errors":[],"warnings":[]})"},
        {"rate and deduction on one line", "Rate,Standard Deduction\r\n4.5%,3000\r\n",
         head +
             R"("tax_type":"flat_rate","flat_rate":0.045,"standard_deduction":3000.0,"rows":[],"errors":[],"warnings":[]})"},
        {"deduction on the line after the rate", "Rate,Standard Deduction\n4.5%\n3000\n0.09",
         head +
             R"("tax_type":"flat_rate","flat_rate":0.045,"standard_deduction":3000.0,"rows":[],"errors":[],"warnings":[]})"},
        {"two numbers are not brackets", "Rate,Deduction\n0.05,5000",
         head +
             R"("tax_type":"flat_rate","flat_rate":0.05,"standard_deduction":5000.0,"rows":[],"errors":[],"warnings":[]})"},
        {"one percent", "Flat rate\n1%",
         head +
             R"("tax_type":"flat_rate","flat_rate":0.01,"standard_deduction":null,"rows":[],"errors":[],"warnings":[]})"},
        {"no rate", "State,Tax\nKY,none",
         head + R"("tax_type":"flat_rate","flat_rate":null,"standard_deduction":null,"rows":[],)"
                R"("errors":["Could not detect flat rate from CSV"],"warnings":[]})"},
        {"brackets found by their numbers",
         "filing_status,min_income,max_income,base_tax,rate\nsingle,40000,,1400,0.05",
         head +
             R"("tax_type":"bracketed","flat_rate":null,"standard_deduction":null,"rows":[{"filing_status":"single",)"
             R"("min_income":40000.0,"max_income":null,"base_tax":1400.0,"rate":0.05,"plus_rate_on_excess":null}],)"
             R"("errors":[],"warnings":[]})"},
        {"brackets by header words", "Filing Status,Over,But Not Over,Plus,Percent\n\nMarried,\"$1,000\",x,,7\n , , ,",
         head +
             R"("tax_type":"bracketed","flat_rate":null,"standard_deduction":null,"rows":[{"filing_status":"Married",)"
             R"("min_income":1.0,"max_income":0.0,"base_tax":null,"rate":null,"plus_rate_on_excess":null}],)"
             R"("errors":[],"warnings":[]})"},
        {"no bracket rows", "Bracket,Over,Rate\nx,abc,n/a\nsingle",
         head + R"("tax_type":"bracketed","flat_rate":null,"standard_deduction":null,"rows":[],"errors":[],)"
                R"("warnings":["No bracket rows found in CSV"]})"},
    };
    for (const Case& c : cases) EXPECT_EQ(proposal_json(parse_state_tax_csv(c.csv, "ky", 2026)), c.proposal) << c.what;
}

// The last line has a threshold but no rate, and its row is kept with an empty rate, so callers
// must expect rows that are incomplete.
TEST(TaxFileCsv, BracketRatesReadAsFractionsWhateverTheirForm) {
    auto p = parse_state_tax_csv("Over,Rate\n0,7\n1,7%\n2,0.07\n3,1\n4,150\n5,", "ca", 2025);
    // Fatal, since the loop and the checks after it index up to row 5.
    ASSERT_EQ(p.rows.size(), 6u);
    const std::optional<double> rates[] = {0.07, 0.07, 0.07, 1, 1.5, std::nullopt};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(p.rows[i].rate, rates[i]) << i;
    EXPECT_EQ(p.rows[5].min_income, 5);
    EXPECT_EQ(p.state_code, "CA");
    EXPECT_EQ(p.tax_year, 2025);
}

// Ties the template text to the parser: changing the wording, columns or sample values of one
// without the other fails here. The "#" lines and the heading must not be read as data.
TEST(TaxFileCsv, OurOwnTemplatesReadBack) {
    auto flat = parse_state_tax_csv(tax_table_template("flat_rate"), "KY", 2026);
    EXPECT_EQ(flat.tax_type, StateTaxType::flat_rate);
    EXPECT_EQ(flat.flat_rate, 0.04);
    EXPECT_EQ(flat.standard_deduction, 3360);
    EXPECT_TRUE(flat.errors.empty());

    auto brackets = parse_state_tax_csv(tax_table_template("bracketed"), "KY", 2026);
    EXPECT_EQ(brackets.tax_type, StateTaxType::bracketed);
    ASSERT_EQ(brackets.rows.size(), 6u);
    EXPECT_EQ(brackets.rows[2].filing_status, "single");
    // The top bracket of a status has no upper limit, which reads back as empty and not as 0.
    EXPECT_EQ(brackets.rows[2].max_income, std::nullopt);
    EXPECT_EQ(brackets.rows[5].filing_status, "married_filing_jointly");
    EXPECT_EQ(brackets.rows[5].min_income, 80000);
    EXPECT_EQ(brackets.rows[5].base_tax, 2800);
    EXPECT_EQ(brackets.rows[5].rate, 0.05);
    EXPECT_TRUE(brackets.warnings.empty());
}

// Case is ignored, and a text that is no known type, such as "percentage", gets the flat-rate
// template.
TEST(TaxFileTemplates, ChosenByTheTaxTypeText) {
    // 30 is the exact length of the expected heading, so only the start of this template is fixed
    // here; its rows are checked by reading them back.
    EXPECT_EQ(tax_table_template("BRACKETED").substr(0, 30), "# Bracketed tax table template");
    EXPECT_EQ(tax_table_template("percentage"), tax_table_template("flat_rate"));
    EXPECT_EQ(tax_table_template("flat_rate"),
              "# Flat rate tax table template\n# Fill in the values below\ntype,value\nflat_rate,0.04\n"
              "standard_deduction,3360");
    EXPECT_EQ(tax_table_template("no_tax"), "# This state has no income tax\ntype,value\nno_tax,true");
    EXPECT_EQ(tax_table_template("Federal_Percentage"),
              "# Federal percentage tax table\n# State tax is calculated as a percentage of federal tax\n"
              "type,value\nfederal_percentage,0.20");
}

// Only the ending after the last point counts, in either case, so a bare "csv" is refused. CSV
// content is passed as plain text, workbooks and PDFs as base64.
TEST(TaxFileChoice, TheNameChoosesTheReader) {
    auto csv = parse_state_tax_file("Flat Rate\n4%", "RATES.CSV", "ky", 2026);
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->flat_rate, 0.04);
    for (const char* name : {"rates.txt", "a.b", "csv", ""}) {
        auto r = parse_state_tax_file("Flat Rate\n4%", name, "KY", 2026);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().display(), "Unsupported file format. Please use CSV, XLSX, XLS, ODS, or PDF.");
    }
    // Text after the padding breaks the decoding, so the call itself fails before a workbook
    // reader sees any bytes.
    auto bad = parse_state_tax_file("UEsDBA== x", "table.xlsx", "KY", 2026);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(), "Invalid file data: Invalid base64 character");
    // Bytes that are no workbook are a finding of the proposal, not a failure.
    auto junk = parse_state_tax_file("bm90IGEgd29ya2Jvb2s=", "table.ods", "KY", 2026);
    ASSERT_TRUE(junk);
    EXPECT_EQ(junk->errors, std::vector<std::string>{"Could not open file as Excel (xlsx, xls) or ODS format"});
    EXPECT_EQ(junk->tax_type, std::nullopt);
    auto pdf = parse_state_tax_file("bm90IGEgcGRm", "table.PDF", "KY", 2026);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->errors.size(), 1u);
    // Only the fixed prefix is compared, leaving the detail after it free to vary.
    EXPECT_TRUE(pdf->errors[0].starts_with("Could not extract text from PDF: ")) << pdf->errors[0];
}

// Case and outer blanks are ignored, and words are joined by underscores. Abbreviations count only
// as the whole text, so "mfj extra" becomes "mfj_extra". "married, joint" needs both words to
// become the joint status; either word alone stays as it is, and the withholding falls back on
// plain "married" rows for joint filers.
TEST(TaxFileImport, FilingStatusesNormalise) {
    const std::pair<const char*, const char*> cases[] = {
        {"Single", "single"},
        {"Married Filing Jointly", "married_filing_jointly"},
        {"married, joint", "married_filing_jointly"},
        {"Married Filing Separately", "married_filing_separately"},
        {"Head of Household", "head_of_household"},
        {"MFJ", "married_filing_jointly"},
        {" mfs ", "married_filing_separately"},
        {"HoH", "head_of_household"},
        {"mfj extra", "mfj_extra"},
        {"Married", "married"},
        {"Joint", "joint"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_filing_status(text), expected) << text;
}

}  // namespace
