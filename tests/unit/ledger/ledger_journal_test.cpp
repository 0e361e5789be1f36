// Posting, reading and reversing journal entries.
#include "db/transaction.hpp"
#include "services/common/numbering.hpp"
#include "services/ledger/journal.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <regex>
#include <set>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

using JournalTest = test::LedgerTest;

// These cases call the posting service directly. Its balance message writes "debits" and "credits"
// in lower case, whereas the create command's message capitalises them, so the two texts can't be
// shared.
TEST_F(JournalTest, BalanceIsExactInCentsNotRawDoubles) {
    struct Case {
        std::vector<double> debits, credits;
        std::string refusal;  // empty: posted
    };
    // Several of these are a hair off in binary: 100.01 - 100.00 and
    // 0.11 - 0.10 are not exactly 0.01, and 0.1 + 0.2 is not 0.3. A cent
    // out is out: there is no tolerance.
    const std::string unbalanced = "Validation error: Journal entry does not balance: ";
    const Case cases[] = {
        {{100.00}, {100.01}, unbalanced + "debits (100.00) != credits (100.01)"},
        {{100.00}, {99.99}, unbalanced + "debits (100.00) != credits (99.99)"},
        {{0.11}, {0.10}, unbalanced + "debits (0.11) != credits (0.10)"},
        {{1000000.01}, {1000000.00}, unbalanced + "debits (1000000.01) != credits (1000000.00)"},
        {{0.1, 0.2}, {0.3}, ""},
        {{0.0}, {0.0}, ""},
        {{100.00}, {100.02}, unbalanced + "debits (100.00) != credits (100.02)"},
        // A fraction of a cent is refused on its line, before the balance.
        {{0.015}, {0.015}, "Validation error: Line 1 debit amount must be in whole cents"},
        {{5}, {2.5, 2.504}, "Validation error: Line 3 credit amount must be in whole cents"},
        // Sides ten trillion apart, and the largest amounts balancing.
        {std::vector<double>(10, 999999999999.99), {0.01}, unbalanced + "debits (9999999999999.90) != credits (0.01)"},
        {std::vector<double>(3, 999999999999.99), std::vector<double>(3, 999999999999.99), ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The raised counter also goes into the entry number, so no case can be refused for a
        // number already taken.
        SCOPED_TRACE(++n);
        std::vector<JournalEntryLine> lines;
        lines.reserve(c.debits.size() + c.credits.size());
        for (double d : c.debits) lines.push_back(debit(account("6200"), d));
        for (double k : c.credits) lines.push_back(credit(account("1010"), k));
        auto r = ledger::post_journal_entry(*db, entry("JE-T" + std::to_string(n), "2025-03-01", lines));
        EXPECT_EQ(r.has_value(), c.refusal.empty());
        if (!r) {
            EXPECT_EQ(r.error().display(), c.refusal);
        }
    }
    // The three cases without a refusal text: the sum of tenths, the zero entry and the largest
    // amounts.
    EXPECT_EQ(count("journal_entries"), 3);
}

// Checks the edges of the accepted range. 1e12 is already refused, while the test above posts
// 999999999999.99.
TEST_F(JournalTest, EveryPostingRefusesAmountsOutOfRange) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double debit, credit;
        std::string text;
    };
    // A NaN compares false with any number, so a check that only asks whether the amount exceeds a
    // limit would let it through. Minus infinity shows that the range is bounded below too.
    const Case cases[] = {
        {1e12, 1e12, "Validation error: Line 1 debit amount is out of range"},
        {5, -inf, "Validation error: Line 2 credit amount is out of range"},
        {std::nan(""), 0, "Validation error: Line 1 debit amount is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each side on a line of its own, debit first.
        JournalEntryLine d = debit(account("6200"), c.debit), k = credit(account("1010"), c.credit);
        // With Generated, posting may replace the entry number, but the amounts are still checked
        // and the error comes back unchanged.
        auto r = ledger::post_journal_entry(*db, entry("JE-R", "2025-03-01", {d, k}), ledger::EntryNumber::Generated);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.text);
    }
    // Counted before the last posting, which does store an entry. That one has -5 on both sides,
    // which balances; the create command would refuse it for its negative debit.
    EXPECT_EQ(count("journal_entries"), 0);
    // A service entry may still correct with a negative line.
    EXPECT_TRUE(ledger::post_journal_entry(
        *db, entry("JE-N", "2025-03-01", {debit(account("6200"), -5), credit(account("1010"), -5)})));
}

// With no lines both sides add up to zero and would balance, so this needs a check of its own.
TEST_F(JournalTest, EntryWithoutLinesIsRefusedBeforeAnyWrite) {
    auto r = ledger::post_journal_entry(*db, entry("JE-1", "2025-03-01", {}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Validation error: Journal entry must have at least one line");
    EXPECT_EQ(count("journal_entries"), 0);
}

TEST_F(JournalTest, PostingMovesBalancesAndReversalMirrorsIt) {
    // 110 is debited against credits of 100 and 10. The explicit line orders 1 to 3 are there to
    // be found again in the reversal.
    JournalEntry sale =
        entry("JE-S", "2025-02-10",
              {debit(account("1100"), 110, 1), credit(account("4000"), 100, 2), credit(account("2200"), 10, 3)});
    sale.source_type = "invoice";
    sale.source_id = 77;
    auto id = ledger::post_journal_entry(*db, sale);
    ASSERT_TRUE(id) << id.error().message;
    EXPECT_EQ(balance("1100"), 110);
    EXPECT_EQ(balance("4000"), -100);
    EXPECT_EQ(balance("2200"), -10);

    auto rev = ledger::post_reversing_entry(*db, *id, "Reversal of Invoice INV-1");
    ASSERT_TRUE(rev) << rev.error().message;
    auto r = ledger::load_journal_entry(*db, *rev);
    ASSERT_TRUE(r);
    // The reversal takes the date of the entry it reverses, not today's. It also keeps the source
    // id, while the source type becomes "reversal", so it can still be traced to document 77.
    EXPECT_EQ(r->entry_date, "2025-02-10");
    EXPECT_EQ(r->source_type, "reversal");
    EXPECT_EQ(r->source_id, 77);
    EXPECT_TRUE(r->is_posted);
    EXPECT_EQ(r->description, "Reversal of Invoice INV-1");
    // Each text is account, debit, credit. The sides are swapped and the amounts stay positive:
    // 1100 was debited 110 and is now credited 110.
    EXPECT_THAT(lines_of(*rev), ElementsAre("1100:0.00:110.00", "4000:100.00:0.00", "2200:10.00:0.00"));
    std::vector<std::int32_t> orders;
    for (const auto& l : r->lines) {
        orders.push_back(l.line_order);
        EXPECT_EQ(l.description, "Reversal of Invoice INV-1");
    }
    EXPECT_THAT(orders, ElementsAre(1, 2, 3));
    // Original and reversal cancel on each account, for example 110 - 110 on 1100.
    for (const char* n : {"1100", "4000", "2200"}) EXPECT_EQ(balance(n), 0) << n;
}

TEST_F(JournalTest, PostingJoinsTheCallersTransaction) {
    {
        auto g = db->lock();
        auto tx = db::Transaction::begin(g.connection());
        // The test has to own the transaction itself, or the rollback below would not show that
        // the posting had joined it.
        ASSERT_TRUE(tx && tx->owns());
        auto id = ledger::post_journal_entry(
            *db, entry("JE-1", "2025-01-01", {debit(account("6200"), 50), credit(account("1010"), 50)}));
        ASSERT_TRUE(id);
        // SQLite leaves autocommit mode while a transaction is open, so a true value here would
        // mean that the posting had ended the caller's transaction.
        EXPECT_FALSE(g->is_autocommit());  // nothing committed by the posting itself
        tx->rollback();
    }
    EXPECT_EQ(count("journal_entries"), 0);
    EXPECT_EQ(count("journal_entry_lines"), 0);
    // Balances are stored on the accounts and not worked out on reading, so they must be rolled
    // back together with the lines.
    EXPECT_EQ(balance("6200"), 0);
    EXPECT_EQ(balance("1010"), 0);
}

// The first line is good and only the second names a missing account, so a posting that applied
// lines one by one without undoing them would leave 50 on 6200.
TEST_F(JournalTest, LineOnMissingAccountLeavesNothingBehind) {
    auto r =
        ledger::post_journal_entry(*db, entry("JE-1", "2025-01-01", {debit(account("6200"), 50), credit(9999, 50)}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Not found: Account 9999 not found");
    EXPECT_EQ(count("journal_entries"), 0);
    EXPECT_EQ(balance("6200"), 0);
    // The failed posting must also close its own transaction; one left open would take in whatever
    // is written next.
    EXPECT_TRUE(db->lock()->is_autocommit());
}

TEST_F(JournalTest, ServiceNumbersAreJeAndEightHexDigits) {
    const std::regex form("JE-[0-9A-F]{8}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        auto n = numbering::new_journal_entry_number();
        EXPECT_TRUE(std::regex_match(n, form)) << n;
        seen.insert(n);
    }
    // Numbers are drawn at random from 16^8 values, so a repeat is possible though very unlikely.
    // More than 45 distinct out of 50 allows up to four repeats, yet fails for a generator that
    // keeps returning the same few.
    EXPECT_GT(seen.size(), 45u);
}

TEST_F(JournalTest, AccountsAreFoundByNumberAmongActiveOnes) {
    auto found = ledger::find_account_id_by_number(*db, "4200");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, account("4200"));
    // An inactive account gives the same error as one that does not exist, so postings that look
    // accounts up by number stop using it at once.
    deactivate("4200");
    auto gone = ledger::find_account_id_by_number(*db, "4200");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().display(), "Not found: Account 4200 not found");
    EXPECT_FALSE(ledger::find_account_id_by_number(*db, "42"));
}

TEST_F(JournalTest, ReadingAnEntry) {
    auto missing = ledger::load_journal_entry(*db, 42);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "Not found: Journal entry 42 not found");

    // The lines are handed over with the credit first but with line orders 2 and 1. Reading them
    // back as 6200, then 1010 shows that line_order decides, not the order of insertion.
    auto id = ledger::post_journal_entry(
        *db, entry("JE-1", "2025-01-01", {credit(account("1010"), 50, 2), debit(account("6200"), 50, 1)}));
    ASSERT_TRUE(id);
    auto e = ledger::load_journal_entry(*db, *id);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->lines.size(), 2u);
    EXPECT_EQ(e->lines[0].account_number, "6200");
    // Account names and numbers are not part of the posted lines, which carry only the account id;
    // reading the entry fills them in.
    EXPECT_EQ(e->lines[0].account_name, "Rent Expense");
    EXPECT_EQ(e->lines[0].journal_entry_id, *id);
    EXPECT_EQ(e->lines[1].account_number, "1010");
    EXPECT_EQ(e->lines[1].account_name, "Checking Account");
}

}  // namespace

namespace {

// A clash of numbers has two outcomes. A number the caller chose is kept or refused, since
// changing it silently would surprise the caller, while a generated one carries no meaning and can
// be replaced.
TEST_F(JournalTest, ADrawnNumberThatClashesIsDrawnAgainAGivenOneIsRefused) {
    ASSERT_TRUE(ledger::post_journal_entry(
        *db, entry("JE-0000CAFE", "2025-03-01", {debit(account("6200"), 5), credit(account("1010"), 5)})));
    JournalEntry again = entry("JE-0000CAFE", "2025-03-02", {debit(account("6200"), 7), credit(account("1010"), 7)});

    auto given = ledger::post_journal_entry(*db, again);
    ASSERT_FALSE(given);
    EXPECT_EQ(given.error().display(), "Database error: UNIQUE constraint failed: journal_entries.entry_number");
    // The extended SQLite code is kept in the error, so code can recognise a uniqueness clash
    // without reading the message.
    EXPECT_EQ(given.error().db_code, SQLITE_CONSTRAINT_UNIQUE);
    EXPECT_EQ(count("journal_entries"), 1);

    // This is the same entry that was just refused. The first attempt meets the taken number
    // again, and posting goes on with a new one instead of returning the error.
    auto drawn = ledger::post_journal_entry(*db, again, ledger::EntryNumber::Generated);
    ASSERT_TRUE(drawn) << drawn.error().display();
    EXPECT_EQ(count("journal_entries"), 2);
    auto stored = ledger::load_journal_entry(*db, *drawn);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->entry_number, "JE-0000CAFE");
    EXPECT_TRUE(std::regex_match(stored->entry_number, std::regex("JE-[0-9A-F]{8}")));
    // Exactly two lines: the attempt that clashed left none of its own behind.
    EXPECT_EQ(stored->lines.size(), 2u);
}

}  // namespace
