// Import runs of the kinds whose rows become one record each: the call's
// refusals, required fields, duplicates, number readings, account types,
// row numbering and counting.
#include "services/data_import/data_import_service.hpp"
#include "unit/books_state.hpp"
#include "unit/data_import/data_import_test_support.hpp"

#include <fmt/format.h>

#include <thread>
#include <tuple>

using namespace corvanta;
using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

class DataImportRunTest : public test::DataImportTest {};

// Uses run() rather than import(), because import() would fail the test on a refused call before
// its text could be compared.
TEST_F(DataImportRunTest, RefusalsOfTheWholeCallWriteNothing) {
    const json::Value none = json::Value::array();
    struct Case {
        const char* entity;
        const char* content;
        json::Value maps;
        const char* error;
    };
    // The kind is matched exactly, so neither a capital letter nor a trailing space is forgiven.
    // The last two cases use valid kinds and get past that check to the one for empty text.
    const Case cases[] = {
        // The kind is checked before the text.
        {"Customers", "", none, "Validation error: Unsupported import type: Customers"},
        {"customers ", "Name\nA", none, "Validation error: Unsupported import type: customers "},
        {"customers", "", none, "Validation error: File is empty"},
        {"invoices", "", none, "Validation error: File is empty"},
    };
    for (const auto& c : cases) {
        Reply r = run(c.entity, c.content, c.maps);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, c.error);
    }
    // A negative index fails while the arguments are being decoded, before the import's own
    // checks, so the refusal names the argument and the command and has no "Validation error"
    // prefix. The comparison stops at that stable beginning and leaves the decoder's detail open.
    json::Value bad = json::Value::array();
    bad.push_back({{"source_index", -1}, {"source_header", "Name"}, {"target_field", "company_name"}});
    Reply r = run("customers", "Name\nAcme", bad);
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.text, StartsWith("invalid args `mappings` for command `execute_import`"));
    EXPECT_EQ(count("customers"), 0);

    // The field list has its own wording for an unknown kind, but matches it just as exactly as
    // the import does.
    Reply fields = call("get_import_target_fields", R"({"entityType": "Customers"})");
    EXPECT_FALSE(fields.ok);
    EXPECT_EQ(fields.text, "Unknown entity type: Customers");
    EXPECT_EQ(call_ok("get_import_target_fields", R"({"entityType": "chart_of_accounts"})").size(), 5u);
}

// A text past the limit is refused by its size alone, whatever it holds.
TEST_F(DataImportRunTest, ATextPastTheLimitIsRefusedByItsSize) {
    // One byte over the limit is reported as 50.1 MB, so the size is rounded up and the message
    // never claims that 50 MB exceeds 50 MB. Filling the text with line breaks would also break
    // the bound on rows, so getting the size message shows that size is judged first.
    const std::string big(data_import::kImportFileLimit + 1, '\n');
    const std::vector<ColumnMapping> maps = {{0, "Name", "company_name"}};
    const std::string refusal = "Import file is too large: 50.1 MB (the limit is 50 MB)";
    // One kind that saves a record per row and one that does not, to show that both meet the same
    // size check.
    for (const char* kind : {"customers", "invoices"}) {
        auto r = data_import::run_import(*db, kind, big, maps);
        ASSERT_FALSE(r) << kind;
        EXPECT_EQ(r.error().display(), refusal);
    }
    // The preview parser must refuse the same text in the same words, so that the user sees one
    // message whichever step comes first.
    auto parsed = data_import::parse_import_file(big);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().display(), refusal);
    EXPECT_EQ(count("customers"), 0);
}

// Covers files with nothing to import and imports with no mapped column, which are answered as
// results and not as refusals of the call.
TEST_F(DataImportRunTest, HeaderOnlyAndEmptyMappings) {
    // The header record is never counted as data, even when it is a single empty cell, as in the
    // text made of one line break.
    for (const char* content : {"Name,Email", "\n", "Name\n"}) {
        json::Value r = import("customers", content, {"company_name"});
        EXPECT_EQ(r["total_rows"], 0) << content;
        EXPECT_TRUE(r["errors"].empty());
    }
    json::Value r = import("customers", "Name\nAcme\nBeta", {});
    EXPECT_THAT(errors(r), ElementsAre("2: Validation error: Customer name is required",
                                       "3: Validation error: Customer name is required"));
    // The same kind of unmapped row that counts as skipped for customers adds nothing to the total
    // of an invoice import.
    EXPECT_EQ(import("invoices", "Name\nAcme", {})["total_rows"], 0);
}

// Puts duplicates, blank lines and missing names in one file, so that a mistake in numbering or
// counting after any of them shifts the expected lines below it.
TEST_F(DataImportRunTest, CustomersRowsNumberedAcrossBlankLines) {
    // Columns: company, first, last, email, terms, unmapped.
    const std::string file = "Company,First,Last,Email,Terms,Other\n"
                             "Acme,,,ap@acme.test,30,\n"
                             "\n"
                             ",,,,,only here\n"       // not blank: fails its required field
                             "ACME,,,,,\n"            // the name ignoring case
                             "Other Co,,,AP@ACME.TEST,,\n"  // the e-mail ignoring case
                             ",Jo,,ap@acme.test,,\n"  // named by the first name
                             ",,Smith,AP@acme.test,,\n"  // neither: "Unknown"
                             ",,Smith,smith@x.test,Net 30,\n"
                             ",,,,,\n"
                             "Long Terms,,,,9999,\n";
    json::Value r =
        import("customers", file, {"company_name", "first_name", "last_name", "email", "payment_terms", ""});
    EXPECT_EQ(r["entity_type"], "customers");
    EXPECT_EQ(r["total_rows"], 10);
    EXPECT_EQ(r["imported"], 2);
    EXPECT_EQ(r["skipped"], 8);
    // Terms past what the customer form takes are refused as the form
    // refuses them.
    EXPECT_THAT(errors(r), ElementsAre("4: Validation error: Customer name is required",
                                       "5: Validation error: Duplicate: customer 'ACME' already exists",
                                       "6: Validation error: Duplicate: customer 'Other Co' already exists",
                                       "7: Validation error: Duplicate: customer 'Jo' already exists",
                                       "8: Validation error: Duplicate: customer 'Unknown' already exists",
                                       "11: Validation error: Payment terms cannot exceed 3650 days"));
    // Nulls are turned into the text NULL so that an absent value can be told from an empty one.
    // Customers get no number of their own, unlike vendors, and "Net 30" is stored as plain 30.
    EXPECT_EQ(rows("SELECT COALESCE(company_name, 'NULL'), COALESCE(last_name, 'NULL'), "
                   "COALESCE(payment_terms, 'NULL'), shipping_same_as_billing, tax_exempt, is_active, "
                   "COALESCE(customer_number, 'NULL') FROM customers ORDER BY id"),
              (test::TextRows{{"Acme", "NULL", "30", "1", "0", "1", "NULL"},
                              {"NULL", "Smith", "30", "1", "0", "1", "NULL"}}));
    // Imported records leave no audit rows.
    EXPECT_EQ(count("audit_log"), 0);
}

// The screen sends a long file in parts of a few rows: the parts' counts
// and errors add up to one call's, row numbers are the file's own, and a
// row is still a duplicate of one an earlier part saved.
TEST_F(DataImportRunTest, AFileSentInPartsAddsUpToOneCall) {
    // Lines 2-7 are rows 0-5; parts of 2 rows: (0,1) (2,3) (4,5).
    const std::string file = "Company,Email\n"
                             "Acme,ap@acme.test\n"  // line 2: saved
                             ",\n"                  // line 3: blank, skipped
                             "Beta,\n"              // line 4: saved
                             "ACME,\n"              // line 5: duplicate of line 2, saved by the first part
                             ",only an e-mail\n"    // line 6: no name
                             "Gamma,\n";            // line 7: saved
    // Each part holds one saved and one skipped row: Acme and the blank line, Beta and ACME, the
    // nameless row and Gamma. The sums are therefore 3 and 3.
    std::uint64_t imported = 0, skipped = 0;
    std::vector<std::string> errs;
    for (int from = 0; from < 6; from += 2) {
        Reply r = call("execute_import", json::to_text({{"entityType", "customers"},
                                                        {"content", file},
                                                        {"mappings", mappings({"company_name", "email"})},
                                                        {"fromRow", from},
                                                        {"rowCount", 2}}));
        ASSERT_TRUE(r.ok) << r.text;
        json::Value v = json::Value::parse(r.text);
        EXPECT_EQ(v["total_rows"], 6) << "every part answers the whole file's count";
        imported += v["imported"].get<std::uint64_t>();
        skipped += v["skipped"].get<std::uint64_t>();
        for (const auto& e : errors(v)) errs.push_back(e);
    }
    EXPECT_EQ(imported, 3u);
    EXPECT_EQ(skipped, 3u);
    EXPECT_THAT(errs, ElementsAre("5: Validation error: Duplicate: customer 'ACME' already exists",
                                  "6: Validation error: Customer name is required"));
    EXPECT_EQ(rows("SELECT company_name FROM customers ORDER BY id"), (test::TextRows{{"Acme"}, {"Beta"}, {"Gamma"}}));

    // A part past the end imports nothing; a bad range is refused.
    json::Value past = call_ok("execute_import", json::to_text({{"entityType", "customers"},
                                                                {"content", file},
                                                                {"mappings", mappings({"company_name"})},
                                                                {"fromRow", 6}}));
    EXPECT_EQ(past["imported"], 0);
    EXPECT_EQ(past["skipped"], 0);
    // Each case sends one of the two range arguments under its own key, so its refusal cannot be
    // caused by the other.
    for (const auto& [key, value, error] :
         {std::tuple{"fromRow", -1, "Validation error: The first row to import cannot be negative"},
          std::tuple{"rowCount", 0, "Validation error: The number of rows to import must be at least 1"}}) {
        Reply r = call("execute_import", json::to_text({{"entityType", "customers"},
                                                        {"content", file},
                                                        {"mappings", mappings({"company_name"})},
                                                        {key, value}}));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, error);
    }
    // Still the three from the parts above: neither the part past the end nor the refused ranges
    // saved anything.
    EXPECT_EQ(count("customers"), 3);
}

// A quoted cell may hold line breaks: a note's second line is no new
// customer, and rows are numbered by the line they start on.
TEST_F(DataImportRunTest, QuotedNotesMaySpanLines) {
    json::Value r = import("customers",
                           "Customer,Notes,Email\n"
                           "Acme,\"Back door.\nGate code 1234\",a@x.test\n"
                           "\"Beta\r\nCo\",,b@x.test\r\n"
                           ",only a note,\n",
                           {"company_name", "notes", "email"});
    EXPECT_EQ(r["total_rows"], 3);
    EXPECT_EQ(r["imported"], 2);
    EXPECT_THAT(errors(r), ElementsAre("6: Validation error: Customer name is required"));
    // The line breaks inside quotes are stored as they came, including the CR LF in Beta's name.
    EXPECT_EQ(rows("SELECT company_name, COALESCE(notes, 'NULL') FROM customers ORDER BY id"),
              (test::TextRows{{"Acme", "Back door.\nGate code 1234"}, {"Beta\r\nCo", "NULL"}}));
}

// Runs the same questions through three kinds, since each has its own duplicate keys, generated
// numbers and defaults for empty cells.
TEST_F(DataImportRunTest, VendorsProductsAndServices) {
    json::Value v =
        import("vendors", "Vendor,Email,Terms\nAcme,a@acme.test,Net 30\nacme,,\nBeta,A@ACME.TEST,15\n,x@y,\n",
               {"company_name", "email", "payment_terms"});
    EXPECT_THAT(errors(v), ElementsAre("3: Validation error: Duplicate: vendor 'acme' already exists",
                                       "4: Validation error: Duplicate: vendor 'Beta' already exists",
                                       "5: Validation error: Vendor name is required"));
    EXPECT_EQ(rows("SELECT vendor_number, COALESCE(payment_terms, 'NULL'), tax_id_type "
                   "FROM vendors"),
              (test::TextRows{{"V-0001", "30", "ein"}}));

    json::Value p = import("products",
                           "Name,SKU,Price,Cost,Qty,Unit\n"
                           "Widget,W-1,\"$1,200.50\",,\"1,000\",\n"
                           "Gadget,w-1,5,,,box\n"         // the sku ignoring case
                           "WIDGET,,1,,,\n"               // the name ignoring case
                           "Gizmo,,-2.5,3,1e2,\n"        // the product form's checks
                           "Sprocket,,12abc,,,\n"         // amounts are no quantities
                           "Cog,,(4.00),1e3,,\n"
                           "Bolt,,5,(40.00),,\n"
                           "Gear,,2.5,1.25,1e2,\n",
                           {"name", "sku", "unit_price", "cost_price", "quantity_on_hand", "unit_of_measure"});
    EXPECT_THAT(errors(p), ElementsAre("3: Validation error: Duplicate: product 'Gadget' already exists",
                                       "4: Validation error: Duplicate: product 'WIDGET' already exists",
                                       "5: Validation error: Unit price cannot be negative",
                                       "6: Validation error: unreadable amount '12abc'",
                                       "7: Validation error: unreadable amount '1e3'",
                                       "8: Validation error: Cost price cannot be negative"));
    // Widget's empty cost is saved as 0 and its empty unit as "each". Both rows gave a quantity,
    // which turns inventory tracking on.
    EXPECT_EQ(rows("SELECT name, unit_price, cost_price, track_inventory, quantity_on_hand, "
                   "unit_of_measure FROM products ORDER BY id"),
              (test::TextRows{{"Widget", "1200.5", "0.0", "1", "1000.0", "each"},
                              {"Gear", "2.5", "1.25", "1", "100.0", "each"}}));

    // An empty code gets a generated one, an empty rate is saved as 0, and a rate with trailing
    // text is refused as a whole, not cut down to 150.
    json::Value s =
        import("services",
               "Name,Code,Rate\nConsulting,,$150.00\nconsulting,,\nDesign,D-1,\nHourly,,$150/hr\nCredit,,(10.00)\n",
               {"name", "code", "default_price"});
    EXPECT_THAT(errors(s), ElementsAre("3: Validation error: Duplicate: service 'consulting' already exists",
                                       "5: Validation error: unreadable amount '$150/hr'",
                                       "6: Validation error: Default price cannot be negative"));
    EXPECT_EQ(rows("SELECT name, code, default_price FROM services ORDER BY id"),
              (test::TextRows{{"Consulting", "SVC-0001", "150.0"}, {"Design", "D-1", "0.0"}}));
}

// Rows the product and service forms would refuse are refused on their
// lines, and the books are as they were.
TEST_F(DataImportRunTest, RowsTheFormsRefuseLeaveTheBooksAsTheyWere) {
    // Taken before the first import, so that the comparison at the end covers both calls. Every
    // row in both files has to be refused for the two states to match.
    const test::BooksState before = test::books_state(*db);
    json::Value p = import("products", "Name,Price,Cost\nBolt,5,(40.00)\nNut,(1.00),\nWasher,-0.01,2\n",
                           {"name", "unit_price", "cost_price"});
    EXPECT_THAT(errors(p), ElementsAre("2: Validation error: Cost price cannot be negative",
                                       "3: Validation error: Unit price cannot be negative",
                                       "4: Validation error: Unit price cannot be negative"));
    json::Value s = import("services", "Name,Rate\nCredit,(10.00)\n,5\n", {"name", "default_price"});
    EXPECT_THAT(errors(s), ElementsAre("2: Validation error: Default price cannot be negative",
                                       "3: Validation error: Service name is required"));
    test::expect_same_books(test::books_state(*db), before);
}

// Checks the guess from a type's text to an account type id first, then an import that uses it
// together with exact number comparison and balances.
TEST_F(DataImportRunTest, AccountsTypesAndExactNumbers) {
    struct Case {
        const char* type;
        std::int64_t id;
    };
    // Many texts contain a word that leads elsewhere in another case, so the order in which words
    // are tested matters. "Sales Tax Payable" gives 8 and not the 6 of "Accounts Payable", "Other
    // Income" gives 13 and not the 12 of "Income", and "Payroll Expenses" and "Payroll
    // Liabilities" part ways at 16 and 8. Empty text gives the same id as "Expense".
    const Case cases[] = {
        {"Bank", 1},
        {"Petty Cash", 1},
        {"Accounts Receivable", 2},
        {"Inventory Asset", 3},
        {"Fixed Asset", 4},
        {"Property", 4},
        {"Other Current Asset", 5},
        {"Prepaid Expenses", 5},
        {"Sales Tax Payable", 8},
        {"Accounts Payable", 6},
        {"Long Term Loan Payable", 9},
        {"Credit Card", 7},
        {"Other Current Liability", 8},
        {"Payroll Expenses", 16},
        {"Payroll Liabilities", 8},
        {"Mortgage", 9},
        {"Owner's Equity", 10},
        {"Capital", 10},
        {"Retained Earnings", 11},
        {"Interest Income", 13},
        {"Other Income", 13},
        {"Sales Revenue", 12},
        {"Income", 12},
        {"Cost of Goods Sold", 14},
        {"COGS", 14},
        {"Rent", 15},
        {"Expense", 15},
        {"", 15},
        {"BANK", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(data_import::infer_account_type(c.type), c.id) << c.type;

    // Account numbers keep their case, so A-1 and a-1 are two accounts, whereas customer, vendor
    // and product names are compared ignoring case.
    json::Value r = import("chart_of_accounts",
                           "Number,Name,Type,Balance\n"
                           "1015,Savings,Bank,\"5,000\"\n"
                           "1010,Again,Bank,\n"   // the seeded checking account's number
                           "A-1,Lower,,\n"
                           "a-1,Upper,,\n"        // numbers are compared exactly
                           "9999,,Expense,\n"
                           "1016,Spare,Bank,0.00\n"
                           "1017,Till,Bank,(25.00)\n",
                           {"account_number", "name", "account_type", "opening_balance"});
    EXPECT_THAT(errors(r), ElementsAre("3: Validation error: Duplicate: account number '1010' already exists",
                                       "6: Validation error: Account name and number are required"));
    // A balance is never dropped without a word: the row says where it goes.
    std::vector<std::string> said;
    for (const auto& w : r["warnings"])
        said.push_back(std::to_string(w["row"].get<int>()) + ": " + w["message"].get<std::string>());
    EXPECT_THAT(
        said,
        ElementsAre("2: Column 'Column': '5,000' was not imported; opening balances are entered as a journal entry",
                    "8: Column 'Column': '(25.00)' was not imported; opening balances are entered as a journal entry"));
    // Savings had 5,000 in the file but starts at 0.0, in line with its warning. The two accounts
    // without a type both get id 15.
    EXPECT_EQ(rows("SELECT account_number, account_type_id, current_balance, is_system_account "
                   "FROM accounts WHERE account_number IN ('1015', 'A-1', 'a-1') ORDER BY id"),
              (test::TextRows{{"1015", "1", "0.0", "0"}, {"A-1", "15", "0.0", "0"}, {"a-1", "15", "0.0", "0"}}));
}

// Zero days and no value mean different things here: zero is a term that was understood as due at
// once, while nullopt is text that could not be read.
TEST_F(DataImportRunTest, PaymentTermsAsExportsWriteThem) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> days;
    };
    // With a discount written in front, as in "2% 10 Net 30", the days after Net count and not the
    // 10. A number followed by something other than days is refused, so "Net 30th" and "2 weeks"
    // give nothing instead of 30 or 2.
    const Case cases[] = {
        {"30", 30},
        {"Net 30", 30},
        {"NET30", 30},
        {"net-15", 15},
        {"N60", 60},
        {"Net  30 Days", 30},
        {"45 days", 45},
        {"2% 10 Net 30", 30},
        {"Due on receipt", 0},
        {"Due upon receipt", 0},
        {"Upon Receipt", 0},
        {"COD", 0},
        {"-5", -5},
        {"9999", 9999},  // read as written; the form's checks judge them
        {"2 weeks", std::nullopt},
        {"Net", std::nullopt},
        {"Net 30th", std::nullopt},
        {"Monthly", std::nullopt},
        {"none", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(data_import::read_payment_terms(c.text), c.days) << c.text;
}

// A value the import cannot read is left out and said; a row the forms
// would refuse is skipped with the form's own words.
TEST_F(DataImportRunTest, UnreadValuesAreToldAndRefusedRowsSkipped) {
    // Mappings are written out with real header texts, because the warning checked below quotes
    // the header.
    ColumnMapping company{0, "Company Name", "company_name"}, email{1, "E-mail", "email"},
        terms{2, "Terms", "payment_terms"};
    auto r = data_import::run_import(*db, "customers",
                                     "Company Name,E-mail,Terms\n"
                                     "Acme,ap@acme.test,Net 30\n"
                                     "Beta,not-an-email,Net 15\n"
                                     "Gamma,,2 weeks\n"
                                     "Delta,d@x.test,Due on receipt\n",
                                     std::vector<ColumnMapping>{company, email, terms});
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->imported, 3u);
    EXPECT_EQ(r->skipped, 1u);
    ASSERT_EQ(r->errors.size(), 1u);
    EXPECT_EQ(r->errors[0].row, 3u);
    EXPECT_EQ(r->errors[0].message, "Validation error: Email is not a valid email address");
    ASSERT_EQ(r->warnings.size(), 1u);
    EXPECT_EQ(r->warnings[0].row, 4u);
    EXPECT_EQ(r->warnings[0].message,
              "Column 'Terms': '2 weeks' could not be read as Payment Terms (days); imported without it");
    // Gamma's unread terms are stored as null, while Delta's "Due on receipt" is stored as 0.
    EXPECT_EQ(rows("SELECT company_name, COALESCE(payment_terms, 'NULL') FROM customers ORDER BY id"),
              (test::TextRows{{"Acme", "30"}, {"Gamma", "NULL"}, {"Delta", "0"}}));

    // Vendors alike; a quantity that is no number is told too.
    json::Value v = import("vendors", "Vendor,Email,Terms\nNorth,bad@,Net 30\nSouth,s@x.test,N45\n",
                           {"company_name", "email", "payment_terms"});
    EXPECT_THAT(errors(v), ElementsAre("2: Validation error: Email is not a valid email address"));
    EXPECT_EQ(rows("SELECT company_name, payment_terms FROM vendors"), (test::TextRows{{"South", "45"}}));
    // The unread quantity is treated as not given, so the product is saved with tracking off and a
    // quantity of 0.
    json::Value p = import("products", "Name,Qty\nBolt,lots\n", {"name", "quantity_on_hand"});
    EXPECT_EQ(p["imported"], 1);
    ASSERT_EQ(p["warnings"].size(), 1u);
    EXPECT_EQ(p["warnings"][0]["message"],
              "Column 'Column': 'lots' could not be read as Qty on Hand; imported without it");
    EXPECT_EQ(rows("SELECT track_inventory, quantity_on_hand FROM products"), (test::TextRows{{"0", "0.0"}}));
}

// Old Mac exports end lines in a lone CR; a BOM may lead the file.
TEST_F(DataImportRunTest, LoneCarriageReturnsAndAByteOrderMark) {
    // The CR at the end closes the last record and starts no third one. When changing the header,
    // note that a C++ hex escape takes in every hex digit after it: \xbf stops here because N is
    // not one, but a header starting with A to F would need a split literal.
    json::Value r =
        import("customers", "\xef\xbb\xbfName,Email\rAcme,a@x.test\rBeta,b@x.test\r", {"company_name", "email"});
    EXPECT_EQ(r["total_rows"], 2);
    EXPECT_EQ(r["imported"], 2);
    EXPECT_TRUE(r["errors"].empty());
    EXPECT_EQ(rows("SELECT company_name, email FROM customers ORDER BY id"),
              (test::TextRows{{"Acme", "a@x.test"}, {"Beta", "b@x.test"}}));
}

// Amounts, plain numbers and dates have separate readers with different rules, so text that one
// accepts may be refused by another.
TEST_F(DataImportRunTest, NumberAndDateReadings) {
    // Parentheses mean a negative amount, and a missing field reads as 0. Unreadable text comes
    // back as the error value itself, which lets the caller quote it in its message.
    const data_import::RowRecord rec = {{"price", "$1,200.50"}, {"credit", "(40.00)"}, {"odd", "1e12"}};
    EXPECT_EQ(data_import::amount_of(rec, "price"), 1200.5);
    EXPECT_EQ(data_import::amount_of(rec, "credit"), -40);
    EXPECT_EQ(data_import::amount_of(rec, "missing"), 0);
    EXPECT_EQ(data_import::amount_of(rec, "odd"), std::unexpected(std::string("1e12")));
    struct FloatCase {
        const char* text;
        std::optional<double> value;
    };
    // This reader accepts exponents but no thousands separators, the reverse of the amount reader.
    // A value too large for a double, such as 1e999, is refused and not turned into infinity, and
    // at least one digit is required, so "4." passes but "." does not.
    const FloatCase floats[] = {{"1,000", std::nullopt}, {"2.5", 2.5},          {"+3", 3},
                                {"-.5", -0.5},           {"1e3", 1000},         {"1e999", std::nullopt},
                                {"inf", std::nullopt},   {"nan", std::nullopt}, {".", std::nullopt},
                                {"1e", std::nullopt},    {"", std::nullopt},    {"4.", 4}};
    for (const auto& c : floats) EXPECT_EQ(data_import::plain_float(c.text), c.value) << c.text;
    struct DateCase {
        const char* text;
        std::optional<std::string> iso;
    };
    // Slashed dates are read month first, so 1/5/2024 is 5 January, and 15/01/2024 is refused
    // instead of being read as day first. Years need four digits, a slashed month may have one or
    // two digits, the dashed form needs both zeros, and the day must exist: 2023 has no 29
    // February.
    const DateCase dates[] = {{"2024-01-15", "2024-01-15"}, {"1/5/2024", "2024-01-05"},   {"01/15/2024", "2024-01-15"},
                              {"12/31/2024", "2024-12-31"}, {"2/29/2023", std::nullopt},  {"13/01/2024", std::nullopt},
                              {"15/01/2024", std::nullopt}, {"2024-1-5", std::nullopt},   {"Jan 5 2024", std::nullopt},
                              {"1/5/24", std::nullopt},     {"001/5/2024", std::nullopt}, {"2024-02-30", std::nullopt}};
    for (const auto& c : dates) EXPECT_EQ(data_import::read_import_date(c.text), c.iso) << c.text;
}

// Two imports of one file at once: each name is checked and saved in one
// transaction, so only one of them saves it.
TEST_F(DataImportRunTest, TwoImportsOfOneFileAtOnceSaveEachNameOnce) {
    std::string file = "Vendor\n";
    for (int i = 0; i < 200; ++i) file += fmt::format("Vendor {}\n", i);
    const std::vector<ColumnMapping> maps = {{0, "Vendor", "company_name"}};
    // Each thread writes its own slot, and the slots are read after both joins, so they need no
    // lock. The lambda captures locals by reference, which also relies on the joins coming before
    // the test returns.
    std::uint64_t imported[2] = {0, 0};
    auto run_one = [&](int k) {
        auto r = data_import::run_import(*db, "vendors", file, maps);
        // A run that fails as a whole leaves its slot at 0. The sum below would then fall short
        // unless the other run saved every name.
        if (r) imported[k] = r->imported;
    };
    std::thread a(run_one, 0), b(run_one, 1);
    a.join();
    b.join();
    // How the 200 names are split between the threads depends on timing, so the test checks the
    // sum and not either share.
    EXPECT_EQ(imported[0] + imported[1], 200u);
    EXPECT_EQ(count("vendors"), 200);
    // The row count alone could hide one name saved twice and another lost; counting distinct
    // names rules that out.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(DISTINCT company_name) FROM vendors"), 200);
}

}  // namespace
