// The trial balance and the day totals it reads.
#include "db/transaction.hpp"
#include "services/company/company_file.hpp"
#include "services/ledger/journal.hpp"
#include "services/ledger/trial_balance.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

class TrialBalanceTest : public test::LedgerTest {
protected:
    void post(const std::string& date, std::vector<JournalEntryLine> lines) {
        auto r = ledger::post_journal_entry(*db, entry("JE-" + std::to_string(++posted_), date, std::move(lines)));
        ASSERT_TRUE(r) << r.error().message;
    }
    // "number:debit:credit" per entry of the trial balance.
    std::vector<std::string> rows(const TrialBalance& tb) {
        std::vector<std::string> out;
        out.reserve(tb.entries.size());
        for (const auto& e : tb.entries)
            out.push_back(fmt::format("{}:{:.2f}:{:.2f}", e.account_number, e.debit_balance, e.credit_balance));
        return out;
    }
    TrialBalance tb(const std::string& date) {
        auto r = ledger::trial_balance(*db, date);
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(TrialBalance{});
    }
    std::vector<std::string> direct(const std::string& date) {
        TrialBalance t;
        t.entries = direct_trial_balance(date);
        return rows(t);
    }
    int posted_ = 0;
};

TEST_F(TrialBalanceTest, EmptyBooksBalance) {
    TrialBalance t = tb("2025-12-31");
    EXPECT_TRUE(t.entries.empty());
    EXPECT_EQ(t.total_debits, 0);
    EXPECT_EQ(t.total_credits, 0);
    EXPECT_TRUE(t.is_balanced);
    EXPECT_EQ(t.as_of_date, "2025-12-31");
}

TEST_F(TrialBalanceTest, ShowsNetPositionsAsOfTheDate) {
    post("2025-03-10", {debit(account("1010"), 100), credit(account("4000"), 100)});
    TrialBalance t = tb("2025-03-10");
    EXPECT_THAT(rows(t), ElementsAre("1010:100.00:0.00", "4000:0.00:100.00"));
    EXPECT_EQ(t.total_debits, 100);
    EXPECT_EQ(t.total_credits, 100);
    EXPECT_TRUE(t.is_balanced);
    EXPECT_TRUE(tb("2025-03-09").entries.empty());

    // Debits 50 and credits 80 show a credit of 30 whatever the normal
    // balance (1020 is debit-normal, 2100 credit-normal); equal debits and
    // credits list the account with zeros.
    post("2025-03-11", {debit(account("1020"), 50), credit(account("2100"), 50)});
    post("2025-03-12", {debit(account("2100"), 80), credit(account("1020"), 80)});
    post("2025-03-13", {debit(account("6300"), 25), credit(account("1000"), 25)});
    post("2025-03-13", {debit(account("1000"), 25), credit(account("6300"), 25)});
    EXPECT_THAT(rows(tb("2025-03-31")), ElementsAre("1000:0.00:0.00", "1010:100.00:0.00", "1020:0.00:30.00",
                                                    "2100:30.00:0.00", "4000:0.00:100.00", "6300:0.00:0.00"));
    EXPECT_EQ(rows(tb("2025-03-31")), direct("2025-03-31"));
}

TEST_F(TrialBalanceTest, ANegativeCorrectionLineIsListed) {
    // A bill whose total is below its lines books the difference as a
    // negative debit on its first line's account: the account is listed and
    // the sides still agree.
    post("2025-03-14", {debit(account("6300"), 50), debit(account("6300"), -58.43), debit(account("6500"), 20),
                        credit(account("2000"), 11.57)});
    TrialBalance t = tb("2025-03-31");
    EXPECT_TRUE(t.is_balanced);
    EXPECT_THAT(rows(t), ElementsAre("2000:0.00:11.57", "6300:0.00:8.43", "6500:20.00:0.00"));
}

TEST_F(TrialBalanceTest, InactiveAccountsAreListedAndTotalsJudgedExactlyInCents) {
    // Entries an old file may hold, a fraction of a cent out: the totals are
    // judged on their cents, with no tolerance.
    old_entry("JE-OLD1", "2025-01-01", {{account("6200"), 100.004, 0}, {account("1010"), 0, 100}});
    EXPECT_TRUE(tb("2025-12-31").is_balanced);  // 100.00 on each side
    old_entry("JE-OLD2", "2025-01-02", {{account("6400"), 0.11, 0}, {account("1010"), 0, 0.10}});
    EXPECT_FALSE(tb("2025-12-31").is_balanced);  // 100.11 against 100.10

    // An inactive account keeps its line: leaving it out would unbalance the
    // totals further.
    post("2025-01-03", {debit(account("6500"), 40), credit(account("1020"), 40)});
    deactivate("1020");
    TrialBalance t = tb("2025-12-31");
    auto savings = std::find_if(t.entries.begin(), t.entries.end(),
                                [](const TrialBalanceEntry& e) { return e.account_number == "1020"; });
    ASSERT_NE(savings, t.entries.end());
    EXPECT_EQ(savings->credit_balance, 40);
    EXPECT_EQ(t.total_debits, Money::from_cents(14011));  // 100.00 + 0.11 + 40.00
    EXPECT_EQ(t.total_credits, Money::from_cents(14010));  // 100.00 + 0.10 + 40.00
    EXPECT_FALSE(t.is_balanced);
}

TEST_F(TrialBalanceTest, EntriesACentOutAreRefusedSoTheBooksStayBalanced) {
    post("2025-01-01", {debit(account("6200"), 100), credit(account("1010"), 100)});
    // A cent each way, twenty times over: each would have passed a cent's
    // tolerance, and together they moved the trial balance 0.20.
    for (int i = 0; i < 20; ++i) {
        auto r = ledger::post_journal_entry(*db, entry(fmt::format("JE-C{}", i), "2025-01-02",
                                                       {debit(account("6200"), 100.01), credit(account("1010"), 100)}));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(),
                  "Validation error: Journal entry does not balance: debits (100.01) != credits (100.00)");
    }
    TrialBalance t = tb("2025-12-31");
    EXPECT_TRUE(t.is_balanced);
    EXPECT_EQ(t.total_debits, 100);
    EXPECT_EQ(count("journal_entries"), 1);
}

TEST_F(TrialBalanceTest, DayTotalsFollowTheJournalThroughEveryWriter) {
    post("2025-02-01", {debit(account("6200"), 70), credit(account("1010"), 70)});
    // Kept by the journal's triggers from the first posting on.
    EXPECT_EQ(rows(tb("2025-12-31")), direct("2025-12-31"));

    // A rolled-back posting takes its totals back with it.
    {
        auto g = db->lock();
        auto tx = db::Transaction::begin(g.connection());
        ASSERT_TRUE(tx);
        post("2025-02-02", {debit(account("6300"), 5), credit(account("1010"), 5)});
        tx->rollback();
    }
    EXPECT_EQ(rows(tb("2025-12-31")), direct("2025-12-31"));

    // Rows written, moved or deleted by other code are followed too.
    post("2025-02-03", {debit(account("6400"), 9), credit(account("1010"), 9)});
    post("2025-02-04", {debit(account("6500"), 4), credit(account("1010"), 4)});
    exec("UPDATE journal_entries SET entry_date = '2025-06-01' WHERE entry_number = 'JE-3'");
    exec("UPDATE journal_entry_lines SET account_id = 26, debit_amount = 6 WHERE debit_amount = 70");
    exec("DELETE FROM journal_entries WHERE entry_number = 'JE-4'");
    for (const char* d : {"2025-02-03", "2025-05-31", "2025-06-01", "2025-12-31"})
        EXPECT_EQ(rows(tb(d)), direct(d)) << d;

    // A missing part (a file from before the totals) is rebuilt whole when
    // the file is opened again.
    exec("DROP TRIGGER ledger_day_totals_line_insert");
    db.reset();
    auto reopened = company::open_company_file(dir.file("accounting.db"));
    ASSERT_TRUE(reopened) << reopened.error().message;
    db = *reopened;
    EXPECT_EQ(rows(tb("2025-12-31")), direct("2025-12-31"));
    post("2025-02-05", {debit(account("6600"), 3), credit(account("1010"), 3)});
    EXPECT_EQ(rows(tb("2025-12-31")), direct("2025-12-31"));
}

TEST_F(TrialBalanceTest, FiguresAreExactSumsRoundedOnceToTheCent) {
    // Ten days of 0.10 add up to 0.9999999999999999 in binary.
    for (int day = 1; day <= 10; ++day)
        post(fmt::format("2025-01-{:02}", day), {debit(account("6200"), 0.1), credit(account("1010"), 0.1)});
    // Sub-cent parts an old file holds add up before rounding.
    for (int day = 11; day <= 13; ++day)
        old_entry(fmt::format("JE-OLD{}", day), fmt::format("2025-01-{:02}", day),
                  {{account("6400"), 100.004, 0}, {account("1020"), 0, 100}});
    TrialBalance t = tb("2025-01-31");
    EXPECT_THAT(rows(t), ElementsAre("1010:0.00:1.00", "1020:0.00:300.00", "6200:1.00:0.00", "6400:300.01:0.00"));
    EXPECT_EQ(t.entries[0].credit_balance, 1.0);
    EXPECT_EQ(t.entries[3].debit_balance, 300.01);
    EXPECT_EQ(t.total_debits, 301.01);
    EXPECT_EQ(t.total_credits, 301.0);
    EXPECT_FALSE(t.is_balanced);  // 0.012 apart, though the figures show 0.01

    // Totals far past 64 bits of millionths stay exact.
    for (int day = 1; day <= 10; ++day)
        post(fmt::format("2025-02-{:02}", day),
             {debit(account("1500"), 999999999999.99), credit(account("3000"), 999999999999.99)});
    t = tb("2025-02-28");
    ASSERT_EQ(t.entries[2].account_number, "1500");
    EXPECT_EQ(t.entries[2].debit_balance, 9999999999999.9);
    EXPECT_EQ(t.total_credits, 10000000000300.9);
    EXPECT_EQ(rows(t), direct("2025-02-28"));
}

TEST_F(TrialBalanceTest, CommandAnswersWithItsRecord) {
    post("2025-03-10", {debit(account("1010"), 100), credit(account("4000"), 100)});
    EXPECT_EQ(call("get_trial_balance", R"({"asOfDate": "2025-03-10"})").text,
              R"({"as_of_date":"2025-03-10","entries":[{"account_number":"1010","account_name":"Checking Account",)"
              R"("debit_balance":100.0,"credit_balance":0.0},{"account_number":"4000","account_name":"Sales Revenue",)"
              R"("debit_balance":0.0,"credit_balance":100.0}],"total_debits":100.0,"total_credits":100.0,)"
              R"("is_balanced":true})");
}

}  // namespace
