/*
 * Checks the text helpers that turn cells into strings, read whole numbers, split lists, lower
 * case and match column headers. Number parsing and lowering run through tables of input and
 * expected output, where SCOPED_TRACE names the input that failed. The header lookup builds on the
 * lowering: the caller lowers the headers once with to_lower_full and passes both lists, one to
 * match against and one to take the returned name from.
 */
#include "core/text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvanta;
using namespace corvanta::text;
using ::testing::ElementsAre;

namespace {

TEST(Text, CellToString) {
    const Cell row[] = {std::int64_t{12}, std::int64_t{-7},         0.5,  5.0,   0.044,      1500000.0, 1e16,
                        1.5e-7,           std::string("Bracket 1"), true, false, CellOther{}};
    // Doubles are written out in full at either end of the scale, never with an exponent; a whole
    // one loses its point, and a CellOther becomes empty text.
    EXPECT_THAT(cell_to_string(row), ElementsAre("12", "-7", "0.5", "5", "0.044", "1500000", "10000000000000000",
                                                 "0.00000015", "Bracket 1", "true", "false", ""));
    // Shortest digits that read back the same: 0.1 + 0.2 is not 0.3.
    EXPECT_EQ(cell_to_string(Cell{0.1 + 0.2}), "0.30000000000000004");
    // Without an exponent the largest double takes 309 digits, and the minus sign makes it 310
    // characters.
    EXPECT_EQ(cell_to_string(Cell{-std::numeric_limits<double>::max()}).size(), 310u);
}

TEST(Text, ParseI32) {
    const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
        {" 7", 7},
        {"\t14\xe3\x80\x80", 14},  // Unicode white space around
        {"+1", 1},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483647", std::numeric_limits<std::int32_t>::max()},
        {"007", 7},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"7.5", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"1 4", std::nullopt},
        {"+-1", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // Arabic-Indic three
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_i32(text), expected);
    }
}

TEST(Text, SplitTrimmed) {
    // Empty pieces are kept, also after the last separator: four commas give five pieces, and an
    // empty text gives one empty piece rather than none.
    EXPECT_THAT(split_trimmed("a, b ,,c,", ','), ElementsAre("a", "b", "", "c", ""));
    EXPECT_THAT(split_trimmed("", ','), ElementsAre(""));
    EXPECT_THAT(split_trimmed("\xc2\xa0x\xc2\xa0;y", ';'), ElementsAre("x", "y"));
}

TEST(Text, LowerCaseAndEqIgnoreCase) {
    const std::pair<std::string, std::string> lowered[] = {
        {"SINGLE", "single"},
        {"ÀÉÎÕÜÝÞ×ß", "àéîõüýþ×ß"},  // × and ß stay
        {"ĀĞŁŇŊŒŸŹŽ", "āğłňŋœÿźž"},
        {"İ", "i\xcc\x87"},  // full mapping: i and a combining dot
        {"ΆΈΉΊΌΎΏΑΩ", "άέήίόύώαω"},
        {"ΣΟΦΟΣ ΣΑΣ", "σοφος σας"},  // final sigma at word ends
        {"Σ", "σ"},                    // alone it is not final
        {"ЁЖЯЀЏ ЄҐӀӁ", "ёжяѐџ єґӏӂ"},
        {"ԱՖ", "աֆ"},
        {"\xe2\x84\xaa", "k"},  // Kelvin sign
        {"ＡＢ", "ａｂ"},
        {"日本", "日本"},
        {"A\xff", "a\xef\xbf\xbd"},
    };
    for (const auto& [text, lower] : lowered) {
        SCOPED_TRACE(text);
        EXPECT_EQ(to_lower_full(text), lower);
    }
    EXPECT_TRUE(eq_ignore_case("single", "Single"));
    EXPECT_TRUE(eq_ignore_case("single", "SINGLE"));
    EXPECT_FALSE(eq_ignore_case("single", " single"));
    EXPECT_FALSE(eq_ignore_case("single", "single "));
    EXPECT_FALSE(eq_ignore_case("Single", "Single"));  // the key is not lowered
    EXPECT_TRUE(eq_ignore_case("married_filing_jointly", "Married_Filing_Jointly"));
}

TEST(Text, FindColumnIndex) {
    const std::vector<std::string> headers = {"Invoice No", "Customer", "CUSTOMER", "Straße"};
    std::vector<std::string> lower;
    lower.reserve(headers.size());
    for (const auto& h : headers) lower.push_back(to_lower_full(h));
    // "Customer" and "CUSTOMER" lower to the same text. The first one, index 1, wins, and the name
    // comes back as the header spells it, not as it was asked for.
    EXPECT_EQ(find_column_index(headers, lower, "customer", "customer_name"),
              (ColumnMatch{1, "Customer", "customer_name"}));
    EXPECT_EQ(find_column_index(headers, lower, "INVOICE NO", "invoice_number"),
              (ColumnMatch{0, "Invoice No", "invoice_number"}));
    EXPECT_EQ(find_column_index(headers, lower, "STRASSE", "street"), std::nullopt);  // no case folding
    EXPECT_EQ(find_column_index(headers, lower, "Customer ", "customer_name"), std::nullopt);
}

}  // namespace
