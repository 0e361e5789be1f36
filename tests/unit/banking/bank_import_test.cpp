// The bank-file parsers: OFX/QFX (SGML and XML forms), bank CSV in the
// usual header styles, and the choice between them.
#include "services/banking/bank_import.hpp"
#include "core/json_read.hpp"
#include "services/banking/bank_import_csv.hpp"
#include "services/banking/bank_import_ofx.hpp"
#include "unit/banking/bank_fixtures.hpp"
#include "unit/db_test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace corvanta;
using namespace corvanta::banking;

namespace {

using Opt = std::optional<std::string>;

// For input that must parse. A refusal is reported with its text and an empty statement comes
// back, so the calling test carries on to its own checks. The message is built just on failure, so
// error() is not asked of a good result. Tests that expect a refusal call the parser directly.
ParsedBankFile ofx(const std::string& text) {
    auto r = parse_ofx_statement(text);
    EXPECT_TRUE(r) << r.error().display();
    return r.value_or(ParsedBankFile{});
}

// The CSV counterpart of ofx(). It goes straight to the CSV parser, so the choice by file name and
// content plays no part in these cases.
ParsedBankFile csv(std::string_view text) {
    auto r = parse_bank_csv(text);
    EXPECT_TRUE(r) << r.error().display();
    return r.value_or(ParsedBankFile{});
}

// `inner` has to bring its own final line break, as the closing tag is added directly behind it.
// The opening tag takes a line to itself, so the first field stands on the block's second line;
// the line numbers expected in the refusal cases rest on that.
std::string block(const std::string& inner) { return "<STMTTRN>\n" + inner + "</STMTTRN>\n"; }

// ---- OFX ---------------------------------------------------------------------

TEST(OfxParser, TagValuesAndDates) {
    struct Case {
        std::string text, tag;
        Opt value;
    };
    // The tag must match in letter case and be closed, and a value of blanks alone counts as none.
    // The search for the closing tag starts after the opening one, so the stray </NAME> in front
    // of "x" does no harm. Of two pairs the first is taken.
    const std::vector<Case> values{
        {"<NAME>  ACME  </NAME>", "NAME", "ACME"},
        {"<NAME>\xE2\x80\x83"
         "ACME\xC2\xA0</NAME>",
         "NAME", "ACME"},  // Unicode blanks trimmed
        {"<NAME>   </NAME>", "NAME", std::nullopt},
        {"<NAME>ACME", "NAME", std::nullopt},
        {"</NAME>x<NAME>y</NAME>", "NAME", "y"},
        {"<name>acme</name>", "NAME", std::nullopt},
        {"<NAME>a</NAME><NAME>b</NAME>", "NAME", "a"},
    };
    for (const auto& c : values) EXPECT_EQ(ofx_tag_value(c.text, c.tag), c.value) << c.text;

    // The day is read from the front and whatever time and zone follow are dropped. The calendar
    // is checked too: 29 February passes for 2024, a leap year, and fails for 2025, and seven
    // digits are too few.
    const std::vector<std::pair<std::string, Opt>> dates{
        {"20240305", "2024-03-05"},   {"20240305120000.000[-5:EST]", "2024-03-05"},
        {"2024-03-05", "2024-03-05"}, {"20240229", "2024-02-29"},
        {"2024035", std::nullopt},    {"20241399", std::nullopt},
        {"20261345", std::nullopt},   {"20250229", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [in, out] : dates) EXPECT_EQ(ofx_date_to_iso(in), out) << in;
}

TEST(OfxParser, AmountsReadAsNumbersOrNotAtAll) {
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    // With no point in the text, a single comma is the decimal mark unless exactly three digits
    // follow: "-12,50" is -12.5 and "1,0005" is 1.0005, but "1,000" could be either and gives
    // nothing. With a point, commas must group by threes, so "1,000.00" is 1000 while "1,00.00"
    // and "1000,000.00" fail. Words such as "inf", hexadecimal forms and 1e400, which is too large
    // for a double, are refused as well.
    const std::vector<Case> cases{
        {"-12.50", -12.5},
        {"+25.00", 25},
        {"-42", -42},
        {"1e3", 1000},
        {".5", 0.5},
        {"5.", 5},
        {"-12,50", -12.5},
        {"1,000", std::nullopt},
        {"-1,000", std::nullopt},
        {"1,0005", 1.0005},
        {"1,00", 1},
        {"1,000.00", 1000},
        {"-1,234,567.89", -1234567.89},
        {"12,345.6", 12345.6},
        {"1,00.00", std::nullopt},
        {",100.00", std::nullopt},
        {"1,,000.00", std::nullopt},
        {"1000,000.00", std::nullopt},
        {"1,000,000", std::nullopt},
        {"1.000,50", std::nullopt},
        {"1,000.00,5", std::nullopt},
        {"12.50 CR", std::nullopt},
        {"$12.50", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"nan", std::nullopt},
        {"0x1A", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1e400", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"1e", std::nullopt},
        {"- 5", std::nullopt},
        {"++5", std::nullopt},
    };
    for (const auto& c : cases) {
        auto v = read_ofx_amount(c.text);
        // Presence is compared first, so a value that should not be there, or one that is missing,
        // is reported without reading an empty optional.
        EXPECT_EQ(v.has_value(), c.value.has_value()) << c.text;
        if (v && c.value) {
            EXPECT_DOUBLE_EQ(*v, *c.value) << c.text;
        }
    }
}

TEST(OfxParser, UnreadableAmountFailsNamingTheTransaction) {
    // The first block is in order, yet one unreadable amount refuses the whole file: no partial
    // statement is returned.
    auto by_fitid = parse_ofx_statement(block("<DTPOSTED>20240101\n<TRNAMT>1.00\n<FITID>A1\n") +
                                        block("<DTPOSTED>20240102\n<TRNAMT>12 USD\n<FITID>B2\n"));
    ASSERT_FALSE(by_fitid);
    EXPECT_EQ(by_fitid.error().display(), "Validation error: Unreadable amount \"12 USD\" in transaction B2");

    // Without FITID the position counts every block, the skipped ones too.
    auto by_position = parse_ofx_statement(block("<TRNAMT>1.00\n") + block("<DTPOSTED>20240102\n<TRNAMT>1.0.0\n"));
    ASSERT_FALSE(by_position);
    EXPECT_EQ(by_position.error().display(), "Validation error: Unreadable amount \"1.0.0\" in transaction 2");
}

TEST(OfxParser, BlocksAndTheirFields) {
    auto f = ofx(block("<DTPOSTED>20240101\n<TRNAMT>-1.00\n<NAME>  Padded Name \n<MEMO>m1\n") +
                 block("<TRNAMT>-2.00\n<NAME>no date\n") +          // skipped
                 block("<DTPOSTED>20240103\n<NAME>no amount\n") +   // skipped
                 block("<DTPOSTED>20240104\n<TRNAMT>4\n<MEMO>memo only\n") +
                 block("<DTPOSTED>20240105\n<TRNAMT>5\n<TRNTYPE>CHECK\n<CHECKNUM>0077\n<FITID>F5\n") +
                 "<STMTTRN>\n<DTPOSTED>20240106\n<TRNAMT>6\n");  // unclosed last block
    // Six blocks are opened. The second has no date, the third no amount and the sixth no closing
    // tag, which leaves three; the warning counts those three and not the blocks opened.
    ASSERT_EQ(f.transactions.size(), 3u);
    EXPECT_EQ(f.warning, "The file ends inside a statement: 3 transactions read");
    const auto& a = f.transactions[0];
    EXPECT_EQ(a.date, "2024-01-01");
    EXPECT_EQ(a.description, "Padded Name");
    EXPECT_EQ(a.memo, "m1");
    EXPECT_FALSE(a.transaction_id || a.check_number || a.transaction_type);
    const auto& b = f.transactions[1];
    // The description is taken from NAME, then from MEMO, then becomes "Unknown". Borrowing the
    // memo does not empty the memo field.
    EXPECT_EQ(b.description, "memo only");
    EXPECT_EQ(b.memo, "memo only");
    const auto& c = f.transactions[2];
    EXPECT_EQ(c.date, "2024-01-05");
    EXPECT_EQ(c.description, "Unknown");
    EXPECT_FALSE(c.memo);
    EXPECT_EQ(c.transaction_type, "CHECK");
    // Check numbers stay text, so the leading zeros survive.
    EXPECT_EQ(c.check_number, "0077");
    EXPECT_EQ(c.transaction_id, "F5");
    EXPECT_FALSE(f.account_id || f.account_type || f.institution_name || f.start_date || f.end_date);
}

TEST(OfxParser, ValuesRunToTheNextTagOrLineBreak) {
    // Unclosed values that share a line; the response wrappers are no blocks.
    auto f = ofx("<STMTTRNRS><STMTTRN><DTPOSTED>20240101<TRNAMT>3.5<NAME>ACME<MEMO>x</STMTTRN></STMTTRNRS>"
                 "<CCSTMTTRNRS></CCSTMTTRNRS>");
    // <STMTTRNRS> and <STMTTRN> start with the same letters, so a search that left out the closing
    // bracket would count the wrapper as a transaction.
    ASSERT_EQ(f.transactions.size(), 1u);
    EXPECT_EQ(f.transactions[0].description, "ACME");
    EXPECT_EQ(f.transactions[0].memo, "x");
    EXPECT_EQ(f.transactions[0].amount, 3.5);

    // A tag closed once anywhere is left as it is everywhere: the unclosed
    // NAME then reaches the next </NAME>.
    auto mixed = ofx(block("<DTPOSTED>20240101\n<TRNAMT>1\n<NAME>first\n") +
                     block("<DTPOSTED>20240102\n<TRNAMT>2\n<NAME>second</NAME>\n"));
    ASSERT_EQ(mixed.transactions.size(), 2u);
    // The second block's </NAME> is enough to keep the first block's NAME from being closed at its
    // line end. Within its own block that NAME then has no closing tag, so no name is found.
    EXPECT_EQ(mixed.transactions[0].description, "Unknown");
    EXPECT_EQ(mixed.transactions[1].description, "second");
}

// Both forms write "&" in a value as a reference; the books keep the text.
TEST(OfxParser, TextValuesAreDecoded) {
    auto f = ofx("<ORG>Bank &amp; Trust</ORG>" + block("<DTPOSTED>20240101\n<TRNAMT>-5\n<NAME>Smith &amp; Sons\n"
                                                       "<MEMO>&lt;b&gt; &quot;x&quot; &#38; &#x26; &apos;\n"));
    // The ORG here is closed while the block's values are not, so decoding is checked on both ways
    // of writing a value.
    ASSERT_EQ(f.transactions.size(), 1u);
    EXPECT_EQ(f.transactions[0].description, "Smith & Sons");
    EXPECT_EQ(f.transactions[0].memo, "<b> \"x\" & & '");
    EXPECT_EQ(f.institution_name, "Bank & Trust");

    // Decoding is a single pass: "&amp;amp;" becomes "&amp;" and is not decoded again. References
    // that name no character stay as written: zero, the surrogate D800, anything above 10FFFF, or
    // no digits at all. A valid number turns into UTF-8, so E9 gives the two bytes C3 A9.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"A&B", "A&B"},
        {"A &amp B", "A &amp B"},
        {"&unknown;", "&unknown;"},
        {"&#0;&#xD800;&#x110000;&#;&#x;", "&#0;&#xD800;&#x110000;&#;&#x;"},
        {"&amp;amp;", "&amp;"},
        {"&#xE9;t&#233;", "\xC3\xA9t\xC3\xA9"},
        {"&&amp;", "&&"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decode_ofx_text(in), out) << in;
}

TEST(OfxParser, NoOfxGivesNothing) {
    // Tags are matched in upper case, so the last text holds no transaction for this parser.
    // Finding nothing is a successful, empty result and not an error.
    for (std::string text : {"", "Date,Description,Amount\n", "<stmttrn><dtposted>20240101<trnamt>1</stmttrn>"}) {
        auto f = ofx(text);
        EXPECT_TRUE(f.transactions.empty()) << text;
        EXPECT_FALSE(f.account_id || f.institution_name) << text;
    }
}

TEST(OfxParser, TwoAccountsTakeTheFirstStatementFields) {
    // The transactions of both accounts end up in one list under the first account's number.
    // Nothing in the result says that the second one belongs to 222.
    auto f = ofx("<ORG>Bank A\n<ACCTID>111\n<ACCTTYPE>CHECKING\n" + block("<DTPOSTED>20240101\n<TRNAMT>1\n<FITID>a\n") +
                 "<ACCTID>222\n<ACCTTYPE>SAVINGS\n" + block("<DTPOSTED>20240102\n<TRNAMT>2\n<FITID>b\n"));
    EXPECT_EQ(f.account_id, "111");
    EXPECT_EQ(f.account_type, "CHECKING");
    EXPECT_EQ(f.institution_name, "Bank A");
    EXPECT_EQ(f.transactions.size(), 2u);
}

TEST(OfxParser, Fixtures) {
    auto sgml = ofx(test::fixture("bank/checking_sgml.ofx"));
    auto xml = ofx(test::fixture("bank/checking_xml.ofx"));
    // Comparing the written JSON covers all the fields it holds at once, so the checks on `sgml`
    // below stand for the XML form as well.
    EXPECT_EQ(json::to_json_text(sgml), json::to_json_text(xml));  // the two forms read alike
    EXPECT_EQ(sgml.account_id, "000123456789");
    EXPECT_EQ(sgml.account_type, "CHECKING");
    EXPECT_EQ(sgml.institution_name, "First Harbor Bank");
    EXPECT_EQ(sgml.start_date, "2024-03-01");
    EXPECT_EQ(sgml.end_date, "2024-03-15");
    ASSERT_EQ(sgml.transactions.size(), 5u);
    // The exact text pins the order of the fields, the "-250.0" form of a whole amount, and null
    // for a memo that is absent.
    EXPECT_EQ(json::to_json_text(sgml.transactions[1]),
              R"({"transaction_id":"2024030502","date":"2024-03-05","description":"CHECK 1042","amount":-250.0,)"
              R"("transaction_type":"CHECK","check_number":"1042","memo":null})");
    EXPECT_EQ(sgml.transactions[2].amount, 1500);
    EXPECT_EQ(sgml.transactions[3].description, "MONTHLY SERVICE FEE");

    auto qfx = ofx(test::fixture("bank/savings.qfx"));
    EXPECT_EQ(qfx.account_type, "SAVINGS");
    EXPECT_EQ(qfx.start_date, "2024-04-01");
    EXPECT_EQ(qfx.end_date, "2024-04-30");
    ASSERT_EQ(qfx.transactions.size(), 3u);
    EXPECT_EQ(qfx.transactions[2].transaction_id, "S0418-1");  // file order, not date order

    auto card = ofx(test::fixture("bank/creditcard.ofx"));
    EXPECT_EQ(card.account_id, "4111222233334444");
    // OFX describes a card account without an ACCTTYPE, so the type stays unset although the
    // account number is read.
    EXPECT_FALSE(card.account_type);
    EXPECT_EQ(card.institution_name, "Meridian Card Services");
    ASSERT_EQ(card.transactions.size(), 4u);
    EXPECT_EQ(card.transactions[0].amount, -64.12);
    EXPECT_EQ(card.transactions[3].amount, 500);
}

// ---- CSV ---------------------------------------------------------------------

TEST(CsvParser, HeaderMapping) {
    using C = BankCsvColumns;
    // Builds an expected mapping from pairs of a member pointer and a column index. Members not
    // listed keep their defaults, so a column that gets mapped unexpectedly makes the comparison
    // fail too.
    auto cols = [](std::initializer_list<std::pair<std::optional<std::size_t> C::*, std::size_t>> set) {
        C c;
        for (auto [m, v] : set) c.*m = v;
        return c;
    };
    struct Case {
        std::string header;
        C expected;
    };
    // Header names are compared without regard to case, quotes or surrounding blanks, and an
    // unknown one such as Category is passed over. When nothing matches, as with a data row in the
    // header's place, the columns are taken as date, description and amount.
    const std::vector<Case> cases{
        {"Date,Description,Amount", cols({{&C::date, 0}, {&C::description, 1}, {&C::amount, 2}})},
        {"Transaction Date,Post Date,Description,Category,Type,Amount,Memo", cols({{&C::date, 0},
                                                                                   {&C::post_date, 1},
                                                                                   {&C::description, 2},
                                                                                   {&C::transaction_type, 4},
                                                                                   {&C::amount, 5},
                                                                                   {&C::memo, 6}})},
        {"Posting Date,Description,Amount", cols({{&C::post_date, 0}, {&C::description, 1}, {&C::amount, 2}})},
        {"Date,Description,Debit,Credit", cols({{&C::date, 0}, {&C::description, 1}, {&C::debit, 2}, {&C::credit, 3}})},
        {"Date,Narrative,Withdrawals,Deposits",
         cols({{&C::date, 0}, {&C::description, 1}, {&C::debit, 2}, {&C::credit, 3}})},
        // Debit Amount and Credit Amount match nothing: the default mapping.
        {"When,Debit Amount,Credit Amount", cols({{&C::date, 0}, {&C::description, 1}, {&C::amount, 2}})},
        {" \"DATE\" ,\"Payee\",Check Number,Notes,Transaction Type,Transaction Amount", cols({{&C::date, 0},
                                                                                              {&C::payee, 1},
                                                                                              {&C::check_number, 2},
                                                                                              {&C::memo, 3},
                                                                                              {&C::transaction_type, 4},
                                                                                              {&C::amount, 5}})},
        // The last qualifying column wins.
        {"Date,Value Date,Name,Amount", cols({{&C::date, 1}, {&C::payee, 2}, {&C::amount, 3}})},
        {"2024-01-05,Shop,-3", cols({{&C::date, 0}, {&C::description, 1}, {&C::amount, 2}})},
    };
    for (const auto& c : cases) EXPECT_EQ(map_bank_csv_columns(c.header), c.expected) << c.header;
}

TEST(CsvParser, AmountsAndDates) {
    // Empty text is 0, while text that can't be read is no value; callers need the difference,
    // since a zero row is left out and an unreadable one refuses the file. The sign may be given
    // once: "5.00-" is -5 and "12.50 DR" is -12.5, but "-5.00 DR" gives it twice and fails. Unlike
    // in OFX, "1e3" is not an amount here.
    const std::vector<std::pair<std::string, std::optional<double>>> amounts{
        {"$1,234.56", 1234.56},
        {"(45.00)", -45},
        {"-$12.50", -12.5},
        {" \xE2\x82\xAC"
         "3.10 ",
         3.1},
        {"\xC2\xA3"
         "7",
         7},
        {"+2", 2},
        {"", 0},
        {"  ", 0},
        // The side written after the figure, as banks print it.
        {"12.50 CR", 12.5},
        {"12.50 DR", -12.5},
        {"12.50cr", 12.5},
        {"$1,000.00 Dr", -1000},
        {"5.00-", -5},
        {"5.00 -", -5},
        // Text that gives no amount.
        {"1 234", std::nullopt},
        {"N/A", std::nullopt},
        {"-", std::nullopt},
        {"CR", std::nullopt},
        {"-5.00 DR", std::nullopt},
        {"(5.00) CR", std::nullopt},
        {"5.00--", std::nullopt},
        {"abc", std::nullopt},
        {"(x)", std::nullopt},
        {"1e400", std::nullopt},
        {"nan", std::nullopt},
        {"1e3", std::nullopt},
        {"12abc", std::nullopt},
    };
    for (const auto& [in, out] : amounts) EXPECT_EQ(read_bank_amount(in), out) << in;

    // This step rearranges text and does not check the calendar, so "15/01/2024" comes out with
    // month 15 and is left for the file parser to refuse. Text of no known form is returned
    // trimmed. In "123/45/67890" the match starts at the second digit: 23, 45, 6789.
    const std::vector<std::pair<std::string, std::string>> dates{
        {"01/15/2024", "2024-01-15"},       {"1/5/2024", "2024-01-05"},
        {"12-31-2023", "2023-12-31"},       {"15/01/2024", "2024-15-01"},  // day first is read month first
        {"2024-01-15", "2024-01-15"},       {"2024-01-15 13:45:00", "2024-01-15"},
        {"20240115", "2024-01-15"},         {"2024/01/15", "2024/01/15"},
        {" Jan 15, 2024 ", "Jan 15, 2024"}, {"x20240115", "x20240115"},
        {"123/45/67890", "6789-23-45"},  // the first match anywhere decides
    };
    for (const auto& [in, out] : dates) EXPECT_EQ(csv_date_to_iso(in), out) << in;
}

TEST(CsvParser, RowsWithoutMoneyOrShortOfFieldsAreLeftOut) {
    auto f = csv("Date,Description,Amount,Memo\n"
                 "01/02/2024,Kept,-1.00,note\n"
                 "\n"
                 "   \n"
                 "lonely\n"                    // one field
                 "01/03/2024,Zero,0.00\n"      // zero amount
                 "01/04/2024,Minus zero,-0\n"
                 "01/05/2024,Nothing,\n"       // no amount written
                 "01/06/2024,Short\n"          // amount column beyond the row
                 "01/07/2024,,2.00,\n");       // empty description and memo stay empty
    // The rows "Kept" and the one with an empty description remain. The "lonely" row is dropped
    // for having one field before its text is judged as a date; otherwise it would refuse the
    // whole file.
    ASSERT_EQ(f.transactions.size(), 2u);
    EXPECT_EQ(f.transactions[0].description, "Kept");
    EXPECT_EQ(f.transactions[0].memo, "note");
    EXPECT_EQ(f.transactions[1].description, "");
    EXPECT_EQ(f.transactions[1].memo, "");
    // These columns are not in the header, so they hold no value at all, unlike the memo, whose
    // column exists and whose cell is empty.
    EXPECT_FALSE(f.transactions[1].check_number || f.transactions[1].transaction_id);

    EXPECT_TRUE(csv("").transactions.empty());
    EXPECT_TRUE(csv("Date,Description,Amount\r\n").transactions.empty());
    // "Posting Date" fills post_date and leaves date unset, and without a date column the rows
    // give no transactions.
    EXPECT_TRUE(csv("Posting Date,Description,Amount\n01/01/2024,x,1\n").transactions.empty());
    auto no_desc = csv("Date,Amount\n01/01/2024,3\n");
    ASSERT_EQ(no_desc.transactions.size(), 1u);
    // A missing description column gives "Unknown", whereas an empty cell in an existing column
    // stays empty.
    EXPECT_EQ(no_desc.transactions[0].description, "Unknown");
}

// The side a bank writes after the figure, and a money-out column written
// with a minus, give the amount's sign.
TEST(CsvParser, AmountsInTheBanksOwnForms) {
    // Reduces a statement to its amounts in file order, so a single comparison checks the signs,
    // the values and the number of rows.
    auto amounts = [](const ParsedBankFile& f) {
        std::vector<double> got;
        got.reserve(f.transactions.size());
        for (const auto& t : f.transactions) got.push_back(t.amount.units());
        return got;
    };
    EXPECT_EQ(amounts(csv("Date,Description,Amount\n"
                          "01/02/2024,Deposit,12.50 CR\n"
                          "01/03/2024,Fee,12.50 DR\n"
                          "01/04/2024,Card,5.00-\n"
                          "01/05/2024,Check,(5.00)\n")),
              (std::vector<double>{12.5, -12.5, -5, -5}));
    // A figure in the debit column is money out whether or not the bank wrote a sign: "-40.00"
    // stays -40 and is not turned into +40, and "3.00 DR" is -3. The credit column gives +7.25.
    EXPECT_EQ(amounts(csv("Date,Description,Debit,Credit\n"
                          "01/02/2024,Rent,-40.00,\n"
                          "01/03/2024,Fee,3.00 DR,\n"
                          "01/04/2024,Refund,,7.25\n")),
              (std::vector<double>{-40, -3, 7.25}));
}

TEST(CsvParser, QuotesAndCarriageReturns) {
    auto f = csv("Date,Description,Amount\r\n01/16/2024,\"AMAZON, INC\",-23.99\r\n"
                 "01/17/2024,Say \"\"hi\"\",\"1,250.00\"\r\n");
    ASSERT_EQ(f.transactions.size(), 2u);
    EXPECT_EQ(f.transactions[0].description, "AMAZON, INC");
    // In a cell that does not begin with a quote, each doubled quote opens and closes at once, so
    // the marks vanish and no quote character is kept.
    EXPECT_EQ(f.transactions[1].description, "Say hi");
    EXPECT_EQ(f.transactions[1].amount, 1250);

    // A quoted cell may span lines, and one doubled inside quotes is a quote:
    // the row stays one transaction.
    auto multi = csv("Date,Description,Amount\n01/16/2024,\"Invoice 7\nand \"\"8\"\"\",-5\n01/17/2024,x,\"(2.00)\"\n");
    ASSERT_EQ(multi.transactions.size(), 2u);
    EXPECT_EQ(multi.transactions[0].description, "Invoice 7\nand \"8\"");
    // The quoted "(2.00)" loses its quotes before it is read as an amount, and the parentheses
    // then make it -2.
    EXPECT_EQ(multi.transactions[1].amount, -2);
}

TEST(CsvParser, Fixtures) {
    // For the last three fields, no value means that the file has no such column, while "" means
    // that the column is there and the cell is empty. The defaults let most rows leave them out.
    struct Row {
        std::string date, description;
        double amount;
        Opt memo = std::nullopt, check = std::nullopt, type = std::nullopt;
    };
    struct Case {
        std::string file;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases{
        {"bank/signed_amount.csv",
         {{"2024-01-15", "Coffee Shop", -4.5},
          {"2024-01-16", "AMAZON, INC", -23.99},
          {"2024-01-17", "Client deposit", 1250},
          {"2024-01-18", "Refund", -15.25}}},
        {"bank/card_export.csv",
         {{"2024-02-01", "STARBUCKS STORE 0421", -6.45, "", std::nullopt, "Sale"},
          {"2024-02-03", "AUTOMATIC PAYMENT - THANK", 350, "Autopay", std::nullopt, "Payment"},
          {"2024-02-05", "UBER   TRIP", -18.2, "Airport", std::nullopt, "Sale"}}},
        {"bank/debit_credit.csv",
         {{"2024-03-01", "Opening transfer", 1500},
          {"2024-03-04", "Rent March", -1200},
          {"2024-03-06", "Interest", 0.42}}},
        {"bank/withdrawals_deposits.csv",
         {{"2024-03-10", "CHECK", -75, std::nullopt, "1051"},
          {"2024-03-12", "MOBILE DEPOSIT", 920.1, std::nullopt, ""}}},
        {"bank/no_header.csv", {{"2024-04-01", "PAYROLL ACME", 2500}, {"2024-04-02", "ELECTRIC CO", -143.27}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto f = csv(test::fixture(c.file));
        // A bank CSV has rows and nothing about the account, so the statement's own fields must
        // stay unset for every fixture.
        EXPECT_FALSE(f.account_id || f.account_type || f.institution_name || f.start_date || f.end_date);
        // ASSERT and not EXPECT, because the loop below indexes both lists by the expected count.
        ASSERT_EQ(f.transactions.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const auto& t = f.transactions[i];
            const auto& want = c.rows[i];
            EXPECT_EQ(t.date, want.date);
            EXPECT_EQ(t.description, want.description);
            EXPECT_EQ(t.amount, want.amount);
            EXPECT_EQ(t.memo, want.memo);
            EXPECT_EQ(t.check_number, want.check);
            EXPECT_EQ(t.transaction_type, want.type);
            EXPECT_FALSE(t.transaction_id);
        }
    }
}

// ---- choosing the parser ----------------------------------------------------------

TEST(BankFileFormat, NameThenContent) {
    struct Case {
        std::string name, content;
        BankFileFormat format;
    };
    // An .ofx or .qfx name decides in any letter case, whatever the content. After that an <OFX>
    // tag outweighs even a .csv name, while a bare "OFXHEADER" does so for .txt but not for .csv.
    // Everything else is CSV.
    const std::vector<Case> cases{
        {"statement.OFX", "Date,Amount", BankFileFormat::ofx},
        {"statement.QFX", "", BankFileFormat::ofx},
        {"export.csv", "<OFX>\n", BankFileFormat::ofx},
        {"export.csv", "<ofx>\n", BankFileFormat::ofx},
        {"export.csv", "OFXHEADER:100", BankFileFormat::csv},
        {"export.txt", "OFXHEADER:100", BankFileFormat::ofx},
        {"export.txt", "<OFX ", BankFileFormat::ofx},
        {"export.txt", "Date,Description,Amount", BankFileFormat::csv},
        {"noextension", "", BankFileFormat::csv},
    };
    for (const auto& c : cases) EXPECT_EQ(detect_bank_file_format(c.name, c.content), c.format) << c.name;

    auto csv = parse_bank_file("Date,Description,Amount\n01/02/2024,A,1\n", "bank.txt");
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->transactions.size(), 1u);
    // The same rows under a .QFX name go to the OFX parser, which finds no blocks in them and
    // returns an empty statement without an error.
    auto qfx = parse_bank_file("Date,Description,Amount\n01/02/2024,A,1\n", "bank.QFX");
    ASSERT_TRUE(qfx);
    EXPECT_TRUE(qfx->transactions.empty());
}

}  // namespace

namespace {

// ---- days that are no days, amounts that read two ways, files cut short ------------

TEST(BankFileRefusals, ADateThatIsNoDayFailsWithItsLine) {
    struct Case {
        std::string name, content, error;
    };
    const std::string head = "OFXHEADER:100\n<OFX>\n<BANKTRANLIST>\n";
    const std::vector<Case> cases{
        {"a.ofx", head + block("<DTPOSTED>20240101\n<TRNAMT>1\n") + block("<DTPOSTED>20261345\n<TRNAMT>2\n"),
         "Line 9: \"20261345\" is not a real date"},
        {"a.ofx", head + block("<DTPOSTED>20260230120000\n<TRNAMT>1\n"),
         "Line 5: \"20260230120000\" is not a real date"},
        {"a.ofx", head + block("<DTPOSTED>x\n<TRNAMT>1\n"), "Line 5: \"x\" is not a real date"},
        {"a.csv", "Date,Description,Amount\n2026-02-28,A,1\n2026-02-30,B,2\n",
         "Line 3: \"2026-02-30\" is not a real date"},
        {"a.csv", "Date,Description,Amount\n01/02/2024,A,1\n\nx,B,2\n", "Line 4: \"x\" is not a real date"},
        {"a.csv", "Date,Description,Amount\n01/02/2024,\"A\nB\",1\nx,B,2\n", "Line 4: \"x\" is not a real date"},
        {"a.csv", "Date,Description,Amount\n13/01/2024,A,1\n", "Line 2: \"13/01/2024\" is not a real date"},
        // An amount the books cannot hold is refused with its line too.
        {"a.csv", "Date,Description,Amount\n01/02/2024,A,1\n01/03/2024,B,10.005\n",
         "Line 3: amount 10.005 is not in whole cents"},
        {"a.csv", "Date,Description,Amount\n01/02/2024,A,10000000000000\n",
         "Line 2: amount 10000000000000 is out of range"},
        // A comma that groups no thousands is another convention's amount:
        // never read as 1,250, nor left out without a word.
        {"a.csv", "Date,Description,Amount\n01/02/2024,A,\"1,234.56\"\n01/03/2024,B,\"12,50\"\n",
         "Line 3: \"12,50\" is not a readable amount"},
        {"a.csv", "Date,Description,Debit,Credit\n01/02/2024,A,\"1,23,456\",\n",
         "Line 2: \"1,23,456\" is not a readable amount"},
        // Any other text that gives no amount, and a row without its date.
        {"a.csv", "Date,Description,Amount\n01/02/2024,A,1\n01/03/2024,B,1 234\n",
         "Line 3: \"1 234\" is not a readable amount"},
        {"a.csv", "Date,Description,Amount\n01/03/2024,B,N/A\n", "Line 2: \"N/A\" is not a readable amount"},
        {"a.csv", "Date,Description,Amount\n01/03/2024,B,-\n", "Line 2: \"-\" is not a readable amount"},
        {"a.csv", "Date,Description,Debit,Credit\n01/03/2024,B,,n/a\n", "Line 2: \"n/a\" is not a readable amount"},
        {"a.csv", "Date,Description,Amount\n01/02/2024,A,1\n,No date,5.00\n", "Line 3: \"\" is not a real date"},
        {"a.csv", "Date,Description,Amount\n  ,No date,5.00\n", "Line 2: \"\" is not a real date"},
    };
    for (const auto& c : cases) {
        auto r = parse_bank_file(c.content, c.name);
        ASSERT_FALSE(r) << c.content;
        // These texts are shown without the "Validation error: " that the OFX amount refusals
        // carry in front.
        EXPECT_EQ(r.error().display(), c.error);
    }
}

TEST(BankFileRefusals, ALoneCommaBeforeThreeDigitsIsAmbiguous) {
    // "1,000" may mean one thousand or one with three decimals, a thousandfold difference, so it
    // is refused with a message of its own and not the one for unreadable amounts. A sign or a
    // longer first group, as in "+12,345", changes nothing.
    for (const char* amount : {"1,000", "-1,000", "+12,345"}) {
        auto r = parse_ofx_statement(block(fmt::format("<DTPOSTED>20240101\n<TRNAMT>{}\n<FITID>F1\n", amount)));
        ASSERT_FALSE(r) << amount;
        EXPECT_EQ(r.error().display(),
                  fmt::format("Validation error: Ambiguous amount \"{}\" in transaction F1: a comma before three "
                              "digits may group thousands or mark decimals",
                              amount));
    }
    // A comma before fewer or more digits is the decimal mark.
    EXPECT_EQ(ofx(block("<DTPOSTED>20240101\n<TRNAMT>-12,50\n")).transactions.at(0).amount, -12.5);
}

TEST(BankFileRefusals, AStatementCutShortSaysSo) {
    const std::string whole = test::fixture("bank/checking_sgml.ofx");
    // The uncut file comes first as the baseline: with five transactions and no warning here, any
    // warning below is due to the cut.
    auto complete = parse_bank_file(whole, "s.ofx");
    ASSERT_TRUE(complete);
    ASSERT_EQ(complete->transactions.size(), 5u);
    EXPECT_FALSE(complete->warning);

    struct Case {
        std::size_t cut;
        std::size_t read;
    };
    // The cut points are searched for in the text and not written as fixed offsets, so they follow
    // the fixture if its earlier parts change length.
    const std::size_t last_block = whole.rfind("<STMTTRN>");
    // rfind() gives the start of the closing tag; adding its length moves the cut just behind it,
    // so the fifth transaction is complete.
    const std::size_t after_last = whole.rfind("</STMTTRN>") + std::string_view("</STMTTRN>").size();
    // The third cut leaves "</B" of the list's closing tag, which does not count as closed, so the
    // warning is due although no transaction is lost.
    const std::vector<Case> cases{
        {last_block + 20, 4},  // inside the last transaction
        {after_last, 5},       // after it, inside the list
        {whole.find("</BANKTRANLIST>") + 3, 5},
    };
    for (const auto& c : cases) {
        auto r = parse_bank_file(whole.substr(0, c.cut), "s.ofx");
        // A file cut short still parses, with a warning beside what was read, whereas a bad date
        // or amount refuses it.
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->transactions.size(), c.read);
        EXPECT_EQ(r->warning, fmt::format("The file ends inside a statement: {} transactions read", c.read));
    }
}

}  // namespace
