// The books' invariant checker finds what is planted in a sound book: a
// payment that never reached its invoice, a journal line that unbalances
// its entry, and open bill totals that left their bills.
#include "unit/books/books_checker.hpp"
#include "core/json_write.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// Each test starts from one small, sound book and plants a disagreement in it with raw SQL, so
// that no service gets the chance to put it right. SetUp builds the book through the real
// commands, keeps the ids and the number the messages will carry, and stops unless the checker
// finds nothing. A test then runs broken_invariants on the same database and looks for its own
// message among those returned. One planted row can break several invariants at once, so the tests
// ask whether a message is contained and leave the rest of the list open.
class BooksChecker : public test::LedgerTest {
protected:
    // An invoice of 100.00 paid 40.00, a bill of 250.00 and a hand entry:
    // a book that holds every invariant.
    void SetUp() override {
        LedgerTest::SetUp();
        std::int64_t customer =
            call_ok("create_customer", R"({"customer": {"company_name": "Acme"}})")["id"].get<std::int64_t>();
        // Four units at 25 make the total of 100 that the tests quote. The reply is kept whole
        // because both the id and the number appear in the checker's messages.
        json::Value inv = call_ok(
            "create_invoice",
            json::to_text({{"invoice",
                            {{"invoice_number", "INV-1"},
                             {"customer_id", customer},
                             {"invoice_date", "2025-03-01"},
                             {"due_date", "2025-03-31"},
                             {"status", "sent"},
                             {"line_items", {{{"description", "Work"}, {"quantity", 4}, {"unit_price", 25}}}}}}}));
        invoice = inv["id"].get<std::int64_t>();
        number = inv["invoice_number"].get<std::string>();
        // Paying 40 of the 100 leaves amount_paid at 40 and balance_due at 60, the two stored
        // figures the first test sets against a third party to the sum: its own planted payment.
        call_ok(
            "record_payment",
            json::to_text({{"payment", {{"invoice_id", invoice}, {"payment_date", "2025-03-05"}, {"amount", 40}}}}));
        // This command answers with the bare id, where create_customer above answers with an
        // object holding one; hence the different reading.
        std::int64_t vendor = call_ok("create_vendor", R"({"vendor": {"company_name": "Supplier", "is_active": true}})")
                                  .get<std::int64_t>();
        call_ok("create_bill", json::to_text({{"bill",
                                               {{"bill_number", "B-1"},
                                                {"vendor_id", vendor},
                                                {"bill_date", "2025-03-02"},
                                                {"due_date", "2025-04-01"},
                                                {"status", "unpaid"},
                                                {"subtotal", 250},
                                                {"tax_amount", 0},
                                                {"total", 250},
                                                {"amount_paid", 0},
                                                {"balance_due", 250},
                                                {"line_items",
                                                 {{{"account_id", account("6300")},
                                                   {"description", "Power"},
                                                   {"quantity", 1},
                                                   {"unit_price", 250},
                                                   {"line_total", 250},
                                                   {"line_order", 0}}}}}}}));
        entry = call_ok("create_journal_entry",
                        json::to_text({{"entry",
                                        {{"entry_number", "JE-HAND"},
                                         {"entry_date", "2025-03-03"},
                                         {"is_posted", true},
                                         {"lines",
                                          {{{"account_id", account("6700")}, {"debit_amount", 12.5}},
                                           {{"account_id", account("1010")}, {"credit_amount", 12.5}}}}}}}))
                    .get<std::int64_t>();
        // Without this the tests could pass on a message that was there before anything was
        // planted. A fatal failure in SetUp also keeps the test body from running on an unsound
        // book.
        ASSERT_EQ(test::books::broken_invariants(*db), std::vector<std::string>{});
    }
    std::int64_t invoice = 0, entry = 0;
    std::string number;
};

TEST_F(BooksChecker, ReportsAPaymentThatSkipsAmountPaid) {
    // The row goes straight into payments, so the invoice still says 40 paid and 60 due while its
    // payments now add up to 40 + 10 = 50. No journal entry is made for it either, which gives the
    // third message.
    std::int64_t payment = exec(
        fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '2025-03-09', 10)", invoice));
    auto broken = test::books::broken_invariants(*db);
    EXPECT_THAT(broken, Contains(fmt::format("invoice {} ({}) amount_paid 40 != its payments 50", invoice, number)));
    EXPECT_THAT(broken,
                Contains(fmt::format("invoice {} ({}) balance_due 60 != total 100 - payments 50", invoice, number)));
    EXPECT_THAT(broken, Contains(fmt::format("payment {} is booked by entries none", payment)));
}

TEST_F(BooksChecker, ReportsAnUnbalancedJournalLine) {
    // One cent of debit on the hand entry makes 12.50 + 0.01 = 12.51 against credits of 12.50. The
    // same cent upsets the trial balance and the lines of account 6700, so one row has to show up
    // in three places.
    exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
                     "VALUES ({}, {}, 0.01, 0)",
                     entry, account("6700")));
    auto broken = test::books::broken_invariants(*db);
    EXPECT_THAT(broken, Contains(fmt::format(
                            "journal entry {} (JE-HAND) does not balance: debits 12.51 != credits 12.5", entry)));
    EXPECT_THAT(broken, Contains(HasSubstr("the trial balance does not balance")));
    // Its account's stored balance never saw the line.
    EXPECT_THAT(broken, Contains(AllOf(HasSubstr("account 6700 balance"), HasSubstr("its lines 12.51"))));
}

TEST_F(BooksChecker, ReportsOpenBillTotalsThatLeftTheBills) {
    // Totals are held in millionths, so adding 1 turns 250 into 250.000001, the smallest drift the
    // column can hold. Emptying vendor_open_balances plants a second disagreement, a missing row
    // instead of a wrong one.
    exec("UPDATE open_bill_day_totals SET balance_micros = balance_micros + 1; DELETE FROM vendor_open_balances");
    auto broken = test::books::broken_invariants(*db);
    EXPECT_THAT(broken, Contains(HasSubstr("has 1 open bills missing from the open bill totals")));
    // The day's key joins the status, the bill date and the due date. The count still agrees at 1,
    // so only the amount gives the drift away.
    EXPECT_THAT(broken, Contains("open bill totals hold 1 bills and 250.000001 for day unpaid|2025-03-02|2025-04-01, "
                                 "whose open bills are 1 and 250"));
}

TEST_F(BooksChecker, ReportsPartySumsThatLeftTheirDocuments) {
    // Three kinds of drift in one go: a sum off by a millionth (100000000 becomes 100000001), rows
    // missing altogether, and a count of 2 where one invoice exists. Each sits in a different
    // table, so that the messages stay apart.
    exec("UPDATE invoice_party_month_totals SET total_micros = total_micros + 1;"
         "DELETE FROM bill_party_month_totals; UPDATE invoice_party_year_totals SET invoice_count = 2");
    auto broken = test::books::broken_invariants(*db);
    // 100.00 billed on the invoice, 250.00 on the bill.
    EXPECT_THAT(broken, Contains(HasSubstr("invoice_party_month_totals ORDER BY 1, 2 holds 2025-03|1|1|100000001|")));
    EXPECT_THAT(broken, Contains(HasSubstr("bill_party_month_totals ORDER BY 1, 2 holds no more rows where its "
                                           "documents make 2025-03|")));
    EXPECT_THAT(broken, Contains(HasSubstr("invoice_party_year_totals ORDER BY 1, 2 holds 2025|1|2|")));
}

}  // namespace
