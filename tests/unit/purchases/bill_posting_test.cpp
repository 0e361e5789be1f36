// Bill posting, bill payments and bill voids, on bill rows the tests write
// the way purchases stores them.
#include "services/purchases/bill_posting.hpp"
#include "core/dates.hpp"
#include "db/transaction.hpp"
#include "services/ledger/journal.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

// Posts bills, payments and voids through the purchases functions, then reads back the bill row,
// the journal entries and the account balances to see that they agree. The helpers insert a bill
// first and post it second, because posting works on a loaded bill with an id and stores its entry
// on the row. Bills are loaded again before a call, so a payment or void sees what earlier steps
// changed. Expected lines read account:debit:credit, and balances count debits as positive, so an
// open payable on 2000 shows as a negative number.
class BillPostingTest : public test::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        acme = vendor("Acme");
    }
    // A saved bill booked as bill creation books it.
    std::int64_t create_bill(const std::string& number, const std::string& date, double total,
                             const std::vector<BillLine>& lines) {
        // The row has to exist before the sync, which needs the bill's id and links the entry to
        // it. A failed sync is reported with EXPECT because ASSERT cannot be used in a function
        // that returns a value.
        std::int64_t id = insert_bill(acme, number, date, total, lines);
        auto r = purchases::sync_bill_entry(*db, load_bill(id));
        EXPECT_TRUE(r) << r.error().message;
        return id;
    }
    // Loads the bill at the moment of paying, so a second payment builds on the first one's
    // amount_paid. Without a bank account the money is credited to 1010. On success the result is
    // the id that the payment's journal entry carries as source_id.
    Result<std::int64_t> pay(std::int64_t bill_id, double amount, std::optional<std::int64_t> bank = std::nullopt) {
        BillPayment p;
        p.bill_id = bill_id;
        p.payment_date = "2025-04-15";
        p.amount = Money::round(amount);
        p.bank_account_id = bank;
        return purchases::post_bill_payment(*db, p, load_bill(bill_id));
    }
    std::string status(std::int64_t bill_id) {
        return value<std::string>("SELECT status FROM bills WHERE id = ?1", bill_id);
    }
    // Reads the link from the stored row, so the result is empty for a bill that was never posted
    // and again after a void or a sync that removed its entry.
    std::optional<std::int64_t> entry_of(std::int64_t bill_id) { return load_bill(bill_id).journal_entry_id; }
    std::int64_t acme = 0;
};

TEST_F(BillPostingTest, BillEntryDebitsItsLinesAndCreditsPayables) {
    std::int64_t id = create_bill("BILL-0001", "2025-04-01", 158, {{"6200", 100}, {"6400", 50}});
    // Stops the test here if there is no entry, since the next line dereferences the optional.
    ASSERT_TRUE(entry_of(id));
    auto e = ledger::load_journal_entry(*db, *entry_of(id));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->description, "Bill BILL-0001 - Acme");
    EXPECT_EQ(e->entry_date, "2025-04-01");
    EXPECT_EQ(e->source_type, "bill");
    EXPECT_EQ(e->source_id, id);
    // The lines add up to 150 against a total of 158. The remaining 8.00 is debited to the first
    // line's account, 6200, as a line of its own, and the payables credit for the full total comes
    // last.
    EXPECT_THAT(lines_of(*e->id),
                ElementsAre("6200:100.00:0.00", "6400:50.00:0.00", "6200:8.00:0.00", "2000:0.00:158.00"));
    std::vector<std::string> texts;
    // Putting line_order in front of the text checks the numbering, which starts at 1, together
    // with the descriptions.
    for (const auto& l : e->lines) texts.push_back(std::to_string(l.line_order) + " " + l.description.value_or(""));
    EXPECT_THAT(texts, ElementsAre("1 Bill BILL-0001 - Item 1", "2 Bill BILL-0001 - Item 2",
                                   "3 Bill BILL-0001 - tax/other", "4 Bill BILL-0001 - Accounts Payable"));
    EXPECT_EQ(balance("2000"), -158);
}

TEST_F(BillPostingTest, SmallLinesAndDifferences) {
    struct Case {
        double total;
        std::vector<BillLine> lines;
        std::vector<std::string> booked;  // empty: not posted at all
    };
    const Case cases[] = {
        // Within half a cent of the lines: no difference line.
        {150.004, {{"6200", 100}, {"6400", 50}}, {"6200:100.00:0.00", "6400:50.00:0.00", "2000:0.00:150.00"}},
        // A line under half a cent is left out; its account still takes
        // the difference as the first line's.
        {10, {{"6300", 0.004}, {"6400", 9}}, {"6400:9.00:0.00", "6300:1.00:0.00", "2000:0.00:10.00"}},
        // Lines above the total give a negative difference.
        {100, {{"6200", 120}}, {"6200:120.00:0.00", "6200:-20.00:0.00", "2000:0.00:100.00"}},
        // A bill without lines books its total on payables both ways.
        {30, {}, {"2000:30.00:0.00", "2000:0.00:30.00"}},
        {0.004, {{"6200", 0.004}}, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::int64_t id = create_bill("B-" + std::to_string(++n), "2025-04-01", c.total, c.lines);
        auto e = entry_of(id);
        // A missing entry is turned into an empty list, so the 0.004 bill can be compared like the
        // others: its total rounds to nothing, the sync succeeds and no entry is linked.
        EXPECT_EQ(e ? lines_of(*e) : std::vector<std::string>{}, c.booked) << n;
    }
}

TEST_F(BillPostingTest, PaymentsMoveTheBillAndPostTheirEntries) {
    std::int64_t id = create_bill("BILL-0002", "2025-04-01", 100, {{"6200", 100}});
    auto first = pay(id, 40);
    ASSERT_TRUE(first) << first.error().message;
    Bill b = load_bill(id);
    EXPECT_EQ(b.amount_paid, 40);
    EXPECT_EQ(b.balance_due, 60);
    EXPECT_EQ(status(id), "partial");
    ASSERT_TRUE(pay(id, 60));
    EXPECT_EQ(status(id), "paid");
    EXPECT_EQ(load_bill(id).balance_due, 0);

    // Both payments use the same description, so the count shows that each posted its own entry
    // instead of changing a shared one.
    auto entries =
        value<std::int64_t>("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'bill_payment' AND description = "
                            "'Payment for Bill BILL-0002'");
    EXPECT_EQ(entries, 2);
    // Finds the 40.00 entry through the payment id that pay() returned, which keeps it apart from
    // the 60.00 one.
    auto e = value<std::int64_t>("SELECT id FROM journal_entries WHERE source_type = 'bill_payment' AND source_id = ?1",
                                 *first);
    EXPECT_THAT(lines_of(e), ElementsAre("2000:40.00:0.00", "1010:0.00:40.00"));
    // The bill credited 100 to payables and the payments debited 40 and 60, which leaves 0 there
    // and -100 on 1010.
    EXPECT_EQ(balance("2000"), 0);
    EXPECT_EQ(balance("1010"), -100);

    // One cent over the balance (the caller allows it) still reads paid.
    std::int64_t small = create_bill("BILL-0003", "2025-04-01", 100, {{"6200", 100}});
    // Posting does not cap a payment at the balance due; here 100.01 is accepted against 100. The
    // zero amount below is still refused.
    ASSERT_TRUE(pay(small, 100.01));
    EXPECT_EQ(status(small), "paid");
    EXPECT_FALSE(pay(small, 0));
}

TEST_F(BillPostingTest, PaidOnlyWhenNothingIsLeftInCents) {
    struct Case {
        double total;
        std::vector<double> payments;
        const char* status;
    };
    // The status is decided on what is left in whole cents. 1.10 less 1.09 leaves 0.01 and stays
    // partial, while 1.101 less 1.10 leaves 0.001, which is under half a cent and counts as paid.
    const Case cases[] = {
        // 1.10 - 1.00 - 0.10 leaves 8e-17 in binary: nothing is due.
        {1.10, {1.00, 0.10}, "paid"}, {1.10, {1.00}, "partial"}, {1.10, {1.09}, "partial"},  // a cent left is owed
        {1.101, {1.10}, "paid"},  // a file from before whole cents: its total reads 1.10
        {1.10, {0.60, 0.51}, "paid"},  // a payment past the balance
    };
    int n = 0;
    for (const auto& c : cases) {
        // The one line equals the total, so the entry has no difference line and the case depends
        // on the payments alone.
        std::int64_t id = create_bill("BILL-P" + std::to_string(++n), "2025-04-01", c.total, {{"6200", c.total}});
        for (double p : c.payments) ASSERT_TRUE(pay(id, p)) << n;
        EXPECT_EQ(status(id), c.status) << n;
    }
}

TEST_F(BillPostingTest, PaymentFromABankAccountCreditsItsLedgerAccount) {
    std::int64_t id = create_bill("BILL-0005", "2025-04-01", 80, {{"6200", 80}});
    // Ledger account id 3 is the account numbered 1020 in the test chart, which is why the credit
    // is looked for there and not on the default 1010.
    std::int64_t bank = exec("INSERT INTO bank_accounts (name, ledger_account_id) VALUES ('Savings', 3)");
    ASSERT_TRUE(pay(id, 30, bank));
    EXPECT_EQ(balance("1020"), -30);
    // The payment row names the bank account, so an unknown one is the
    // database's refusal before any lookup.
    auto missing = pay(id, 10, 99);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "Not found: Bank account 99 not found");
    EXPECT_EQ(load_bill(id).amount_paid, 30);  // the failed payment left nothing
    EXPECT_EQ(count("bill_payments"), 1);
}

TEST_F(BillPostingTest, VoidReversesRefundsAndZeroes) {
    std::int64_t id = create_bill("BILL-0006", "2025-03-20", 100, {{"6200", 100}});
    ASSERT_TRUE(pay(id, 60));
    // Has to be read before the void, which clears the bill's link to its entry.
    std::int64_t bill_entry = *entry_of(id);
    ASSERT_TRUE(purchases::post_bill_void(*db, load_bill(id), dates::local_today_iso()));

    Bill b = load_bill(id);
    EXPECT_EQ(status(id), "void");
    EXPECT_EQ(b.balance_due, 0);
    EXPECT_EQ(b.amount_paid, 0);
    EXPECT_FALSE(b.journal_entry_id);
    auto rev = value<std::int64_t>("SELECT id FROM journal_entries WHERE description = 'Void Bill BILL-0006'");
    // The reversal takes the bill's own date, while the refund further down takes the date passed
    // to the void.
    EXPECT_EQ(value<std::string>("SELECT entry_date FROM journal_entries WHERE id = ?1", rev), "2025-03-20");
    // The reversal keeps the order of the original lines and swaps debit and credit.
    EXPECT_THAT(lines_of(rev), ElementsAre("6200:0.00:100.00", "2000:100.00:0.00"));
    auto refund = value<std::int64_t>(
        "SELECT id FROM journal_entries WHERE description = 'Refund for voided Bill BILL-0006' AND source_type = "
        "'refund' AND source_id = ?1",
        id);
    EXPECT_EQ(value<std::string>("SELECT entry_date FROM journal_entries WHERE id = ?1", refund),
              dates::local_today_iso());
    // The 60 already paid goes back to 1010 and is credited to payables. On 2000 the four postings
    // are -100, +60, +100 and -60, which is why it ends at zero.
    EXPECT_THAT(lines_of(refund), ElementsAre("1010:60.00:0.00", "2000:0.00:60.00"));
    // Expense, payable and cash add up to nothing after the void.
    for (const char* n : {"6200", "2000", "1010"}) EXPECT_EQ(balance(n), 0) << n;
    EXPECT_NE(bill_entry, rev);

    // An unpaid bill that was never posted only changes its status.
    std::int64_t draft = insert_bill(acme, "BILL-0007", "2025-03-20", 0, {});
    std::int64_t before = count("journal_entries");
    ASSERT_TRUE(purchases::post_bill_void(*db, load_bill(draft), dates::local_today_iso()));
    EXPECT_EQ(count("journal_entries"), before);
    EXPECT_EQ(status(draft), "void");
}

TEST_F(BillPostingTest, RefusedPaymentsAndUnsavedBillsWriteNothing) {
    std::int64_t bill = create_bill("BILL-0020", "2025-04-01", 50, {{"6200", 50}});
    // Counted after the bill's own entry is posted, so any later difference would come from a
    // refused call.
    std::int64_t entries = count("journal_entries");
    struct Case {
        double amount;
        std::optional<std::int64_t> bank;
        const char* error;
    };
    const Case cases[] = {
        {0, std::nullopt, "Validation error: Payment amount must be positive"},
        {-5, std::nullopt, "Validation error: Payment amount must be positive"},
        // An unknown bank account is refused by the payment row's reference.
        {10, 999, "Not found: Bank account 999 not found"},
    };
    for (const auto& c : cases) {
        auto r = pay(bill, c.amount, c.bank);
        ASSERT_FALSE(r) << c.amount;
        EXPECT_EQ(r.error().display(), c.error);
    }
    EXPECT_EQ(count("bill_payments"), 0);
    EXPECT_EQ(status(bill), "unpaid");
    EXPECT_EQ(count("journal_entries"), entries);

    Bill unsaved = load_bill(bill);
    // Everything but the id stays valid, so the refusals below can come from the missing id alone.
    unsaved.id.reset();
    auto posted = purchases::post_bill(*db, unsaved);
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().display(), "Validation error: Bill ID required");
    auto voided = purchases::post_bill_void(*db, unsaved, dates::local_today_iso());
    ASSERT_FALSE(voided);
    EXPECT_EQ(voided.error().display(), "Validation error: Bill ID required");
    EXPECT_EQ(count("journal_entries"), entries);
}

TEST_F(BillPostingTest, MissingPayablesFailsWithoutLeavingAnything) {
    std::int64_t unpaid = create_bill("BILL-0010", "2025-04-01", 50, {{"6200", 50}});
    std::int64_t paid = create_bill("BILL-0011", "2025-04-01", 70, {{"6200", 70}});
    ASSERT_TRUE(pay(paid, 70));
    // Must follow the bills and the payment above, which need 2000 to post. From here on a lookup
    // of that account fails as not found.
    deactivate("2000");
    std::int64_t entries = count("journal_entries");

    // Inserted directly because create_bill would report the expected sync failure as a test
    // failure.
    std::int64_t fresh = insert_bill(acme, "BILL-0012", "2025-04-02", 20, {{"6200", 20}});
    auto posted = purchases::sync_bill_entry(*db, load_bill(fresh));
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().display(), "Not found: Account 2000 not found");

    auto paying = pay(unpaid, 10);
    ASSERT_FALSE(paying);
    EXPECT_EQ(paying.error().display(), "Not found: Account 2000 not found");
    // The one row is the payment of 70 made during preparation; the refused payment of 10 left
    // none behind.
    EXPECT_EQ(count("bill_payments"), 1);
    EXPECT_EQ(status(unpaid), "unpaid");
    EXPECT_EQ(load_bill(unpaid).balance_due, 50);

    // The void of an unpaid bill copies stored lines and needs no lookup;
    // a paid one fails at its refund.
    auto refund = purchases::post_bill_void(*db, load_bill(paid), dates::local_today_iso());
    ASSERT_FALSE(refund);
    EXPECT_EQ(refund.error().display(), "Not found: Account 2000 not found");
    EXPECT_EQ(status(paid), "paid");
    // The unchanged count shows that a void failing at its refund keeps no reversal either: the
    // void takes effect as a whole or not at all.
    EXPECT_EQ(count("journal_entries"), entries);
    ASSERT_TRUE(purchases::post_bill_void(*db, load_bill(unpaid), dates::local_today_iso()));
    EXPECT_EQ(status(unpaid), "void");
}

TEST_F(BillPostingTest, EditRepostsWhenDateAccountOrAmountsChange) {
    std::int64_t id = create_bill("BILL-0020", "2025-05-01", 150, {{"6200", 100}, {"6400", 50}});
    // Loads the bill anew on each call so that direct edits to its rows are seen. An empty result
    // can mean that no entry remains, and a failure would look the same, so the EXPECT inside
    // tells them apart.
    auto sync = [&] {
        auto r = purchases::sync_bill_entry(*db, load_bill(id));
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(std::nullopt);
    };
    std::int64_t first = *entry_of(id);

    // Nothing the ledger books changed: the entry stays.
    EXPECT_EQ(sync(), first);
    EXPECT_EQ(count("journal_entries"), 1);

    struct Edit {
        const char* what;
        std::string date;
        double total;
        std::vector<BillLine> lines;
        std::vector<std::string> booked;
    };
    // The edits build on one another: each starts from the state the one before it left and
    // changes a single aspect, so a new entry can be put down to that aspect.
    const Edit edits[] = {
        {"account moved, same total",
         "2025-05-01",
         150,
         {{"6300", 100}, {"6400", 50}},
         {"6300:100.00:0.00", "6400:50.00:0.00", "2000:0.00:150.00"}},
        {"amounts moved, same total",
         "2025-05-01",
         150,
         {{"6300", 90}, {"6400", 60}},
         {"6300:90.00:0.00", "6400:60.00:0.00", "2000:0.00:150.00"}},
        {"date moved",
         "2025-05-09",
         150,
         {{"6300", 90}, {"6400", 60}},
         {"6300:90.00:0.00", "6400:60.00:0.00", "2000:0.00:150.00"}},
        {"total moved",
         "2025-05-09",
         160,
         {{"6300", 90}, {"6400", 60}},
         {"6300:90.00:0.00", "6400:60.00:0.00", "6300:10.00:0.00", "2000:0.00:160.00"}},
    };
    std::int64_t previous = first;
    for (const auto& e : edits) {
        {
            // The inner block ends the lock before the lines are rewritten and the sync uses the
            // database.
            auto g = db->lock();
            ASSERT_TRUE(g->execute("UPDATE bills SET bill_date = ?1, total = ?2, balance_due = ?2 WHERE id = ?3",
                                   e.date, e.total, id));
        }
        write_bill_lines(id, e.lines);
        auto now = sync();
        ASSERT_TRUE(now) << e.what;
        EXPECT_NE(*now, previous) << e.what;
        EXPECT_EQ(entry_of(id), now) << e.what;
        EXPECT_THAT(lines_of(*now), ::testing::ElementsAreArray(e.booked)) << e.what;
        // A reversal is dated like the entry it cancels. The first three edits all replace entries
        // dated 2025-05-01 and the reversals share one description, so the check asks for at least
        // one match, not exactly one.
        auto reversed = value<std::int64_t>(
            "SELECT COUNT(*) FROM journal_entries WHERE source_type = 'reversal' AND description = 'Reversal of Bill "
            "BILL-0020' AND entry_date = (SELECT entry_date FROM journal_entries WHERE id = ?1)",
            previous);
        EXPECT_GE(reversed, 1) << e.what;
        previous = *now;
    }
    // Only the last entry is left standing on the books.
    EXPECT_EQ(balance("6200"), 0);
    // 90 from the line plus the 10 difference between the total of 160 and the lines' 150, which
    // goes to the first line's account.
    EXPECT_EQ(balance("6300"), 100);
    EXPECT_EQ(balance("6400"), 60);
    EXPECT_EQ(balance("2000"), -160);

    // A total brought to zero leaves the bill without an entry.
    {
        auto g = db->lock();
        ASSERT_TRUE(g->execute("UPDATE bills SET total = 0 WHERE id = ?1", id));
    }
    write_bill_lines(id, {});
    EXPECT_EQ(sync(), std::nullopt);
    EXPECT_EQ(balance("2000"), 0);
}

TEST_F(BillPostingTest, EditOfAVoidBillReversesOnlyWithoutPayments) {
    std::int64_t quiet = create_bill("BILL-0030", "2025-05-01", 40, {{"6200", 40}});
    std::int64_t paid = create_bill("BILL-0031", "2025-05-01", 40, {{"6200", 40}});
    ASSERT_TRUE(pay(paid, 10));
    // Sets the status directly on both bills, bypassing post_bill_void, so their entries are still
    // linked when the sync meets them.
    exec("UPDATE bills SET status = 'void'");
    // The fallback of -1 keeps a failed sync from passing as the expected empty result. The next
    // check uses an empty fallback for the same reason, as it expects an id.
    EXPECT_EQ(purchases::sync_bill_entry(*db, load_bill(quiet)).value_or(-1), std::nullopt);
    EXPECT_FALSE(entry_of(quiet));
    std::int64_t kept = *entry_of(paid);
    EXPECT_EQ(purchases::sync_bill_entry(*db, load_bill(paid)).value_or(std::nullopt), kept);
    // The bill without payments nets to 0 after its reversal; the other keeps its credit of 40
    // less the 10 paid.
    EXPECT_EQ(balance("2000"), -30);  // the paid bill's payable less its payment
}

}  // namespace
