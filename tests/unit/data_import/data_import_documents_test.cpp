// Invoices and bills imported through the real services: grouping into
// documents, the refusals, and a generated file whose accepted documents
// must be what the ledger holds afterwards, to the cent.
#include "services/sales/invoice_service.hpp"
#include "services/sales/invoice_store.hpp"
#include "unit/books_state.hpp"
#include "unit/data_import/data_import_test_support.hpp"

#include <fmt/format.h>

#include <map>
#include <random>

using namespace corvanta;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The keys stand in the order of the columns in kInvoiceHeader, one for each column. A column
// added to one must be added to the other at the same place, and to the rows of the tests.
const std::vector<std::string> kInvoiceKeys = {"invoice_number",   "customer_name", "invoice_date", "due_date",
                                               "item_description", "quantity",      "unit_price",   "amount",
                                               "tax_amount",       "status",        "notes"};
const std::string kInvoiceHeader = "No,Customer,Date,Due,Item,Qty,Price,Amount,Tax,Status,Notes\n";
// Bills pair with kBillHeader in the same way, but have no tax column, so their rows carry one
// field less than invoice rows.
const std::vector<std::string> kBillKeys = {"bill_number", "vendor_name", "bill_date", "due_date", "item_description",
                                            "quantity",    "unit_price",  "amount",    "status",   "notes"};
const std::string kBillHeader = "No,Vendor,Date,Due,Item,Qty,Price,Amount,Status,Notes\n";

// Runs imports against a database that already holds two customers and two vendors. The tests then
// compare what the import reports with what the tables hold, using SQL for single documents and
// net_cents for whole accounts.
class DataImportDocumentsTest : public test::DataImportTest {
protected:
    void SetUp() override {
        // The base fixture goes first, since the inserts below need the database it prepares.
        DataImportTest::SetUp();
        // The order matters: the tests expect Acme Corp to have id 1 and Jane Doe id 2. Jane Doe
        // has no company name, so she is found by first and last name together.
        exec("INSERT INTO customers (company_name) VALUES ('Acme Corp');"
             "INSERT INTO customers (first_name, last_name) VALUES ('Jane', 'Doe');");
        exec("INSERT INTO vendors (company_name) VALUES ('Supplies Inc')");
        // Only Rent Co has an expense account of its own, 6200. Bills from Supplies Inc therefore
        // fall back to 5000, which lets the tests tell the two routes apart.
        exec(fmt::format("INSERT INTO vendors (company_name, default_expense_account_id) VALUES ('Rent Co', {})",
                         account("6200")));
    }
    // Debit less credit on an account, in cents, over every journal line.
    std::int64_t net_cents(const std::string& number) {
        // Each amount is rounded to whole cents before it is summed, so no floating point error
        // builds up. An account without lines gives 0 through COALESCE. Credit balances come out
        // negative: a payable of 30.00 is -3000.
        return value<std::int64_t>("SELECT COALESCE(SUM(CAST(ROUND(l.debit_amount * 100) AS INTEGER) - "
                                   "CAST(ROUND(l.credit_amount * 100) AS INTEGER)), 0) FROM journal_entry_lines l "
                                   "JOIN accounts a ON a.id = l.account_id WHERE a.account_number = ?1",
                                   number);
    }
    // What a refused document must not leave: documents, lines, entries,
    // payments and the number counter as they were.
    std::string footprint() {
        return rows("SELECT (SELECT COUNT(*) FROM invoices), (SELECT COUNT(*) FROM invoice_line_items), "
                    "(SELECT COUNT(*) FROM bills), (SELECT COUNT(*) FROM bill_line_items), "
                    "(SELECT COUNT(*) FROM journal_entries), (SELECT COUNT(*) FROM journal_entry_lines), "
                    "(SELECT COUNT(*) FROM payments), (SELECT COUNT(*) FROM bill_payments), "
                    "(SELECT COUNT(*) FROM sales_tax_collected), "
                    "(SELECT next_invoice_number FROM company_settings)")
            .at(0)
            .at(0);
    }
};

// Sent in parts, invoices are counted by document: a document's rows stay
// together whichever part holds it, and its error names its first line.
TEST_F(DataImportDocumentsTest, PartsCountDocumentsAndKeepTheirRowsTogether) {
    const std::string file = kInvoiceHeader + "INV-1,Acme Corp,2024-03-01,,Design,2,50,,,Sent,\n"  // line 2
                                              "INV-1,,,,Build,1,25,,,,\n"                        // line 3
                                              "INV-2,Nobody,2024-03-02,,Work,1,10,,,Sent,\n"     // line 4
                                              "INV-3,Jane Doe,2024-03-03,,Hours,3,10,,,Sent,\n"  // line 5
                                              "INV-3,,,,More,1,5,,,,\n";                         // line 6
    std::uint64_t imported = 0, skipped = 0;
    std::vector<std::string> errs;
    for (int from = 0; from < 3; ++from) {
        // The whole file goes along with each call and only fromRow moves. It counts documents,
        // not lines: fromRow 1 is INV-2, although that is the third row of data.
        Reply r = call("execute_import", json::to_text({{"entityType", "invoices"},
                                                        {"content", file},
                                                        {"mappings", mappings(kInvoiceKeys)},
                                                        {"fromRow", from},
                                                        {"rowCount", 1}}));
        ASSERT_TRUE(r.ok) << r.text;
        json::Value v = json::Value::parse(r.text);
        // Each part reports the total of the whole file, three documents from five rows, and not
        // the size of the part.
        EXPECT_EQ(v["total_rows"], 3);
        imported += v["imported"].get<std::uint64_t>();
        skipped += v["skipped"].get<std::uint64_t>();
        for (const auto& e : errors(v)) errs.push_back(e);
    }
    EXPECT_EQ(imported, 2u);
    EXPECT_EQ(skipped, 1u);
    EXPECT_THAT(errs, ElementsAre("4: Invoice 'INV-2': customer 'Nobody' not found (import customers first)"));
    // INV-1: 2 x 50 + 1 x 25 = 125.00; INV-3: 3 x 10 + 1 x 5 = 35.00.
    EXPECT_EQ(rows("SELECT i.invoice_number, i.total, COUNT(l.id) FROM invoices i "
                   "JOIN invoice_line_items l ON l.invoice_id = i.id GROUP BY i.id ORDER BY i.id"),
              (test::TextRows{{"INV-1", "125.0", "2"}, {"INV-3", "35.0", "2"}}));
}

TEST_F(DataImportDocumentsTest, RowsGatherIntoDocumentsHeadedByTheirFirstRow) {
    // The first row of INV-1 decides customer, date, status and notes; the later rows disagree on
    // purpose and only add lines. The rows without a number are gathered by customer and date, so
    // the two of March 7 make one invoice and the one of March 8 another.
    const std::string file = kInvoiceHeader + "INV-1,Acme Corp,2099-03-01,,Design,2,50,,5,Sent,first\n"
                                              "INV-1,Jane Doe,2024-09-09,,Build,4,,100,,Draft,ignored\n"
                                              "\n"
                                              "INV-1,,,,,,9.99,,,,\n"
                                              "INV-2,Jane Doe,3/5/2024,04/30/2024,,,,,,,\n"
                                              ",Acme Corp,2024-03-07,,Hours,1,10,,,,\n"
                                              ",Acme Corp,2024-03-07,,More hours,1,20,,,,\n"
                                              ",Acme Corp,2024-03-08,,Other day,1,30,,,,\n";
    json::Value r = import("invoices", file, kInvoiceKeys);
    EXPECT_THAT(errors(r), IsEmpty());
    // Documents are counted, not rows: seven rows of data make four invoices, and the blank line
    // counts for nothing.
    EXPECT_EQ(r["total_rows"], 4);
    EXPECT_EQ(r["imported"], 4);
    // INV-1 adds up to 2 x 50 + 100 + 9.99 = 209.99, and its tax of 5 makes 214.99. A blank status
    // becomes a draft, 3/5/2024 is read month first, and a blank due date falls 30 days after the
    // invoice date. The unnumbered invoices draw INV-1000 and INV-1001.
    EXPECT_EQ(
        rows("SELECT i.invoice_number, i.customer_id, i.invoice_date, i.due_date, i.status, i.subtotal, "
             "i.tax_amount, i.total, COALESCE(i.notes, ''), COUNT(l.id) FROM invoices i "
             "JOIN invoice_line_items l ON l.invoice_id = i.id GROUP BY i.id ORDER BY i.id"),
        (test::TextRows{{"INV-1", "1", "2099-03-01", "2099-03-31", "sent", "209.99", "5.0", "214.99", "first", "3"},
                        {"INV-2", "2", "2024-03-05", "2024-04-30", "draft", "0.0", "0.0", "0.0", "", "1"},
                        {"INV-1000", "1", "2024-03-07", "2024-04-06", "draft", "30.0", "0.0", "30.0", "", "2"},
                        {"INV-1001", "1", "2024-03-08", "2024-04-07", "draft", "30.0", "0.0", "30.0", "", "1"}}));
    // An amount over a quantity is the price; a line with no figures is
    // worth nothing; a line without a description is named by its place.
    EXPECT_EQ(rows("SELECT description, quantity, unit_price, line_total, line_order FROM invoice_line_items "
                   "WHERE invoice_id = 1 ORDER BY line_order"),
              (test::TextRows{{"Design", "2.0", "50.0", "105.0", "1"},
                              {"Build", "4.0", "25.0", "100.0", "2"},
                              {"Line item 3", "1.0", "9.99", "9.99", "3"}}));
}

TEST_F(DataImportDocumentsTest, RefusedDocumentsLeaveNothing) {
    // INV-9 is stored first so that the file below meets an invoice number already taken. The
    // state to compare with must be taken after this import, or the seed itself would show up as a
    // difference.
    ASSERT_TRUE(
        run("invoices", kInvoiceHeader + "INV-9,Acme Corp,2024-01-02,,Old,1,10,,,Sent,\n", mappings(kInvoiceKeys)).ok);
    const std::string before = footprint();
    const test::BooksState books = test::books_state(*db);
    // Each document has one fault of its own, so each error can be traced to one rule. INV-17
    // opens with a good row and fails on its second, which must refuse the first row too.
    const std::string file = kInvoiceHeader + "INV-9,Acme Corp,2024-01-02,,Again,1,10,,,,\n"
                                              "INV-10,Nobody,2024-01-02,,X,1,10,,,,\n"
                                              "INV-11,,2024-01-02,,X,1,10,,,,\n"
                                              "INV-12,Acme Corp,15/01/2024,,X,1,10,,,,\n"
                                              "INV-13,Acme Corp,2024-01-02,Jan 30,X,1,10,,,,\n"
                                              "INV-14,Acme Corp,2024-01-02,,X,0,,10,,Sent,\n"
                                              "INV-15,Acme Corp,2024-01-02,,X,1,12abc,,,Sent,\n"
                                              "INV-16,Acme Corp,2024-01-02,,X,1,10,,0.005,Sent,\n"
                                              "INV-17,Acme Corp,2024-01-02,,X,1,10,,,Paid,\n"
                                              "INV-17,Acme Corp,2024-01-02,,Y,-1,,,,,\n";
    json::Value r = import("invoices", file, kInvoiceKeys);
    // Ten rows make nine documents, because the two rows of INV-17 belong together.
    EXPECT_EQ(r["total_rows"], 9);
    EXPECT_EQ(r["imported"], 0);
    // Each refusal names the line on which its document's first row starts.
    EXPECT_THAT(errors(r),
                ElementsAre("2: Duplicate: invoice 'INV-9' already exists",
                            "3: Invoice 'INV-10': customer 'Nobody' not found (import customers first)",
                            "4: Invoice 'INV-11': customer name is required",
                            "5: Invoice 'INV-12': unreadable date '15/01/2024'",
                            "6: Invoice 'INV-13': unreadable date 'Jan 30'",
                            "7: Invoice 'INV-14': Validation error: Line item 1 quantity must be greater than zero",
                            "8: Invoice 'INV-15': unreadable amount '12abc'",
                            "9: Invoice 'INV-16': Validation error: Tax amount must be in whole cents",
                            "10: Invoice 'INV-17': Validation error: Line item 2 quantity must be greater than zero"));
    EXPECT_EQ(footprint(), before);
    // Compares the books with the state taken before the refused file, so it also catches a
    // document that was stored in part and then reported as refused.
    test::expect_same_books(test::books_state(*db), books);

    const std::string bills = kBillHeader + "B-1,Supplies Inc,2024-01-02,,Paper,1,10,,,\n"
                                            "B-1,Supplies Inc,2024-01-02,,Ink,1,10,,,\n"
                                            "B-2,supplies inc,2024-01-02,,Paper,1,10,,,\n"
                                            "B-3,,2024-01-02,,Paper,1,10,,,\n"
                                            "B-4,Supplies Inc,2024-02-30,,Paper,1,10,,,\n"
                                            "B-5,Supplies Inc,2024-01-02,,Paper,1,,10.001,,\n"
                                            "B-6,Supplies Inc,2024-01-02,,Refund,-1,5,,,\n"
                                            ",Supplies Inc,2024-01-03,,Paper,1,5,,,\n"
                                            ",Supplies Inc,2024-01-04,,Paper,1,5,,,\n"
                                            "B-7,Supplies Inc,2024-01-02,,Paper,1,,1e12,,\n";
    json::Value b = import("bills", bills, kBillKeys);
    EXPECT_EQ(b["total_rows"], 9);
    // B-1 and the two unnumbered bills pass. B-2 fails on letter case alone: vendor names are
    // matched exactly, and "supplies inc" is not "Supplies Inc".
    EXPECT_EQ(b["imported"], 3);
    EXPECT_THAT(errors(b),
                ElementsAre("4: Bill 'B-2': vendor 'supplies inc' not found (import vendors first)",
                            "5: Bill 'B-3': vendor name is required", "6: Bill 'B-4': unreadable date '2024-02-30'",
                            "7: Bill 'B-5': Validation error: Amount must be in whole cents",
                            "8: Bill 'B-6': Validation error: Subtotal cannot be negative",
                            "11: Bill 'B-7': unreadable amount '1e12'"));
    // Bills without a number are numbered as the bill form numbers them.
    EXPECT_EQ(rows("SELECT bill_number FROM bills ORDER BY id"),
              (test::TextRows{{"B-1"}, {"BILL-0001"}, {"BILL-0002"}}));
    // Taken after the three good bills are stored, so the second import has to leave exactly these
    // books behind.
    const test::BooksState stored = test::books_state(*db);
    json::Value again = import("bills",
                               kBillHeader + "B-1,Supplies Inc,2024-01-02,,Paper,1,10,,,\n"
                                             "BILL-0002,Supplies Inc,2024-01-05,,Paper,1,10,,,\n",
                               kBillKeys);
    // A number the import drew itself is as taken as one from a file: BILL-0002 is refused
    // although its date here differs from that of the stored bill.
    EXPECT_THAT(errors(again), ElementsAre("2: Duplicate: bill 'B-1' already exists",
                                           "3: Duplicate: bill 'BILL-0002' already exists"));
    test::expect_same_books(test::books_state(*db), stored);
    // The bill's lines and its payable were stored together, booked to the
    // vendor's account or else to Cost of Goods Sold.
    EXPECT_EQ(net_cents("2000"), -3000);
    // B-1 has two lines of 10.00 and the unnumbered bills 5.00 each, 30.00 in all. Supplies Inc
    // has no default account, so the whole cost lands on 5000, against the same sum on the
    // payable.
    EXPECT_EQ(net_cents("5000"), 3000);
}

// A paid invoice whose payment cannot be booked takes its drawn number,
// its row, lines and sales entry back with it.
TEST_F(DataImportDocumentsTest, AFailedPaymentUndoesTheWholeInvoice) {
    // Paid documents are booked through account 1010. Without it the sale can still be posted but
    // the payment cannot, which puts the failure after the invoice itself is written.
    exec("DELETE FROM accounts WHERE account_number = '1010'");
    const std::string before = footprint();
    json::Value r =
        import("invoices", kInvoiceHeader + ",Acme Corp,2024-01-05,,Hours,2,10,,1.50,Paid,\n", kInvoiceKeys);
    // A document without a number is named in errors by the customer and date that group its rows.
    // The rest of the message comes from the failed booking and is left open here.
    EXPECT_THAT(errors(r), ElementsAre(::testing::StartsWith("2: Invoice 'Acme Corp|2024-01-05': ")));
    EXPECT_EQ(footprint(), before);
}

// A line's amount is its net whatever its quantity, and amounts read as a
// bookkeeper writes them; a line the invoice or bill form would refuse
// ("(40.00)", a quantity below zero) refuses its document, and "12abc",
// "1e12" and "12,50" are no amounts at all.
TEST_F(DataImportDocumentsTest, AmountsAreReadAsWrittenAndKeptWhateverTheQuantity) {
    const test::BooksState before = test::books_state(*db);
    const std::string refused = kInvoiceHeader + "N-2,Acme Corp,2024-05-01,,Work,1,,500.00,,Sent,\n"
                                                 "N-2,Acme Corp,2024-05-01,,Credit,1,,(40.00),,Sent,\n"
                                                 "N-3,Acme Corp,2024-05-01,,Work,1,12abc,,,Sent,\n"
                                                 "N-4,Acme Corp,2024-05-01,,Work,1,,1e12,,Sent,\n"
                                                 "N-5,Acme Corp,2024-05-01,,Back,1,,\"-1,234.56\",,Sent,\n"
                                                 "N-6,Acme Corp,2024-05-01,,Work,1,,\"12,50\",,Sent,\n"
                                                 "N-8,Acme Corp,2024-05-01,,Work,1,(40.00),,,Draft,\n";
    json::Value none = import("invoices", refused, kInvoiceKeys);
    // N-2 has a good first line of 500.00, but its second reads as 1 at -40.00. A document is
    // taken whole or not at all, so nothing of it counts as imported.
    EXPECT_EQ(none["imported"], 0);
    // "12,50" is a decimal comma: refused, never 1,250.00.
    EXPECT_THAT(errors(none),
                ElementsAre("2: Invoice 'N-2': Validation error: Line item 2 unit price cannot be negative",
                            "4: Invoice 'N-3': unreadable amount '12abc'", "5: Invoice 'N-4': unreadable amount '1e12'",
                            "6: Invoice 'N-5': Validation error: Line item 1 unit price cannot be negative",
                            "7: Invoice 'N-6': unreadable amount '12,50'",
                            "8: Invoice 'N-8': Validation error: Line item 1 unit price cannot be negative"));
    test::expect_same_books(test::books_state(*db), before);

    // N-5 was refused above and its number is used again here. That works only if the refusal left
    // no invoice behind, or this one would be a duplicate.
    const std::string invoices = kInvoiceHeader + "N-5,Acme Corp,2024-05-01,,Work,2,\"$1,234.56\",,,Sent,\n"
                                                  "N-7,Acme Corp,2024-05-01,,Hours,3,,100.00,,Sent,\n";
    json::Value r = import("invoices", invoices, kInvoiceKeys);
    EXPECT_THAT(errors(r), IsEmpty());
    // 2 x 1,234.56 = 2,469.12; 100.00 over 3 hours is still 100.00.
    EXPECT_EQ(rows("SELECT invoice_number, subtotal, total FROM invoices ORDER BY id"),
              (test::TextRows{{"N-5", "2469.12", "2469.12"}, {"N-7", "100.0", "100.0"}}));

    // A quantity of 0 keeps the price as written and the amount as the
    // line's net, so the payable is what the file says; one below zero is
    // refused as the bill form refuses it.
    const std::string bills = kBillHeader + "B-10,Supplies Inc,2024-05-02,,Freight,0,,40.00,,\n"
                                            "B-11,Supplies Inc,2024-05-02,,Handling,-2,3,15.00,,\n"
                                            "B-10,Supplies Inc,2024-05-02,,Paper,2,5,,,\n";
    // The rows of B-10 are parted by B-11 and still make one bill, so rows need not be neighbours
    // to be gathered. B-11 has a positive amount, 15.00, which gets it past the subtotal check
    // that stopped B-6 in the test above and on to the check of the quantity.
    json::Value b = import("bills", bills, kBillKeys);
    EXPECT_THAT(errors(b), ElementsAre("3: Bill 'B-11': Validation error: Quantity cannot be negative"));
    // Freight has quantity 0, so no price can be worked out from its amount: the blank price is
    // stored as 0 and the 40.00 stands on its own.
    EXPECT_EQ(rows("SELECT description, quantity, unit_price, line_total FROM bill_line_items ORDER BY line_order"),
              (test::TextRows{{"Freight", "0.0", "0.0", "40.0"}, {"Paper", "2.0", "5.0", "10.0"}}));
    // 40.00 for freight and 2 x 5.00 for paper make 50.00, all of it still open because the blank
    // status does not mark the bill as paid.
    EXPECT_EQ(rows("SELECT subtotal, total, balance_due FROM bills"), (test::TextRows{{"50.0", "50.0", "50.0"}}));
    EXPECT_EQ(net_cents("2000"), -5000);
    EXPECT_EQ(net_cents("5000"), 5000);
}

// A document without a due date is due when its party's terms say, the
// company's default when the party has none, as the forms set it.
TEST_F(DataImportDocumentsTest, DueDatesFollowThePartysTerms) {
    // Terms of 0 and no terms are different cases. Acme Corp is due on the day of the invoice
    // itself, while Jane Doe and Rent Co, with NULL, take the company's 45 days.
    exec("UPDATE customers SET payment_terms = 0 WHERE company_name = 'Acme Corp';"
         "UPDATE customers SET payment_terms = NULL WHERE last_name = 'Doe';"
         "UPDATE vendors SET payment_terms = 15 WHERE company_name = 'Supplies Inc';"
         "UPDATE vendors SET payment_terms = NULL WHERE company_name = 'Rent Co';"
         "UPDATE company_settings SET default_payment_terms = 45");
    json::Value r = import("invoices",
                           kInvoiceHeader + "T-1,Acme Corp,2024-05-01,,Work,1,10,,,,\n"
                                            "T-2,Jane Doe,2024-05-01,,Work,1,10,,,,\n"
                                            "T-3,Acme Corp,2024-05-01,2024-06-30,Work,1,10,,,,\n",
                           kInvoiceKeys);
    EXPECT_THAT(errors(r), IsEmpty());
    // T-2 is due 45 days after May 1, on June 15. T-3 has its own due date, which wins over the
    // customer's terms of 0.
    EXPECT_EQ(rows("SELECT invoice_number, due_date FROM invoices ORDER BY id"),
              (test::TextRows{{"T-1", "2024-05-01"}, {"T-2", "2024-06-15"}, {"T-3", "2024-06-30"}}));
    json::Value b = import("bills",
                           kBillHeader + "B-1,Supplies Inc,2024-05-01,,Paper,1,10,,,\n"
                                         "B-2,Rent Co,2024-05-01,,May,1,900,,,\n",
                           kBillKeys);
    EXPECT_THAT(errors(b), IsEmpty());
    // 15 days from May 1 give May 16 for Supplies Inc; Rent Co falls back to 45 days and June 15.
    EXPECT_EQ(rows("SELECT bill_number, due_date FROM bills ORDER BY id"),
              (test::TextRows{{"B-1", "2024-05-16"}, {"B-2", "2024-06-15"}}));
}

// A void invoice is saved, posted and voided in its one transaction, as one
// voided by hand: its sale and the reversal both stand in the journal.
TEST_F(DataImportDocumentsTest, VoidInvoicesArriveVoidWithTheirSaleReversed) {
    // The note of V-1 is quoted because it holds a line break, which must neither end the row nor
    // get lost. The status is written once as "Void" and once as "void", and both must be
    // understood.
    const std::string file = kInvoiceHeader + "V-1,Acme Corp,2024-06-01,,Work,2,50,,5,Void,\"Call first\nthen ship\"\n"
                                              "V-2,Jane Doe,2024-06-02,,Work,1,10,,,void,\n"
                                              "V-3,Nobody,2024-06-02,,Work,1,10,,,Void,\n";
    json::Value r = import("invoices", file, kInvoiceKeys);
    EXPECT_EQ(r["imported"], 2);
    // The note spans two lines, so the third document starts on line 5.
    EXPECT_THAT(errors(r), ElementsAre("5: Invoice 'V-3': customer 'Nobody' not found (import customers first)"));
    // Voiding clears what is owed but keeps the total: V-1 still shows 2 x 50 + 5 = 105.00 with
    // nothing open and nothing paid. A blank note is stored as NULL, not as empty text.
    EXPECT_EQ(rows("SELECT invoice_number, status, total, balance_due, amount_paid, notes FROM invoices ORDER BY id"),
              (test::TextRows{{"V-1", "void", "105.0", "0.0", "0.0", "Call first\nthen ship"},
                              {"V-2", "void", "10.0", "0.0", "0.0", "NULL"}}));
    // Two invoices with a sale and a reversal each make four entries. The refused V-3 adds none.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM journal_entries"), 4);
    // The accounts come back to zero because the reversal cancels the sale: for V-1, 105.00 on
    // 1100 is taken back, as are 5.00 on 2200 and 100.00 on 4000.
    for (const char* account : {"1100", "2200", "4000"}) EXPECT_EQ(net_cents(account), 0) << account;
    EXPECT_EQ(count("sales_tax_collected"), 0);
}

// A generated book of documents in every status and both date forms, a
// share of them refused. Afterwards the ledger holds exactly the accepted
// ones, each invoice as the invoice form would have made it.
TEST_F(DataImportDocumentsTest, GeneratedFileAgreesWithTheLedger) {
    // The fixed seed makes each run build the same file. The values depend on the order of the
    // calls to pick, so a call added or moved changes the documents that come after it.
    std::mt19937 rng(20240601);
    // Gives 0 to n - 1, and n must be above zero. The remainder is used instead of a standard
    // distribution, whose results may differ between libraries, while the numbers of mt19937
    // itself are fixed by the standard.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* statuses[] = {"Draft", "Sent", "Paid", "Unpaid", "Void", "paid in full"};
    // What the file says of one accepted invoice. Money is held in whole cents so that sums stay
    // exact, and the lines are in the form create_invoice takes, ready for the comparison at the
    // end.
    struct Expected {
        std::int64_t subtotal = 0, tax = 0;
        std::string status;
        std::vector<InvoiceLineItem> lines;
        std::string date;
    };
    std::map<std::string, Expected> accepted;
    // Expected balances in cents, debit less credit as net_cents gives them, so sales tax and
    // revenue run below zero.
    std::int64_t receivable = 0, checking = 0, sales_tax = 0, revenue = 0;
    std::string file = kInvoiceHeader;
    int refused = 0;
    for (int i = 1; i <= 60; ++i) {
        const std::string number = fmt::format("G-{}", i);
        const char* status = statuses[pick(6)];
        // Days stop at 28 so that each date exists in whichever month is drawn; only the months
        // spoiled below are invalid.
        const int month = 1 + pick(12), day = 1 + pick(28);
        const std::string iso = fmt::format("2024-{:02}-{:02}", month, day);
        // The refusals follow from i and not from chance: a bad date for 5, 18, 31, 44 and 57, and
        // an unknown customer for 4, 15, 26, 37, 48 and 59. They never meet, so 11 invoices are
        // refused and 49 accepted.
        const bool bad_date = i % 13 == 5;
        std::string date = pick(2) ? iso : fmt::format("{}/{}/2024", month, day);
        // Months 13 to 22 do not exist. The import must refuse such a date rather than swap month
        // and day, which would make 13/5/2024 the 13th of May.
        if (bad_date) date = fmt::format("{}/{}/2024", 13 + pick(10), day);
        const bool unknown = i % 11 == 4;
        const std::string customer = unknown ? "Nobody" : pick(2) ? "Acme Corp" : "Jane Doe";
        Expected e;
        e.status = status;
        e.date = iso;
        const int lines = 1 + pick(3);
        for (int n = 1; n <= lines; ++n) {
            const int quantity = 1 + pick(4);
            const std::int64_t cents = 100 + pick(90000);
            const std::int64_t tax = pick(3) == 0 ? 0 : pick(5000);
            const bool by_amount = pick(2) == 1;
            // The drawn cents mean either the amount of the whole line or the price of one unit.
            // With 1250 and a quantity of 3 the net is 12.50 in the first case and 37.50 in the
            // second.
            const std::int64_t net = by_amount ? cents : cents * quantity;
            // Only one of price and amount is filled in, so the import has to work out the other.
            // Cents are padded to two digits, or 1205 would be written as 12.5 instead of 12.05.
            file += fmt::format(
                "{},{},{},,Item {},{},{},{},{},{},\n", number, customer, date, n, quantity,
                by_amount ? "" : fmt::format("{}.{:02}", cents / 100, cents % 100),
                !by_amount        ? ""
                : cents >= 100000 ? fmt::format("\"${},{:03}.{:02}\"", cents / 100000, cents / 100 % 1000, cents % 100)
                                  : fmt::format("${}.{:02}", cents / 100, cents % 100),
                fmt::format("{}.{:02}", tax / 100, tax % 100), status);
            e.subtotal += net;
            e.tax += tax;
            InvoiceLineItem l;
            l.description = fmt::format("Item {}", n);
            l.quantity = quantity;
            // The import has to reach the same price from the amount in the file: 12.50 over a
            // quantity of 4 is 3.125. It is left unrounded, because prices are compared exactly at
            // the end.
            l.unit_price = by_amount ? static_cast<double>(cents) / 100 / quantity : static_cast<double>(cents) / 100;
            l.tax_amount = Money::from_cents(tax);
            l.line_order = n;
            e.lines.push_back(l);
        }
        // Only "paid in full" is changed here. The other statuses keep their capitals, which is
        // why the test below looks for "Sent", "Paid" and "paid".
        const std::string lower = e.status == "paid in full" ? "paid" : e.status;
        // The rows are already in the file at this point, so the import still meets them, but they
        // add nothing to the expected balances or to the map.
        if (unknown || bad_date) {
            ++refused;
            continue;
        }
        const std::int64_t total = e.subtotal + e.tax;
        // Drafts and "Unpaid" invoices post nothing, and a void one cancels itself, so only these
        // statuses move a balance. A paid invoice of 100.00 with 5.00 tax gives -500 on sales tax,
        // -10000 on revenue and 10500 on checking; its receivable is opened and closed again.
        if (lower == "Sent" || lower == "Paid" || lower == "paid") {
            sales_tax -= e.tax;
            revenue -= e.subtotal;
            if (lower == "Sent") receivable += total;
            else checking += total;
        }
        // The entry is moved away here, so anything taken from its sums has to be computed before
        // this line.
        accepted[number] = std::move(e);
    }
    // Bills: every third a paid one; Rent Co books to its own account.
    std::string bills = kBillHeader;
    std::int64_t payable = 0, cogs = 0, rent = 0;
    for (int i = 1; i <= 30; ++i) {
        const bool paid = i % 3 == 0;
        const bool to_rent = i % 4 == 0;
        const std::int64_t a = 1000 + pick(50000), b = 100 + pick(900);
        // Each bill has two rows. The second carries only the number, a description and an amount,
        // and must take vendor, date and status from the first. Both date parts are derived from i
        // and stay within 12 and 28.
        bills += fmt::format("B-{},{},{}/{}/2024,,Stock,2,{}.{:02},,{},\nB-{},,,,Freight,,,{}.{:02},,\n", i,
                             to_rent ? "Rent Co" : "Supplies Inc", 1 + i % 12, 1 + i % 28, a / 100, a % 100,
                             paid ? "Paid" : "Unpaid", i, b / 100, b % 100);
        // Two units at price a and one line of amount b: with a = 1000 and b = 100 the bill comes
        // to 21.00.
        const std::int64_t total = 2 * a + b;
        (to_rent ? rent : cogs) += total;
        // A paid bill leaves the payable at zero and takes its total out of checking, the same
        // account the paid invoices went into. An unpaid one stays as a credit on the payable.
        if (paid) checking -= total;
        else payable -= total;
    }

    json::Value r = import("invoices", file, kInvoiceKeys);
    EXPECT_EQ(r["total_rows"], 60);
    EXPECT_EQ(r["imported"], static_cast<int>(accepted.size()));
    EXPECT_EQ(r["skipped"], refused);
    json::Value rb = import("bills", bills, kBillKeys);
    EXPECT_THAT(errors(rb), IsEmpty());
    EXPECT_EQ(rb["imported"], 30);

    // Looks for entries whose own debits and credits differ. The account totals below could still
    // agree if two entries were wrong by opposite amounts.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM journal_entries e WHERE "
                                  "(SELECT SUM(CAST(ROUND(debit_amount * 100) AS INTEGER)) - "
                                  "SUM(CAST(ROUND(credit_amount * 100) AS INTEGER)) FROM journal_entry_lines "
                                  "WHERE journal_entry_id = e.id) != 0"),
              0);
    EXPECT_EQ(net_cents("1100"), receivable);
    // Checking holds paid invoices less paid bills, so it is right only if both imports booked
    // their payments.
    EXPECT_EQ(net_cents("1010"), checking);
    EXPECT_EQ(net_cents("2000"), payable);
    EXPECT_EQ(net_cents("2200"), sales_tax);
    EXPECT_EQ(net_cents("4000"), revenue);
    EXPECT_EQ(net_cents("5000"), cogs);
    EXPECT_EQ(net_cents("6200"), rent);
    // Paid documents are paid by payments, and leave nothing open.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM invoices WHERE status = 'paid' AND "
                                  "(balance_due != 0 OR amount_paid != total OR id NOT IN "
                                  "(SELECT invoice_id FROM payments))"),
              0);
    // Every third of 30 bills is paid, which makes 10.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM bills WHERE status = 'paid'"), 10);
    // Holds for open bills as well: with no payments the sum is NULL, and COALESCE turns it into
    // the 0 that amount_paid must show.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM bills b WHERE balance_due != total - amount_paid OR "
                                  "amount_paid != (SELECT COALESCE(SUM(amount), 0) FROM bill_payments "
                                  "WHERE bill_id = b.id)"),
              0);

    // Each imported invoice equals the one the invoice service makes of
    // the same lines.
    for (const auto& [number, e] : accepted) {
        // The loop has to come after the ledger checks, because each round stores another invoice
        // and moves the balances compared above.
        const auto id = value<std::int64_t>("SELECT id FROM invoices WHERE invoice_number = ?1", number);
        auto imported = sales::load_invoice(*db, id);
        ASSERT_TRUE(imported) << number;
        Invoice twin;
        twin.customer_id = imported->customer_id;
        twin.invoice_date = imported->invoice_date;
        twin.due_date = imported->due_date;
        // Paid and void are states an invoice reaches after it is sent, by a payment or a
        // reversal. The twin is therefore made as sent; its totals do not depend on that later
        // step.
        twin.status = imported->status == InvoiceStatus::paid || imported->status == InvoiceStatus::void_
                          ? InvoiceStatus::sent
                          : imported->status;
        twin.line_items = e.lines;
        auto made = sales::create_invoice(*db, twin);
        ASSERT_TRUE(made) << made.error().display();
        EXPECT_EQ(imported->invoice_date, e.date) << number;
        EXPECT_EQ(imported->subtotal, made->subtotal) << number;
        // Checked against the cents drawn for the file as well, so a mistake shared by the import
        // and the invoice service would still be seen.
        EXPECT_EQ(imported->subtotal, Money::from_cents(e.subtotal)) << number;
        EXPECT_EQ(imported->tax_amount, made->tax_amount) << number;
        EXPECT_EQ(imported->total, made->total) << number;
        // Stops the test when the counts differ, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(imported->line_items.size(), made->line_items.size()) << number;
        for (std::size_t n = 0; n < made->line_items.size(); ++n) {
            EXPECT_EQ(imported->line_items[n].line_total, made->line_items[n].line_total) << number;
            EXPECT_EQ(imported->line_items[n].unit_price, made->line_items[n].unit_price) << number;
        }
    }
}

}  // namespace
