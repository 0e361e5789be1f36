// The chart-of-accounts and journal commands, called as the page calls them.
#include "unit/ledger/ledger_test_support.hpp"

#include <gmock/gmock.h>

#include <fmt/format.h>

using namespace corvanta;
using json::Value;

namespace {

// Builds request arguments as JSON text and sends them through the commands, so parsing,
// validation, storage and reply wording are tested together. The tests then look past the reply at
// balances, row counts and audit rows, because a refused command has to leave those alone as well.
class LedgerCommandsTest : public test::LedgerTest {
protected:
    // A hand-made entry as the journal form sends it.
    std::string hand_entry(const std::string& number, const std::string& date, const std::string& lines) {
        // Doubled braces are fmt's escape for literal JSON braces, so only the number, the date
        // and the lines are filled in. The lines go inside the brackets as they are, and an empty
        // string therefore gives "lines": [], which the refusal test uses. The exact text
        // "is_posted": true is searched for by the list test, so its spacing matters.
        return fmt::format(R"({{"entry": {{"entry_number": "{}", "entry_date": "{}", "description": null,
            "source_type": null, "source_id": null, "is_posted": true, "is_adjusting": false,
            "is_closing": false, "lines": [{}]}}}})",
                           number, date, lines);
    }
    // The two amounts are passed separately and not checked here, so a caller can make the entry
    // unbalanced, negative or too large. fmt prints a double in the shortest form that reads back
    // as the same value, so 100.004 reaches the command with its fraction of a cent intact.
    std::string two_lines(double debit, double credit) {
        return fmt::format(R"({{"account_id": {}, "debit_amount": {}, "credit_amount": 0, "line_order": 0}},
                              {{"account_id": {}, "debit_amount": 0, "credit_amount": {}, "line_order": 1}})",
                           account("6200"), debit, account("1010"), credit);
    }
};

TEST_F(LedgerCommandsTest, CreateJournalEntryPostsAndAudits) {
    Reply r = call("create_journal_entry", hand_entry("JE-M1", "2025-04-02", two_lines(100, 100)));
    ASSERT_TRUE(r.ok) << r.text;
    // The reply is the new entry's id. It is the first entry in the test's database, hence 1, and
    // the read below uses that id.
    EXPECT_EQ(r.text, "1");
    // Balances are kept as debits minus credits whatever the kind of account: the 100 credited to
    // 1010 gives -100, although the chart lists an asset with a debit normal balance.
    EXPECT_EQ(balance("6200"), 100);
    EXPECT_EQ(balance("1010"), -100);
    Value e = call_ok("get_journal_entry", R"({"id": 1})");
    EXPECT_EQ(e["entry_number"], "JE-M1");
    EXPECT_EQ(e["is_posted"], true);
    EXPECT_EQ(e["source_type"], nullptr);
    EXPECT_EQ(e["lines"].size(), 2u);
    // An audit row reads table, id, action, old values, new values. An insert has no old values,
    // so that part is NULL, and a null description stays in the new values as a JSON null.
    EXPECT_THAT(audit_rows(),
                ::testing::ElementsAre(R"(journal_entries|1|INSERT|NULL|{"description":null,"entry_number":"JE-M1"})"));
}

// Each case breaks a request in one place or more and pins the message of the check that answers
// first, so moving a check in the command can change the expected text here.
TEST_F(LedgerCommandsTest, CreateJournalEntryRefusals) {
    struct Case {
        std::string args;
        std::string text;
    };
    // Balanced, valid lines for the cases whose number or date is at fault, so that no line check
    // can be the one that answers.
    const std::string ok_lines = two_lines(100, 100);
    // The two date cases fail differently: 2025-13-01 has the right shape but no such month, while
    // 2025/04/02 has the wrong shape. The line on account 9999 belongs to a balanced entry, so
    // only the account lookup can refuse it. The last case fails while the arguments are read,
    // which is why its message has another form.
    const Case cases[] = {
        {hand_entry("   ", "2025-04-02", ok_lines), "Validation error: Entry number cannot be empty"},
        {hand_entry("JE-1", "2025-13-01", ok_lines),
         "Validation error: Entry date must be a valid date in YYYY-MM-DD format"},
        {hand_entry("JE-1", "2025/04/02", ok_lines), "Validation error: Entry date must be in YYYY-MM-DD format"},
        {hand_entry("JE-1", "2025-04-02", ""), "Validation error: Journal entry must have at least one line"},
        // A negative amount is named by its line before the balance test.
        {hand_entry("JE-1", "2025-04-02", two_lines(-5, 100)),
         "Validation error: Line 1 debit amount cannot be negative"},
        {hand_entry("JE-1", "2025-04-02", two_lines(100, -100)),
         "Validation error: Line 2 credit amount cannot be negative"},
        {hand_entry("JE-1", "2025-04-02", two_lines(100, 99.98)),
         "Validation error: Journal entry does not balance: Debits (100.00) != Credits (99.98)"},
        // A cent out is out, and a typed fraction of a cent is refused.
        {hand_entry("JE-1", "2025-04-02", two_lines(100, 99.99)),
         "Validation error: Journal entry does not balance: Debits (100.00) != Credits (99.99)"},
        {hand_entry("JE-1", "2025-04-02", two_lines(100.004, 100.004)),
         "Validation error: Line 1 debit amount must be in whole cents"},
        {hand_entry("JE-1", "2025-04-02", two_lines(100, 100.001)),
         "Validation error: Line 2 credit amount must be in whole cents"},
        // Amounts past what the books take, before the balance is judged.
        {hand_entry("JE-1", "2025-04-02", two_lines(1e13, 0)), "Validation error: Line 1 debit amount is out of range"},
        {hand_entry("JE-1", "2025-04-02", two_lines(1.7e308, 1.7e308)),
         "Validation error: Line 1 debit amount is out of range"},
        {hand_entry("JE-1", "2025-04-02", two_lines(5, 1000000000000)),
         "Validation error: Line 2 credit amount is out of range"},
        {hand_entry("JE-1", "2025-04-02",
                    fmt::format(R"({{"account_id": 9999, "debit_amount": 5}}, {{"account_id": {}, "credit_amount": 5}})",
                                account("1010"))),
         "Not found: Account 9999 not found"},
        {R"({"entry": {"entry_number": "JE-1", "entry_date": "2025-04-02", "lines": [{"debit_amount": 5}]}})",
         "invalid args `entry` for command `create_journal_entry`: missing field `account_id`"},
    };
    for (const auto& c : cases) {
        Reply r = call("create_journal_entry", c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, c.text);
    }
    // Counted once after the loop, this covers all the cases: a refusal leaves neither an entry
    // nor an audit row. It also means JE-1 is still free for the entry below.
    EXPECT_EQ(count("journal_entries"), 0);
    EXPECT_EQ(count("audit_log"), 0);

    // A taken number is the database's refusal and stores nothing.
    ASSERT_TRUE(call("create_journal_entry", hand_entry("JE-1", "2025-04-02", two_lines(100, 100))).ok);
    // Date and amounts differ from the stored entry and the lines balance, so the number is the
    // only thing that can clash.
    Reply dup = call("create_journal_entry", hand_entry("JE-1", "2025-04-03", two_lines(5, 5)));
    EXPECT_EQ(dup.text, "Database error: UNIQUE constraint failed: journal_entries.entry_number");
    EXPECT_EQ(count("journal_entries"), 1);
    // Had the second entry's lines been applied before the refusal and kept, this would read 105.
    EXPECT_DOUBLE_EQ(balance("6200"), 100);
}

// Counts real commits with SQLite's commit hook. A change and its audit row must reach the disk
// together, so one command may cause one commit and no more.
TEST_F(LedgerCommandsTest, EachAuditedChangeIsOneCommitWithItsRow) {
    int commits = 0;
    {
        auto g = db->lock();
        // SQLite calls the hook at each commit. The comma expression counts and then returns 0;
        // any other result would turn the commit into a rollback.
        sqlite3_commit_hook(g->handle(), [](void* n) { return ++*static_cast<int*>(n), 0; }, &commits);
    }
    // The account ids are looked up while this table is built, before any command runs. The update
    // renumbers 6200, so a lookup of that number made after it would no longer find the account.
    const std::string changes[][2] = {
        {"create_journal_entry", hand_entry("JE-M1", "2025-04-02", two_lines(100, 100))},
        {"create_account", R"({"account": {"account_number": "6250", "name": "Storage", "account_type_id": 15}})"},
        {"update_account", fmt::format(R"({{"account": {{"id": {}, "account_number": "6210", "name": "Office Rent",
            "account_type_id": 15}}}})",
                                       account("6200"))},
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(changes[i][0]);
        // The reset makes the count belong to this change alone. A count of 2 would mean that the
        // change and its audit row were committed separately.
        commits = 0;
        ASSERT_TRUE(call(changes[i][0], changes[i][1]).ok);
        EXPECT_EQ(commits, 1);
        EXPECT_EQ(count("audit_log"), static_cast<std::int64_t>(i + 1));
    }
    auto g = db->lock();
    // The hook holds a pointer to the local counter, while the database belongs to the fixture and
    // outlives this body. Left in place, a later commit would write through a dangling pointer.
    sqlite3_commit_hook(g->handle(), nullptr, nullptr);
}

// The two triggers fail in different ways. RAISE(ABORT) undoes only the failing insert and leaves
// the transaction open, so the entry can still be committed. RAISE(ROLLBACK) ends the whole
// transaction, and the entry written earlier in it is gone.
TEST_F(LedgerCommandsTest, AnAuditFailureNeverCostsTheChangeUnlessTheTransactionWentWithIt) {
    // A TEMP trigger belongs to this connection and stays out of the database's own schema.
    exec("CREATE TEMP TRIGGER refuse_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'refused'); END");
    ::testing::internal::CaptureStderr();
    Reply kept = call("create_journal_entry", hand_entry("JE-M1", "2025-04-02", two_lines(100, 100)));
    // The lost audit row is reported only on stderr, since the command itself succeeds. The whole
    // captured text is compared, so extra output would fail the test too.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to write audit log: refused\n");
    ASSERT_TRUE(kept.ok) << kept.text;
    EXPECT_EQ(count("journal_entries"), 1);
    EXPECT_EQ(count("audit_log"), 0);
    EXPECT_EQ(balance("6200"), 100);

    // An audit failure that takes the transaction down takes the entry too.
    exec("DROP TRIGGER temp.refuse_audit;"
         "CREATE TEMP TRIGGER end_all BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END");
    // The reply must be an error here, because reporting success would name an entry that no
    // longer exists. The count and the balance stay at what JE-M1 left, 1 and 100 rather than 2
    // and 105.
    Reply lost = call("create_journal_entry", hand_entry("JE-M2", "2025-04-02", two_lines(5, 5)));
    EXPECT_EQ(lost.text, "Database error: disk full");
    EXPECT_EQ(count("journal_entries"), 1);
    EXPECT_EQ(balance("6200"), 100);
}

TEST_F(LedgerCommandsTest, JournalListOrdersAndFilters) {
    // 30 entries over ten days, three a day; every third one unposted.
    for (int i = 0; i < 30; ++i) {
        // For i = 11 the date is 1 + 11 / 3 = day 4 and the amount 21, and since 11 % 3 is 2 the
        // entry is unposted.
        std::string args =
            hand_entry(fmt::format("JE-{:02}", i), fmt::format("2025-05-{:02}", 1 + i / 3), two_lines(10 + i, 10 + i));
        // 17 is the length of the text being replaced. If hand_entry wrote it with other spacing,
        // find would return npos and replace would throw.
        if (i % 3 == 2) args.replace(args.find("\"is_posted\": true"), 17, "\"is_posted\": false");
        ASSERT_TRUE(call("create_journal_entry", args).ok);
    }
    auto numbers = [&](const std::string& filter) {
        std::vector<std::string> out;
        for (const auto& e : call_ok("get_journal_entries", filter)) out.push_back(e["entry_number"]);
        return out;
    };
    Value first = call_ok("get_journal_entries", R"({"filter": {}})");
    ASSERT_EQ(first.size(), 30u);  // fewer than a page of 50
    // The newest date comes first, and within a date the entry made last, so the list is the exact
    // reverse of the order of creation.
    EXPECT_EQ(first[0]["entry_number"], "JE-29");
    // The request named the account only by id; the number is added when the entry is read.
    EXPECT_EQ(first[0]["lines"][0]["account_number"], "6200");
    EXPECT_EQ(first[29]["entry_number"], "JE-00");

    // Both bounds are inclusive: the same day as start and end returns the three entries of that
    // day, i = 9 to 11.
    EXPECT_THAT(numbers(R"({"filter": {"date_from": "2025-05-04", "date_to": "2025-05-04"}})"),
                ::testing::ElementsAre("JE-11", "JE-10", "JE-09"));
    EXPECT_EQ(numbers(R"({"filter": {"is_posted": false}})").size(), 10u);
    // Filters combine. Unposted entries are i = 2, 5, 8 and so on, and only the first two fall on
    // or before 2 May.
    EXPECT_EQ(numbers(R"({"filter": {"is_posted": false, "date_to": "2025-05-02"}})"),
              (std::vector<std::string>{"JE-05", "JE-02"}));

    // An empty filter is accepted, but the key itself must be there. The account list further
    // down, in contrast, is called without arguments.
    Reply no_filter = call("get_journal_entries", "{}");
    EXPECT_EQ(no_filter.text,
              "invalid args `filter` for command `get_journal_entries`: command get_journal_entries missing required "
              "key filter");
    // One entry reads the same through both commands.
    EXPECT_EQ(call_ok("get_journal_entry", fmt::format(R"({{"id": {}}})", first[3]["id"].get<int>())), first[3]);
}

TEST_F(LedgerCommandsTest, ChartOfAccountsListsActiveAccountsInNumberOrder) {
    Value all = call_ok("get_accounts", R"({"filter": {"category": "asset"}})");
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(all[0]["account_number"], "1000");
    EXPECT_EQ(all[29]["account_number"], "6900");
    // Type name, category and normal balance belong to the account's type and are returned with
    // each account, so the page needs no second lookup.
    EXPECT_EQ(all[1]["account_type_name"], "Cash and Bank");
    EXPECT_EQ(all[1]["category"], "asset");
    EXPECT_EQ(all[1]["normal_balance"], "debit");

    // An inactive account drops out of the list but can still be read by its id.
    deactivate("1020");
    EXPECT_EQ(call_ok("get_accounts").size(), 29u);
    Value savings = call_ok("get_account", fmt::format(R"({{"id": {}}})", account("1020")));
    EXPECT_EQ(savings["is_active"], false);
    EXPECT_EQ(call("get_account", R"({"id": 999})").text, "Not found: Account 999 not found");

    Value types = call_ok("get_account_types");
    ASSERT_EQ(types.size(), 16u);
    // The whole object is compared, so an added, missing or renamed field fails here.
    EXPECT_EQ(types[15],
              Value::parse(R"({"id":16,"name":"Payroll Expenses","category":"expense","normal_balance":"debit"})"));

    // Numbers order as text: "900" after "6900".
    ASSERT_TRUE(
        call("create_account", R"({"account": {"account_number": "900", "name": "Odd", "account_type_id": 15}})").ok);
    EXPECT_EQ(call_ok("get_accounts").back()["account_number"], "900");
}

TEST_F(LedgerCommandsTest, CreateAccount) {
    Reply r = call("create_account",
                   R"({"account": {"account_number": "6250", "name": "Storage", "account_type_id": 15,
                       "description": "", "current_balance": 999, "is_system_account": false}})");
    ASSERT_TRUE(r.ok) << r.text;
    Value a = Value::parse(r.text);
    EXPECT_EQ(a["current_balance"], 0.0);  // the balance sent is ignored
    EXPECT_EQ(a["is_active"], true);
    EXPECT_EQ(a["account_type_name"], "Operating Expenses");
    // An empty description is stored as an empty string and not turned into null.
    EXPECT_EQ(a["description"], "");
    EXPECT_NE(a["created_at"], nullptr);

    struct Case {
        std::string account;
        std::string text;
    };
    // The first case needs the 6250 created above. The others can share 6260 because none of them
    // is stored. A number made only of spaces counts as empty.
    const Case refusals[] = {
        {R"({"account_number": "6250", "name": "Again", "account_type_id": 15})",
         "Database error: UNIQUE constraint failed: accounts.account_number"},
        {R"({"account_number": "  ", "name": "Blank", "account_type_id": 15})",
         "Validation error: Account number cannot be empty"},
        {R"({"account_number": "6260", "name": "", "account_type_id": 15})",
         "Validation error: Account name cannot be empty"},
        {R"({"account_number": "6260", "name": "No type", "account_type_id": 99})",
         "Not found: Account type 99 not found"},
        {R"({"name": "No number", "account_type_id": 15})",
         "invalid args `account` for command `create_account`: missing field `account_number`"},
    };
    for (const auto& c : refusals) EXPECT_EQ(call("create_account", R"({"account": )" + c.account + "}").text, c.text);
    // The 30 accounts of the starting chart plus Storage; the five refusals added nothing and, as
    // the single audit row shows, recorded nothing either.
    EXPECT_EQ(count("accounts"), 31);
    EXPECT_THAT(audit_rows(),
                ::testing::ElementsAre(fmt::format(
                    R"(accounts|{}|INSERT|NULL|{{"account_number":"6250","name":"Storage"}})", a["id"].get<int>())));
}

TEST_F(LedgerCommandsTest, UpdateAccount) {
    // The id is taken before the update, because the update changes the number it is looked up by.
    std::int64_t rent = account("6200");
    Value changed = call_ok("update_account", fmt::format(R"({{"account": {{"id": {}, "account_number": "6210",
        "name": "Office Rent", "account_type_id": 15, "description": "lease", "is_active": false}}}})",
                                                          rent));
    EXPECT_EQ(changed["account_number"], "6210");
    EXPECT_EQ(changed["name"], "Office Rent");
    EXPECT_EQ(changed["is_active"], false);
    // The update also set is_active to false, so the list is one shorter than the starting 30.
    EXPECT_EQ(call_ok("get_accounts").size(), 29u);

    // A system account comes back unchanged, without an error; the attempt
    // is audited all the same.
    std::int64_t checking = account("1010");
    Value sys = call_ok("update_account", fmt::format(R"({{"account": {{"id": {}, "account_number": "1011",
        "name": "Renamed", "account_type_id": 1}}}})",
                                                      checking));
    // The reply shows the stored values and not the ones sent, which is how a caller can tell that
    // the change was not applied.
    EXPECT_EQ(sys["account_number"], "1010");
    EXPECT_EQ(sys["name"], "Checking Account");

    // A missing id is answered with bare text, without the "Validation error:" prefix the other
    // checks use.
    EXPECT_EQ(call("update_account", R"({"account": {"account_number": "1", "name": "x", "account_type_id": 1}})").text,
              "Account ID required");
    EXPECT_EQ(
        call("update_account", R"({"account": {"id": 999, "account_number": "1", "name": "x", "account_type_id": 1}})")
            .text,
        "Not found: Account 999 not found");

    // The rows record what was asked for, not what was stored: 1010 has new values it did not
    // take. For id 999 there is no account to read old values from, so they are NULL, yet the
    // attempt is recorded although the reply was an error. The request without an id leaves no
    // row.
    EXPECT_THAT(
        audit_rows(),
        ::testing::ElementsAre(
            fmt::format(
                R"(accounts|{}|UPDATE|{{"account_number":"6200","name":"Rent Expense"}}|{{"account_number":"6210","name":"Office Rent"}})",
                rent),
            fmt::format(
                R"(accounts|{}|UPDATE|{{"account_number":"1010","name":"Checking Account"}}|{{"account_number":"1011","name":"Renamed"}})",
                checking),
            R"(accounts|999|UPDATE|NULL|{"account_number":"1","name":"x"})"));
}

}  // namespace
