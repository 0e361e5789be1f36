// Scoring journal lines against a bank transaction, and proposing the
// unclaimed entries of the journal.
#include "services/banking/bank_matching.hpp"
#include "services/banking/bank_transactions.hpp"
#include "unit/banking/bank_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace corvanta;
using namespace corvanta::banking;

namespace {

const MatchTarget kDeposit{7, "2024-03-10", "ACME Supply Refund", Money::from_cents(10000)};

MatchCandidate line(double debit, std::string date, std::optional<std::string> description, double credit = 0,
                    std::int64_t entry = 1) {
    return {entry, std::move(date), std::move(description), Money::round(debit), Money::round(credit)};
}

TEST(BankMatchScore, EveryCombinationOfPoints) {
    struct Case {
        double amount;
        const char* date;
        const char* description;
        double score;  // 0: dropped
        std::vector<std::string> reasons;
    };
    const char* same = "2024-03-10";
    const char* close = "2024-03-13";
    const std::vector<Case> cases{
        {100, same, "acme supply", 1.0, {"Exact amount match", "Same date", "Description match"}},
        {100, same, "rent", 0.8, {"Exact amount match", "Same date"}},
        {100, close, "ACME", 0.8, {"Exact amount match", "Close date", "Description match"}},
        {100, close, "rent", 0.6, {"Exact amount match", "Close date"}},
        {102, same, "acme supply refund, march", 0.7, {"Similar amount (within 5%)", "Same date", "Description match"}},
        {95.01, same, "rent", 0.5, {"Similar amount (within 5%)", "Same date"}},
        {104.99, close, "supply", 0.5, {"Similar amount (within 5%)", "Close date", "Description match"}},
        {100.01, close, "rent", 0.30000000000000004, {"Similar amount (within 5%)", "Close date"}},
        {106, same, "Refund", 0.5, {"Same date", "Description match"}},
        {105, same, "rent", 0.3, {"Same date"}},
        {250, close, "", 0.30000000000000004, {"Close date", "Description match"}},  // "" is in any text
        {250, close, "rent", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " " << c.date << " " << c.description);
        auto m = score_match(kDeposit, line(c.amount, c.date, std::string(c.description)));
        if (c.score == 0) {
            EXPECT_FALSE(m);
            continue;
        }
        ASSERT_TRUE(m);
        EXPECT_EQ(m->confidence_score, c.score);  // summed as the points come, not rounded
        EXPECT_EQ(m->match_reasons, c.reasons);
        EXPECT_EQ(m->bank_transaction_id, 7);
    }
}

TEST(BankMatchScore, SidesAndMissingDescriptions) {
    // Money in reads debits; a credit line of the same entry is no candidate.
    EXPECT_FALSE(score_match(kDeposit, line(0, "2024-03-10", "ACME", 100)));
    // Money out reads credits, and the zero amount counts as money out.
    MatchTarget withdrawal{8, "2024-03-10", "Rent", Money::from_cents(-5000)};
    auto out = score_match(withdrawal, line(0, "2024-03-13", "Office rent", 50));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->confidence_score, 0.8);
    EXPECT_FALSE(score_match(withdrawal, line(50, "2024-03-10", "Rent")));
    MatchTarget zero{9, "2024-03-10", "Zero", Money{}};
    EXPECT_TRUE(score_match(zero, line(0, "2024-03-10", std::nullopt, 5)));

    // No description: never "Description match", at best 0.8.
    auto none = score_match(kDeposit, line(100, "2024-03-10", std::nullopt));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->confidence_score, 0.8);
    EXPECT_EQ(none->match_reasons, (std::vector<std::string>{"Exact amount match", "Same date"}));

    // Letter case beyond ASCII is folded too.
    MatchTarget accented{10, "2024-03-10", "CAFÉ ÉTOILE", Money::from_cents(-1200)};
    auto folded = score_match(accented, line(0, "2024-03-10", "café étoile", 12));
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->confidence_score, 1.0);
}

TEST(BankMatchScore, TenBestKeepNearerDatesOnTies) {
    std::vector<MatchCandidate> candidates;
    candidates.reserve(12);
    // Given nearest first, as the candidate query orders them: eleven
    // equally good lines, then a better one further away.
    for (int i = 0; i < 11; ++i) candidates.push_back(line(100, "2024-03-12", "nothing alike", 0, 100 + i));
    candidates.push_back(line(100, "2024-03-10", "acme", 0, 500));
    auto best = best_matches(kDeposit, candidates);
    ASSERT_EQ(best.size(), 10u);
    EXPECT_EQ(best[0].journal_entry_id, 500);
    for (std::size_t i = 1; i < best.size(); ++i) EXPECT_EQ(best[i].journal_entry_id, 100 + std::int64_t(i) - 1);

    // Two debit lines of one entry are two candidates, or once its best.
    const std::vector<MatchCandidate> two = {line(90, "2024-03-10", "a", 0, 3), line(100, "2024-03-10", "a", 0, 3),
                                             line(100, "2024-03-11", "a", 0, 4)};
    auto twice = best_matches(kDeposit, two);
    ASSERT_EQ(twice.size(), 3u);
    EXPECT_EQ(twice[0].journal_entry_id, 3);
    EXPECT_EQ(twice[2].journal_entry_id, 3);
    auto once = best_matches(kDeposit, two, true);
    ASSERT_EQ(once.size(), 2u);
    EXPECT_EQ(once[0].journal_entry_id, 3);
    EXPECT_EQ(once[0].match_reasons[0], "Exact amount match");
    EXPECT_EQ(once[1].journal_entry_id, 4);
}

}  // namespace

// ---- against the journal ------------------------------------------------------------
namespace {

class BankMatchingTest : public test::BankTest {
protected:
    std::vector<std::int64_t> proposed(std::int64_t transaction_id) {
        std::vector<std::int64_t> ids;
        for (const auto& m :
             call_ok("find_transaction_matches", fmt::format(R"({{"transactionId": {}}})", transaction_id)))
            ids.push_back(m["journal_entry_id"]);
        return ids;
    }
};

TEST_F(BankMatchingTest, DepositFindsItsEntry) {
    std::int64_t a = bank_account();
    import(a, {row("2024-03-10", 100, "Client payment ACME")});
    std::int64_t e = journal("2024-03-10", 100, "Client payment ACME");
    Reply r =
        call("find_transaction_matches", fmt::format(R"({{"transactionId": {}}})", transaction("Client payment ACME")));
    // The credit line to revenue has no debit and is no candidate.
    EXPECT_EQ(r.text, fmt::format(R"([{{"bank_transaction_id":1,"journal_entry_id":{},"confidence_score":1.0,)"
                                  R"("match_reasons":["Exact amount match","Same date","Description match"]}}])",
                                  e));
    EXPECT_EQ(call("find_transaction_matches", R"({"transactionId": 77})").text,
              "Not found: Bank transaction 77 not found");
}

TEST_F(BankMatchingTest, WindowEndsAndClaimedEntries) {
    std::int64_t a = bank_account(), b = bank_account("Savings");
    import(a, {row("2024-03-10", -50, "Supplies")});
    import(b, {row("2024-03-01", -50, "Other account line")});
    const std::int64_t t = transaction("Supplies");
    auto spend = [&](const std::string& date) { return journal(date, 50, "paper", "6000", "1010"); };
    spend("2024-03-02");  // eight days before
    spend("2024-03-18");  // eight days after
    const std::int64_t first_day = spend("2024-03-03"), last_day = spend("2024-03-17"), near = spend("2024-03-11");
    EXPECT_EQ(proposed(t), (std::vector<std::int64_t>{near, first_day, last_day}));

    // Claimed by any transaction of any account in any state, until unmatched.
    const std::int64_t other = transaction("Other account line");
    ASSERT_TRUE(banking::match_bank_transaction(*db, other, near));
    ASSERT_TRUE(banking::reconcile_bank_transaction(*db, other));
    EXPECT_EQ(proposed(t), (std::vector<std::int64_t>{first_day, last_day}));
    ASSERT_TRUE(banking::exclude_bank_transaction(*db, other));
    EXPECT_EQ(proposed(t), (std::vector<std::int64_t>{first_day, last_day}));
    ASSERT_TRUE(banking::unmatch_bank_transaction(*db, other));
    EXPECT_EQ(proposed(t), (std::vector<std::int64_t>{near, first_day, last_day}));
}

TEST_F(BankMatchingTest, OnlyEntriesOnTheBankAccountsLedgerAccountEachOnce) {
    std::int64_t a = bank_account();
    import(a, {row("2024-05-10", -108.25, "POS GREEN ACRES")});
    // The bill's entry (expense against payables) agrees in amount, date and
    // description but never moved the bank's money; its payment did.
    journal("2024-05-10", 108.25, "POS Green Acres", "6000", "2000");
    const std::int64_t paid = journal("2024-05-12", 108.25, "Green Acres payment", "2000", "1010");
    // One entry paying two bills from checking: proposed once, by its line of the same amount.
    JournalEntry two =
        entry("JE-TWO", "2024-05-11",
              {debit(account("2000"), 208.25, 1), credit(account("1010"), 100, 2), credit(account("1010"), 108.25, 3)});
    two.description = "Two bills";
    const std::int64_t both = ledger::post_journal_entry(*db, two).value_or(0);
    const std::string answer =
        call_ok("find_transaction_matches", fmt::format(R"({{"transactionId": {}}})", transaction("POS GREEN ACRES")))
            .dump();
    EXPECT_EQ(answer, fmt::format(R"([{{"bank_transaction_id":1,"confidence_score":0.6,"journal_entry_id":{},)"
                                  R"("match_reasons":["Exact amount match","Close date"]}},)"
                                  R"({{"bank_transaction_id":1,"confidence_score":0.6,"journal_entry_id":{},)"
                                  R"("match_reasons":["Exact amount match","Close date"]}}])",
                                  both, paid));
}

TEST_F(BankMatchingTest, TenNearestOfElevenEqualCandidates) {
    std::int64_t a = bank_account();
    import(a, {row("2024-06-15", 20, "Cash sale")});
    std::vector<std::int64_t> entries;
    // Days 9 to 21 but the 15th: equal scores, ordered by distance.
    for (int day : {21, 9, 20, 10, 19, 11, 18, 12, 17, 13, 16})
        entries.push_back(journal(fmt::format("2024-06-{:02}", day), 20, "unrelated"));
    auto ids = proposed(transaction("Cash sale"));
    ASSERT_EQ(ids.size(), 10u);
    // The farthest (the 9th, six days off like the 21st but entered later) is left out.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), entries[1]), 0);
    EXPECT_EQ(ids.front(), entries.back());  // the 16th, one day off
}

TEST_F(BankMatchingTest, UnconvertedDateHasNoWindow) {
    std::int64_t a = bank_account();
    // Imports refuse such a date now; an older file may still hold one.
    import(a, {row("2024-03-10", 100, "Odd date")});
    exec("UPDATE bank_transactions SET transaction_date = '2024/03/10' WHERE description = 'Odd date'");
    journal("2024-03-10", 100, "Odd date");
    EXPECT_TRUE(proposed(transaction("Odd date")).empty());
}

TEST_F(BankMatchingTest, ClaimedEntriesAreLookedUpByIndex) {
    auto g = db->lock();
    auto plan = g->query_all("EXPLAIN QUERY PLAN SELECT 1 FROM journal_entries je WHERE NOT EXISTS "
                             "(SELECT 1 FROM bank_transactions bt WHERE bt.matched_journal_entry_id = je.id)",
                             [](const db::Row& r) { return r.get<std::string>(3); });
    ASSERT_TRUE(plan);
    EXPECT_THAT(*plan, ::testing::Contains(::testing::HasSubstr("INDEX idx_bank_txn_matched_entry")));
    EXPECT_EQ(g->query_value<std::int64_t>("PRAGMA user_version").value_or(0), 45);
}

}  // namespace
