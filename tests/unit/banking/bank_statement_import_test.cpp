// Importing parsed statements: duplicates, all-or-nothing, the stamp.
#include "unit/banking/bank_fixtures.hpp"
#include "unit/banking/bank_test_support.hpp"
#include "unit/books_state.hpp"

#include <gmock/gmock.h>

#include <regex>

using namespace corvanta;
using json::Value;

namespace {

class BankImportTest : public test::BankTest {
protected:
    // The file through both commands, as the import screen sends it.
    Value import_file(std::int64_t account_id, const std::string& fixture) {
        // The parsed transactions go on unchanged, so this also tests that the import accepts the
        // parser's output as it stands.
        Value parsed =
            call_ok("parse_bank_file", Value{{"content", test::fixture(fixture)}, {"filename", fixture}}.dump());
        return call_ok("import_bank_transactions",
                       Value{{"bankAccountId", account_id}, {"transactions", parsed["transactions"]}}.dump());
    }
    // The word stands in for NULL, which lets a test compare an account that was never stamped as
    // plain text.
    std::string stamp(std::int64_t account_id) {
        return value<std::string>("SELECT ifnull(last_synced_at, 'never') FROM bank_accounts WHERE id = ?1",
                                  account_id);
    }
    // Every stored row in a comparable form.
    std::vector<std::string> stored_rows() {
        auto g = db->lock();
        // Joining NULL to text with || gives NULL in SQLite, so a missing FITID has to become
        // empty text or the whole row would be lost.
        auto r = g->query_all("SELECT bank_account_id || '|' || ifnull(transaction_id, '') || '|' || transaction_date "
                              "|| '|' || amount || '|' || description FROM bank_transactions ORDER BY id",
                              [](const db::Row& row) { return row.get<std::string>(0); });
        // Without this check a query that failed both before and after an import would give two
        // empty lists, and they would compare equal.
        EXPECT_TRUE(r);
        return r.value_or(std::vector<std::string>{});
    }
};

TEST_F(BankImportTest, ReimportingAFileImportsNothing) {
    std::int64_t a = bank_account("A"), b = bank_account("B");
    // All three files go into account A one after another, so the full count on each first import
    // also shows that no file's rows are taken for those of another.
    for (const char* f : {"bank/checking_sgml.ofx", "bank/signed_amount.csv", "bank/creditcard.ofx"}) {
        SCOPED_TRACE(f);
        Value first = import_file(a, f);
        const auto n = first["total_transactions"].get<std::int64_t>();
        // A file that parsed to no rows would pass the comparisons below without testing anything.
        EXPECT_GT(n, 0);
        EXPECT_EQ(first["imported"], n);
        EXPECT_EQ(first["duplicates_skipped"], 0);
        Value again = import_file(a, f);
        EXPECT_EQ(again["imported"], 0);
        EXPECT_EQ(again["duplicates_skipped"], n);
        EXPECT_EQ(again["errors"], Value::array());
        // Another account holds none of them.
        EXPECT_EQ(import_file(b, f)["imported"], n);
    }
    // The SGML and XML forms of one statement carry the same FITIDs.
    EXPECT_EQ(import_file(a, "bank/checking_xml.ofx")["imported"], 0);
}

TEST_F(BankImportTest, StoredRowsAndTheirBatch) {
    std::int64_t a = bank_account();
    ParsedTransaction t = row("2024-03-05", -250, "CHECK 1042", "F1");
    t.transaction_type = "CHECK";
    t.check_number = "1042";
    t.memo = "rent";
    auto r = import(a, {t, row("2024-03-06", 5, "Interest")});
    // This is the form of a random (version 4) UUID: the third group starts with 4 and the fourth
    // with 8, 9, a or b.
    EXPECT_TRUE(
        std::regex_match(r.batch_id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << r.batch_id;
    // One NULL would turn the whole joined text into NULL, so the comparison also proves that the
    // plain columns are filled. The three columns expected to be NULL go through ifnull and give
    // the closing "---".
    EXPECT_EQ(
        value<std::string>(
            "SELECT transaction_id || '|' || transaction_date || '|' || description || '|' || original_description "
            "|| '|' || amount || '|' || transaction_type || '|' || check_number || '|' || memo || '|' || "
            "reconciliation_status || '|' || import_batch_id || '|' || (created_at IS NOT NULL) || '|' || "
            "ifnull(payee, '-') || ifnull(category, '-') || ifnull(post_date, '-') FROM bank_transactions "
            "WHERE transaction_id = 'F1'"),
        "F1|2024-03-05|CHECK 1042|CHECK 1042|-250.0|CHECK|1042|rent|unreconciled|" + r.batch_id + "|1|---");
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(DISTINCT import_batch_id) FROM bank_transactions"), 1);
    // Even a call without rows gets a batch id of its own.
    EXPECT_NE(import(a, {}).batch_id, r.batch_id);
}

TEST_F(BankImportTest, DuplicateRules) {
    std::int64_t a = bank_account();
    import(a, {row("2024-01-15", -4.5, "Coffee Shop"), row("2024-01-16", 10, "Deposit", "FIT-1")});
    struct Case {
        std::string what;
        std::vector<ParsedTransaction> rows;
        std::int64_t imported, duplicates;
    };
    // The cases run in order on one account, and each sees the rows stored by those before it. The
    // parking rows show it: two go in, the same two are then duplicates, and of three equal rows
    // two are covered and one is new, which makes the three counted at the end. Moving a case
    // changes the numbers expected after it.
    const std::vector<Case> cases{
        // Amounts compare as numbers ("-4.50" read is -4.5).
        {"same date, amount, description", {row("2024-01-15", -4.50, "Coffee Shop")}, 0, 1},
        {"description differs in case", {row("2024-01-15", -4.5, "COFFEE SHOP")}, 1, 0},
        {"known FITID, other values", {row("2025-12-31", 99, "Other", "FIT-1")}, 0, 1},
        {"new FITID, same values as a stored row", {row("2024-01-15", -4.5, "Coffee Shop", "FIT-2")}, 1, 0},
        // Two equal payments in one file are two rows...
        {"two equal rows", {row("2024-02-01", -9, "Parking"), row("2024-02-01", -9, "Parking")}, 2, 0},
        // ...so the same file again brings nothing, and a third one a new row.
        {"two equal rows again", {row("2024-02-01", -9, "Parking"), row("2024-02-01", -9, "Parking")}, 0, 2},
        {"three equal rows",
         {row("2024-02-01", -9, "Parking"), row("2024-02-01", -9, "Parking"), row("2024-02-01", -9, "Parking")},
         1,
         2},
        // A FITID repeated within one call is stored once.
        {"repeated FITID", {row("2024-03-01", 1, "x", "FIT-9"), row("2024-03-01", 1, "x", "FIT-9")}, 1, 1},
    };
    for (const auto& c : cases) {
        auto r = import(a, c.rows);
        EXPECT_EQ(r.imported, c.imported) << c.what;
        EXPECT_EQ(r.duplicates_skipped, c.duplicates) << c.what;
        EXPECT_EQ(r.total_transactions, static_cast<std::int64_t>(c.rows.size())) << c.what;
    }
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM bank_transactions WHERE description = 'Parking'"), 3);
}

TEST_F(BankImportTest, EmptyImportStillStamps) {
    std::int64_t a = bank_account();
    EXPECT_EQ(stamp(a), "never");
    Reply r = call("import_bank_transactions", fmt::format(R"({{"bankAccountId": {}, "transactions": []}})", a));
    ASSERT_TRUE(r.ok);
    // The pattern has to match the whole reply, so it fixes the keys and their order too.
    EXPECT_THAT(
        r.text,
        ::testing::MatchesRegex(
            R"(\{"total_transactions":0,"imported":0,"duplicates_skipped":0,"errors":\[\],"batch_id":"[-0-9a-f]{36}"\})"));
    EXPECT_NE(stamp(a), "never");
    // The stamp is the only change wanted; the balance must not move with it.
    EXPECT_EQ(value<double>("SELECT current_balance FROM bank_accounts WHERE id = ?1", a), 0);
}

TEST_F(BankImportTest, RefusalsStoreNothing) {
    std::int64_t a = bank_account();
    // This row is valid in itself, so the unknown account is the only reason for the first
    // refusal.
    const std::string one = R"([{"date": "2024-01-01", "description": "x", "amount": 1}])";
    struct Case {
        std::string args, text;
    };
    // Several cases put a valid row ahead of the bad one. The call must then refuse the good row
    // as well, and the messages count rows from 1, so the bad one is named as Transaction 2.
    const std::vector<Case> cases{
        {R"({"bankAccountId": 9, "transactions": )" + one + "}", "Not found: Bank account 9 not found"},
        {fmt::format(
             R"({{"bankAccountId": {}, "transactions": [{{"date": "2024-01-01", "description": "x", "amount": 1}},
                                                             {{"description": "y", "amount": 2}}]}})",
             a),
         "invalid args `transactions` for command `import_bank_transactions`: missing field `date`"},
        {fmt::format(
             R"({{"bankAccountId": {}, "transactions": [{{"date": "2024-01-01", "description": "x", "amount": "1"}}]}})",
             a),
         "invalid args `transactions` for command `import_bank_transactions`: invalid type: string \"1\", expected f64"},
        {fmt::format(
             R"({{"bankAccountId": {}, "transactions": [{{"date": "2024-01-01", "description": "x", "amount": 1}},
                                                             {{"date": "2024-01-02", "description": "y", "amount": 1e15}}]}})",
             a),
         "Validation error: Transaction 2 amount is out of range"},
        {fmt::format(
             R"({{"bankAccountId": {}, "transactions": [{{"date": "2024-01-01", "description": "x", "amount": 1}},
                                                             {{"date": "2024-01-02", "description": "y", "amount": 0.125}}]}})",
             a),
         "Validation error: Transaction 2 amount must be in whole cents"},
        // Dates that are no day, with the row and its text.
        {fmt::format(
             R"({{"bankAccountId": {}, "transactions": [{{"date": "2024-01-01", "description": "x", "amount": 1}},
                                                             {{"date": "not-a-date", "description": "y", "amount": 1}}]}})",
             a),
         "Validation error: Transaction 2: \"not-a-date\" is not a real date"},
        {fmt::format(
             R"({{"bankAccountId": {}, "transactions": [{{"date": "2024-02-30", "description": "x", "amount": 1}}]}})",
             a),
         "Validation error: Transaction 1: \"2024-02-30\" is not a real date"},
        {R"({"bankAccountId": 1})", "invalid args `transactions` for command `import_bank_transactions`: command "
                                    "import_bank_transactions missing required key transactions"},
    };
    for (const auto& c : cases) EXPECT_EQ(call("import_bank_transactions", c.args).text, c.text) << c.args;
    // Checking once after the loop is enough, because a row kept by any of the cases would still
    // be there.
    EXPECT_EQ(count("bank_transactions"), 0);
    EXPECT_EQ(stamp(a), "never");
}

// A CSV row in a bank's own form is read by its sign through the command;
// a row that gives no amount or no date refuses the file with its line,
// and nothing reaches the books.
TEST_F(BankImportTest, StatementRowsAreReadByTheirSignOrRefusedWithTheirLine) {
    std::int64_t a = bank_account();
    auto parse = [&](const std::string& content) {
        return call("parse_bank_file", Value{{"content", content}, {"filename", "statement.csv"}}.dump());
    };
    // One row for each way of writing the sign: CR is money in, while DR, a trailing minus and
    // parentheses are money out.
    Reply read = parse("Date,Description,Amount\n01/02/2024,In,12.50 CR\n01/03/2024,Out,12.50 DR\n"
                       "01/04/2024,Card,5.00-\n01/05/2024,Check,(5.00)\n");
    ASSERT_TRUE(read.ok) << read.text;
    Value parsed = Value::parse(read.text);
    EXPECT_EQ(call_ok("import_bank_transactions",
                      Value{{"bankAccountId", a}, {"transactions", parsed["transactions"]}}.dump())["imported"],
              4);
    // The signed amounts are 12.50 - 12.50 - 5.00 - 5.00 = -10.00. Reading any one sign the wrong
    // way would change the sum.
    EXPECT_EQ(value<Money>("SELECT MONEY_SUM(amount) / 1e6 FROM bank_transactions"), Money::from_cents(-1000));

    // Taken after the four rows are in, so the refusals below are compared with books that already
    // hold something.
    const test::BooksState before = test::books_state(*db);
    const std::pair<const char*, const char*> refused[] = {
        {"Date,Description,Amount\n01/02/2024,A,1.00\n01/03/2024,B,1 234\n",
         "Line 3: \"1 234\" is not a readable amount"},
        {"Date,Description,Amount\n01/03/2024,B,N/A\n", "Line 2: \"N/A\" is not a readable amount"},
        {"Date,Description,Amount\n01/03/2024,B,-\n", "Line 2: \"-\" is not a readable amount"},
        {"Date,Description,Amount\n01/03/2024,B,\"12,50\"\n", "Line 2: \"12,50\" is not a readable amount"},
        {"Date,Description,Amount\n01/03/2024,A,1.00\n\n,B,2.00\n", "Line 4: \"\" is not a real date"},
    };
    for (const auto& [content, text] : refused) {
        Reply r = parse(content);
        EXPECT_FALSE(r.ok) << content;
        EXPECT_EQ(r.text, text);
    }
    test::expect_same_books(test::books_state(*db), before);
}

TEST_F(BankImportTest, FailurePartWayLeavesEverythingAsBefore) {
    std::int64_t a = bank_account();
    import(a, {row("2024-01-01", 1, "before", "B1")});
    const auto rows_before = stored_rows();
    // A fixed old time makes any new stamp visible, even one set within the same second as the
    // import before.
    exec("UPDATE bank_accounts SET last_synced_at = '2000-01-01 00:00:00'");

    // The third insert of the next import fails.
    exec(
        "CREATE TEMP TABLE inserts (n INTEGER); INSERT INTO inserts VALUES (0);"
        "CREATE TEMP TRIGGER fail_third BEFORE INSERT ON main.bank_transactions BEGIN "
        "UPDATE inserts SET n = n + 1; SELECT RAISE(ABORT, 'disk quota reached') WHERE (SELECT n FROM inserts) = 3; END");
    // By the third insert the first row has already gone in, so the test covers undoing work and
    // not just refusing it. The second row repeats the stored FITID B1, which puts a duplicate
    // among the new rows.
    Reply r = call("import_bank_transactions", fmt::format(R"({{"bankAccountId": {}, "transactions": [
                       {{"date": "2024-02-01", "description": "a", "amount": 1}},
                       {{"date": "2024-02-02", "description": "b", "amount": 2, "transaction_id": "B1"}},
                       {{"date": "2024-02-03", "description": "c", "amount": 3}},
                       {{"date": "2024-02-04", "description": "d", "amount": 4}}]}})",
                                                           a));
    EXPECT_EQ(r.text, "Failed to import transaction: disk quota reached");
    // The list holds only the row from before, so neither the earlier rows of the failed batch nor
    // a change to the old row can go unnoticed.
    EXPECT_EQ(stored_rows(), rows_before);
    EXPECT_EQ(stamp(a), "2000-01-01 00:00:00");

    // A failing duplicate test ends it the same way.
    exec("DROP TRIGGER fail_third; ALTER TABLE bank_transactions RENAME TO bank_transactions_gone;");
    // With the table renamed away, the first statement that needs it fails, and the error must
    // come back as a failed import, not as an empty result.
    Reply broken = call(
        "import_bank_transactions",
        fmt::format(
            R"({{"bankAccountId": {}, "transactions": [{{"date": "2024-02-01", "description": "a", "amount": 1}}]}})",
            a));
    EXPECT_THAT(broken.text, ::testing::StartsWith("Failed to import transaction: no such table"));
    exec("ALTER TABLE bank_transactions_gone RENAME TO bank_transactions;");
    EXPECT_EQ(stamp(a), "2000-01-01 00:00:00");
}

}  // namespace
