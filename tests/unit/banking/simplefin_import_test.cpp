/*
 * Runs the SimpleFIN import against a test database and checks what it writes. The fixture
 * assembles a JSON reply from small string helpers, parses it with the program's own parser and
 * hands the account set to the import with the mappings, so each run covers both steps. Mappings
 * are stored first, and the copy that carries the database id is what the import receives. The
 * tests then judge the returned counters and error texts and read rows, balances and sync times
 * back with SQL.
 */
#include "services/banking/simplefin_import.hpp"
#include "services/banking/simplefin_format.hpp"
#include "services/banking/simplefin_store.hpp"
#include "unit/banking/bank_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvanta;

namespace {

class SimplefinImport : public test::BankTest {
protected:
    // Stores the mapping and returns it with the id the database gave, which later queries
    // dereference. The streamed error text is evaluated only when the expectation fails, so
    // error() is not asked of a result that holds a value.
    SimplefinAccountMapping map(const std::string& feed_id, std::int64_t bank, bool active = true) {
        SimplefinAccountMapping m;
        m.simplefin_account_id = feed_id;
        m.bank_account_id = bank;
        m.simplefin_account_name = feed_id;
        m.is_active = active;
        auto id = banking::create_simplefin_mapping(*db, m);
        EXPECT_TRUE(id) << id.error().display();
        m.id = id.value_or(0);
        return m;
    }
    // A reply that does not parse marks the test as failed but does not stop it: the import then
    // runs on an empty account set.
    SimplefinSyncResult run(const std::string& reply, const std::vector<SimplefinAccountMapping>& mappings) {
        auto set = banking::simplefin_account_set_from_json(reply);
        EXPECT_TRUE(set) << set.error();
        return banking::import_simplefin_transactions(*db, set.value_or(SimplefinAccountSet{}), mappings);
    }
    // An empty transactions text leaves the "transactions" key out altogether, while "[]" writes a
    // list with nothing in it. The import treats the two differently, so tests must pick the one
    // they mean.
    static std::string account(const std::string& id, const std::string& transactions,
                               const std::string& balance = "250.75") {
        return R"({"id":")" + id + R"(","name":"N","currency":"USD","balance":")" + balance +
               R"(","balance-date":1700000000)" + (transactions.empty() ? "" : R"(,"transactions":)" + transactions) +
               "}";
    }
    // The text in more is spliced in as raw JSON after the description, so it has to begin with a
    // comma. The default time, 1700000000, is 2023-11-14 22:13:20 UTC.
    static std::string txn(const std::string& id, const std::string& amount, std::int64_t posted = 1700000000,
                           const std::string& more = "") {
        return R"({"id":")" + id + R"(","posted":)" + std::to_string(posted) + R"(,"amount":")" + amount +
               R"(","description":"Row )" + id + "\"" + more + "}";
    }
    // The errors argument is a whole JSON array as text, not a single message; when it is empty,
    // the key is not written.
    static std::string reply(const std::vector<std::string>& accounts, const std::string& errors = "") {
        std::string out = "{";
        if (!errors.empty()) out += R"("errors":)" + errors + ",";
        out += R"("accounts":[)";
        for (std::size_t i = 0; i < accounts.size(); ++i) out += (i ? "," : "") + accounts[i];
        return out + "]}";
    }
    // NULL columns come back as the word NULL, so a test can tell a missing payee or memo from an
    // empty one. Ordering by id gives the rows in the order they were inserted.
    test::TextRows rows(std::int64_t bank) {
        auto g = db->lock();
        return test::text_rows(
            g.connection(),
            "SELECT transaction_id, transaction_date, ifnull(post_date, 'NULL'), description, original_description, "
            "amount, transaction_type, ifnull(memo, 'NULL'), ifnull(payee, 'NULL'), reconciliation_status "
            "FROM bank_transactions WHERE bank_account_id = " +
                std::to_string(bank) + " ORDER BY id");
    }
    // Joins balance and sync state into one text, for example "250.75|stamped", or "0.0|-" for an
    // account that has never been synced.
    std::string stamps(std::int64_t bank) {
        return value<std::string>(
            "SELECT current_balance || '|' || iif(last_synced_at IS NULL, '-', 'stamped') FROM bank_accounts "
            "WHERE id = ?1",
            bank);
    }
    bool connection_stamped() {
        return value<std::int64_t>("SELECT last_synced_at IS NOT NULL FROM simplefin_connection WHERE id = 1") == 1;
    }
};

TEST_F(SimplefinImport, WritesEachNewTransactionAsAnUnreconciledRow) {
    auto bank = bank_account();
    auto m = map("ACT-1", bank);
    auto r =
        run(reply({account("ACT-1", "[" + txn("T1", "-12.50") + "," + txn("T2", "0.00", -1) + "," +
                                        txn("T3", "40", 1700000000,
                                            R"(,"transacted_at":1699900000,"payee":"Cafe","memo":"m","pending":true)") +
                                        "]")}),
            {m});
    EXPECT_EQ(r.accounts_synced, 1);
    EXPECT_EQ(r.transactions_imported, 3);
    EXPECT_EQ(r.transactions_skipped, 0);
    EXPECT_TRUE(r.errors.empty());
    // T1 has no transacted_at, so both its dates come from posted. T3 has one: 1699900000 falls on
    // 2023-11-13, a day before its posting date, and becomes transaction_date. T2 shows that a
    // time before 1970 is valid (-1 is the last second of 1969) and that a zero amount counts as
    // CREDIT. T3's pending flag does not keep it out.
    EXPECT_EQ(
        rows(bank),
        (test::TextRows{
            {"T1", "2023-11-14", "2023-11-14", "Row T1", "Row T1", "-12.5", "DEBIT", "NULL", "NULL", "unreconciled"},
            {"T2", "1969-12-31", "1969-12-31", "Row T2", "Row T2", "0.0", "CREDIT", "NULL", "NULL", "unreconciled"},
            {"T3", "2023-11-13", "2023-11-14", "Row T3", "Row T3", "40.0", "CREDIT", "m", "Cafe", "unreconciled"},
        }));
    EXPECT_EQ(stamps(bank), "250.75|stamped");
    EXPECT_EQ(
        value<std::int64_t>("SELECT last_synced_at IS NOT NULL FROM simplefin_account_mappings WHERE id = ?1", *m.id),
        1);
    EXPECT_TRUE(connection_stamped());
    // One batch per feed account and run, a version-4 UUID.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(DISTINCT import_batch_id) FROM bank_transactions"), 1);
    // The 15th character of a UUID's text is its version digit, and the text is 36 characters
    // long, so "4" and "36" join to "436".
    EXPECT_EQ(value<std::string>("SELECT substr(import_batch_id, 15, 1) || length(import_batch_id) FROM "
                                 "bank_transactions LIMIT 1"),
              "436");
}

TEST_F(SimplefinImport, SkipsIdsTheBankAccountHoldsAlready) {
    auto checking = bank_account("Checking");
    auto savings = bank_account("Savings");
    auto a = map("A", checking);
    auto b = map("B", savings);
    // This first run puts T1 into checking, so the second run meets an id that is already stored.
    run(reply({account("A", "[" + txn("T1", "1") + "]")}), {a});
    // T1 again for checking is skipped; the same id for savings is its own row;
    // an id twice in one reply is stored once.
    auto r = run(reply({account("A", "[" + txn("T1", "1") + "," + txn("T2", "2") + "," + txn("T2", "2") + "]"),
                        account("B", "[" + txn("T1", "5") + "]")}),
                 {a, b});
    EXPECT_EQ(r.accounts_synced, 2);
    // Imported are T2 for checking and T1 for savings; skipped are the known T1 and the second T2.
    EXPECT_EQ(r.transactions_imported, 2);
    EXPECT_EQ(r.transactions_skipped, 2);
    EXPECT_EQ(rows(checking).size(), 2u);
    EXPECT_EQ(rows(savings).size(), 1u);
    // Two accounts in one run: two batches.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(DISTINCT import_batch_id) FROM bank_transactions"), 3);
}

TEST_F(SimplefinImport, LeavesAloneWhatNoActiveMappingNamesAndWhatHasNoList) {
    auto checking = bank_account("Checking");
    auto savings = bank_account("Savings");
    auto card = bank_account("Card");
    auto off = map("OFF", savings, false);
    auto none = map("NONE", card);
    auto empty = map("EMPTY", checking);
    auto r = run(reply({account("UNMAPPED", "[" + txn("T1", "1") + "]"), account("OFF", "[" + txn("T2", "1") + "]"),
                        account("NONE", "", "9.00"), account("EMPTY", "[]", "-3.10")}),
                 {off, none, empty});
    // Only EMPTY counts as synced. OFF has an inactive mapping, UNMAPPED has none, and NONE has no
    // transaction list, so even its balance of 9.00 is not taken over.
    EXPECT_EQ(r.accounts_synced, 1);
    EXPECT_EQ(r.transactions_imported, 0);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(count("bank_transactions"), 0);
    EXPECT_EQ(stamps(savings), "0.0|-");
    EXPECT_EQ(stamps(card), "0.0|-");
    EXPECT_EQ(stamps(checking), "-3.1|stamped");

    // A reply that matches nothing still stamps the connection.
    exec("UPDATE simplefin_connection SET last_synced_at = NULL");
    auto nothing = run(reply({}), {empty});
    EXPECT_EQ(nothing.accounts_synced, 0);
    EXPECT_TRUE(connection_stamped());
}

TEST_F(SimplefinImport, ReportsWhatItCannotStoreAndGoesOn) {
    auto bank = bank_account();
    exec("UPDATE bank_accounts SET current_balance = 75.5 WHERE id = " + std::to_string(bank));
    auto m = map("A", bank);
    // The trigger makes the database itself refuse one row, which a malformed reply could not
    // bring about. T4 comes after it to show that the loop carries on past a failed insert.
    exec("CREATE TRIGGER refuse_bad BEFORE INSERT ON bank_transactions WHEN NEW.transaction_id = 'BAD' "
         "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END;");
    auto r = run(reply({account("A",
                                "[" + txn("T1", "1,000.00") + "," + txn("T2", "12.345") + "," + txn("T3", "nan") + "," +
                                    txn("BAD", "1") + "," + txn("T4", "4.00") + "]",
                                "n/a")},
                       R"(["Connection to First Bank may need attention"])"),
                 {m});
    EXPECT_EQ(r.accounts_synced, 1);
    EXPECT_EQ(r.transactions_imported, 1);
    EXPECT_EQ(r.transactions_skipped, 0);
    // The order is part of the check: the service's own messages first, then the failed
    // transactions in reply order, then the balance. Failed rows appear here and not in
    // transactions_skipped.
    EXPECT_EQ(r.errors, (std::vector<std::string>{
                            "SimpleFIN: Connection to First Bank may need attention",
                            "Failed to import transaction T1: unreadable amount \"1,000.00\"",
                            "Failed to import transaction T2: unreadable amount \"12.345\"",
                            "Failed to import transaction T3: unreadable amount \"nan\"",
                            "Failed to import transaction BAD: refused for the test",
                            "Failed to import balance of account A: unreadable amount \"n/a\"",
                        }));
    EXPECT_EQ(rows(bank).size(), 1u);
    // The stored balance stays; the account is stamped as synced.
    EXPECT_EQ(stamps(bank), "75.5|stamped");
}

// The mapping's is_active decides whether a feed account is imported; the same flag on the bank
// account does not.
TEST_F(SimplefinImport, ImportsIntoADeactivatedBankAccount) {
    auto bank = bank_account();
    auto m = map("A", bank);
    exec("UPDATE bank_accounts SET is_active = 0 WHERE id = " + std::to_string(bank));
    auto r = run(reply({account("A", "[" + txn("T1", "-1") + "]")}), {m});
    EXPECT_EQ(r.transactions_imported, 1);
}

}  // namespace
