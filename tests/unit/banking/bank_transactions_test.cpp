// Bank transactions: the filtered and paged list, single reads, the two
// edits, the reconciliation states and the summary.
#include "services/banking/bank_transactions.hpp"
#include "unit/banking/bank_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using json::Value;

namespace {

class BankTransactionsTest : public test::BankTest {
protected:
    // The descriptions of a list, in order.
    std::vector<std::string> list(const std::string& filter) {
        std::vector<std::string> out;
        for (const auto& t : call_ok("get_bank_transactions", R"({"filter": )" + filter + "}"))
            out.push_back(t["description"]);
        return out;
    }
};

TEST_F(BankTransactionsTest, OrderAndPaging) {
    std::int64_t a = bank_account();
    std::vector<ParsedTransaction> rows;
    for (int i = 1; i <= 150; ++i)
        rows.push_back(row(fmt::format("2024-01-{:02}", 1 + i % 28), i, fmt::format("t{}", i)));
    import(a, rows);

    auto all = list("{}");
    ASSERT_EQ(all.size(), 100u);  // 100 a page when not asked
    // Newest date first; the same date lists the later row first.
    EXPECT_EQ(all[0], "t139");
    EXPECT_EQ(all[1], "t111");
    Reply too_big = call("get_bank_transactions", R"({"filter": {"page": 2147483648}})");
    EXPECT_FALSE(too_big.ok);
    EXPECT_THAT(too_big.text, ::testing::StartsWith("invalid args `filter` for command `get_bank_transactions`: "));
}

TEST_F(BankTransactionsTest, Filters) {
    std::int64_t a = bank_account("A"), b = bank_account("B");
    auto memo = [](ParsedTransaction t, std::string m) {
        t.memo = std::move(m);
        return t;
    };
    import(a, {row("2024-02-01", 12.5, "COFFEE SHOP"), memo(row("2024-02-02", -40, "POS 1182"), "morning coffee"),
               row("2024-02-03", 0, "Zero"), row("2024-02-03", -0.01, "Tiny fee"), row("2024-02-04", 1000, "1000 ACME"),
               row("2024-02-05", 7, "snake_case")});
    import(b, {row("2024-02-03", 99, "Other account")});
    exec("UPDATE bank_transactions SET reconciliation_status = 'matched' WHERE description = 'Zero'");
    exec("UPDATE bank_transactions SET payee = 'Coffee Roasters' WHERE description = 'Tiny fee'");

    struct Case {
        std::string filter;
        std::vector<std::string> descriptions;
    };
    const std::string account = fmt::format(R"("bank_account_id": {})", a);
    const std::vector<Case> cases{
        {"{" + account + R"(, "date_from": "2024-02-03", "date_to": "2024-02-03"})", {"Tiny fee", "Zero"}},
        {R"({"date_from": "2024-02-03", "date_to": "2024-02-03"})", {"Other account", "Tiny fee", "Zero"}},
        {"{" + account + R"(, "reconciliation_status": "matched"})", {"Zero"}},
        {"{" + account + R"(, "reconciliation_status": "Matched"})", {}},
        {"{" + account + R"(, "min_amount": 0})", {"snake_case", "1000 ACME", "Zero", "COFFEE SHOP"}},
        {"{" + account + R"(, "max_amount": -0.01})", {"Tiny fee", "POS 1182"}},
        {"{" + account + R"(, "min_amount": 5, "max_amount": 500})", {"snake_case", "COFFEE SHOP"}},
        // Description, memo or payee; ASCII letters in any case.
        {"{" + account + R"(, "search": "coffee"})", {"Tiny fee", "POS 1182", "COFFEE SHOP"}},
        // The search text is a LIKE pattern: % and _ are wildcards.
        {"{" + account + R"(, "search": "100%"})", {"1000 ACME"}},
        {"{" + account + R"(, "search": "e_c"})", {"snake_case"}},
        {"{" + account + R"(, "search": " "})", {"1000 ACME", "Tiny fee", "POS 1182", "COFFEE SHOP"}},
    };
    for (const auto& c : cases) EXPECT_EQ(list(c.filter), c.descriptions) << c.filter;
}

TEST_F(BankTransactionsTest, ReadsEditsAndJoins) {
    std::int64_t a = bank_account("Operating");
    import(a, {row("2024-03-01", -20, "Fuel"), row("2024-03-02", 30, "Sale")});
    std::int64_t fuel = transaction("Fuel");
    std::int64_t entry = journal("2024-03-01", 20, "Fuel", "6000", "1010");
    ASSERT_TRUE(banking::match_bank_transaction(*db, fuel, entry));

    Value t = call_ok("get_bank_transaction", fmt::format(R"({{"id": {}}})", fuel));
    EXPECT_EQ(t["bank_account_name"], "Operating");
    EXPECT_EQ(t["matched_entry_number"], "JE-T1");
    EXPECT_EQ(t["reconciliation_status"], "matched");
    EXPECT_EQ(t["original_description"], "Fuel");
    EXPECT_EQ(t["reconciled_by"], nullptr);
    EXPECT_EQ(t.size(), 21u);
    EXPECT_FALSE(t.contains("updated_at"));
    Value sale = call_ok("get_bank_transaction", fmt::format(R"({{"id": {}}})", transaction("Sale")));
    EXPECT_EQ(sale["matched_entry_number"], nullptr);
    EXPECT_EQ(sale["matched_journal_entry_id"], nullptr);
    EXPECT_EQ(sale["reconciliation_status"], "unreconciled");
    EXPECT_EQ(call("get_bank_transaction", R"({"id": 9})").text, "Not found: Bank transaction 9 not found");

    // Stored state texts read back leniently.
    exec("UPDATE bank_transactions SET reconciliation_status = 'EXCLUDED' WHERE description = 'Sale'");
    EXPECT_EQ(
        call_ok("get_bank_transaction", fmt::format(R"({{"id": {}}})", transaction("Sale")))["reconciliation_status"],
        "excluded");
    exec("UPDATE bank_transactions SET reconciliation_status = 'pending' WHERE description = 'Sale'");
    EXPECT_EQ(
        call_ok("get_bank_transaction", fmt::format(R"({{"id": {}}})", transaction("Sale")))["reconciliation_status"],
        "unreconciled");

    EXPECT_EQ(call("update_transaction_payee", fmt::format(R"({{"transactionId": {}, "payee": ""}})", fuel)).text,
              "null");
    EXPECT_EQ(
        call("update_transaction_category", fmt::format(R"({{"transactionId": {}, "category": "Travel"}})", fuel)).text,
        "null");
    EXPECT_EQ(value<std::string>("SELECT payee || '|' || category || '|' || (updated_at IS NOT NULL) FROM "
                                 "bank_transactions WHERE id = ?1",
                                 fuel),
              "|Travel|1");
    EXPECT_EQ(state_of(fuel), fmt::format("matched|{}|-", entry));  // the edits leave the state alone
    EXPECT_EQ(call("update_transaction_payee", R"({"transactionId": 9, "payee": "x"})").text, "null");
    Reply null_payee = call("update_transaction_payee", R"({"transactionId": 1, "payee": null})");
    EXPECT_FALSE(null_payee.ok);
}

TEST_F(BankTransactionsTest, EveryTransitionFromEveryState) {
    std::int64_t a = bank_account();
    import(a, {row("2024-04-01", 10, "x")});
    const std::int64_t id = transaction("x");
    const std::int64_t e1 = journal("2024-04-01", 10, "first"), e2 = journal("2024-04-01", 10, "second");

    // Each state as the page reaches it, with an entry linked (excluded
    // keeps one when it was matched first).
    auto put_in = [&](const std::string& state) {
        ASSERT_TRUE(banking::unmatch_bank_transaction(*db, id));
        if (state == "unreconciled") return;
        ASSERT_TRUE(banking::match_bank_transaction(*db, id, e1));
        if (state == "reconciled") {
            ASSERT_TRUE(banking::reconcile_bank_transaction(*db, id));
        }
        if (state == "excluded") {
            ASSERT_TRUE(banking::exclude_bank_transaction(*db, id));
        }
    };
    const std::string linked = std::to_string(e1), other = std::to_string(e2);
    struct Case {
        std::string from, command, after;
    };
    const std::vector<Case> cases{
        {"unreconciled", "match", "matched|" + other + "|-"},
        {"unreconciled", "reconcile", "reconciled|-|stamped"},  // no entry needed
        {"unreconciled", "unmatch", "unreconciled|-|-"},
        {"unreconciled", "exclude", "excluded|-|-"},
        {"matched", "match", "matched|" + other + "|-"},
        {"matched", "reconcile", "reconciled|" + linked + "|stamped"},
        {"matched", "unmatch", "unreconciled|-|-"},
        {"matched", "exclude", "excluded|" + linked + "|-"},  // keeps its entry claimed
        {"reconciled", "match", "matched|" + other + "|stamped"},  // keeps the old stamp
        {"reconciled", "reconcile", "reconciled|" + linked + "|stamped"},
        {"reconciled", "unmatch", "unreconciled|-|-"},
        {"reconciled", "exclude", "excluded|" + linked + "|stamped"},
        {"excluded", "match", "matched|" + other + "|-"},
        {"excluded", "reconcile", "reconciled|" + linked + "|stamped"},
        {"excluded", "unmatch", "unreconciled|-|-"},  // clears the link it still held
        {"excluded", "exclude", "excluded|" + linked + "|-"},
    };
    for (const auto& c : cases) {
        put_in(c.from);
        std::string args = fmt::format(R"({{"transactionId": {}, "journalEntryId": {}}})", id, e2);
        Reply r = call(c.command + "_bank_transaction", args);
        EXPECT_EQ(r.text, "null") << c.from << " " << c.command;
        EXPECT_EQ(state_of(id), c.after) << c.from << " " << c.command;
    }

    // Unknown transactions change nothing; a match names the one it misses.
    put_in("matched");
    for (const char* command : {"reconcile", "unmatch", "exclude"})
        EXPECT_EQ(
            call(std::string(command) + "_bank_transaction", R"({"transactionId": 99, "journalEntryId": 1})").text,
            "null");
    EXPECT_EQ(call("match_bank_transaction", fmt::format(R"({{"transactionId": 99, "journalEntryId": {}}})", e2)).text,
              "Not found: Bank transaction 99 not found");

    // An entry is matched by one transaction at most, and only when posted;
    // each refusal leaves the rows as they were.
    import(a, {row("2024-04-02", 10, "y")});
    const std::int64_t second = transaction("y");
    const std::int64_t draft = journal("2024-04-02", 10, "draft");
    exec(fmt::format("UPDATE journal_entries SET is_posted = 0 WHERE id = {}", draft));
    const std::int64_t savings = journal("2024-04-02", 10, "savings", "1020", "4000");
    struct Refusal {
        std::int64_t transaction, entry;
        std::string error;
    };
    const Refusal refusals[] = {
        {second, e1,
         fmt::format("Business rule violation: Journal entry {} is already matched to another bank transaction", e1)},
        {second, draft, fmt::format("Business rule violation: Journal entry {} is not posted", draft)},
        {id, 999, "Not found: Journal entry 999 not found"},
        // A line of the account tied to 1010 and an entry on 1020 alone.
        {second, savings,
         fmt::format("Business rule violation: Journal entry {} does not post to account 1010 of this bank account",
                     savings)},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(call("match_bank_transaction",
                       fmt::format(R"({{"transactionId": {}, "journalEntryId": {}}})", r.transaction, r.entry))
                      .text,
                  r.error);
    }
    EXPECT_EQ(state_of(id), "matched|" + linked + "|-");
    EXPECT_EQ(state_of(second), "unreconciled|-|-");
    // Matching a transaction again to the entry it holds is no conflict.
    EXPECT_EQ(
        call("match_bank_transaction", fmt::format(R"({{"transactionId": {}, "journalEntryId": {}}})", id, e1)).text,
        "null");
}

TEST_F(BankTransactionsTest, SummaryCountsAndSum) {
    std::int64_t a = bank_account("A"), b = bank_account("B");
    import(a, {row("2024-05-01", 10, "one"), row("2024-05-02", -25.5, "two"), row("2024-05-03", 4, "three")});
    import(b, {row("2024-05-01", 1000, "elsewhere")});
    EXPECT_EQ(call("get_reconciliation_summary", fmt::format(R"({{"bankAccountId": {}}})", a)).text,
              R"({"total":3,"unreconciled":3,"matched":0,"reconciled":0,"excluded":0,"unreconciled_amount":-11.5})");
    ASSERT_TRUE(banking::exclude_bank_transaction(*db, transaction("two")));
    ASSERT_TRUE(banking::reconcile_bank_transaction(*db, transaction("three")));
    EXPECT_EQ(call("get_reconciliation_summary", fmt::format(R"({{"bankAccountId": {}}})", a)).text,
              R"({"total":3,"unreconciled":1,"matched":0,"reconciled":1,"excluded":1,"unreconciled_amount":10.0})");
    // Unknown accounts and stored texts outside the four count as nothing.
    EXPECT_EQ(call("get_reconciliation_summary", R"({"bankAccountId": 42})").text,
              R"({"total":0,"unreconciled":0,"matched":0,"reconciled":0,"excluded":0,"unreconciled_amount":0.0})");
    exec("UPDATE bank_transactions SET reconciliation_status = 'Matched' WHERE description = 'one'");
    EXPECT_EQ(call("get_reconciliation_summary", fmt::format(R"({{"bankAccountId": {}}})", a)).text,
              R"({"total":3,"unreconciled":0,"matched":0,"reconciled":1,"excluded":1,"unreconciled_amount":0.0})");
    // Cents add up as cents: 0.1 + 0.2 is 0.3, not 0.30000000000000004.
    import(b, {row("2024-06-01", 0.1, "a"), row("2024-06-01", 0.2, "b")});
    exec("UPDATE bank_transactions SET reconciliation_status = 'excluded' WHERE description = 'elsewhere'");
    EXPECT_EQ(call_ok("get_reconciliation_summary", fmt::format(R"({{"bankAccountId": {}}})", b))["unreconciled_amount"]
                  .dump(),
              "0.3");
}

}  // namespace
