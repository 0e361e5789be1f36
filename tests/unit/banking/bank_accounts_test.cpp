// The bank-account commands, called as the page calls them.
#include "unit/banking/bank_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using json::Value;

namespace {

// Each case sends JSON text to a command by name and judges the reply. Where the reply alone can't
// show what was stored, it goes on to the audit rows or the row counts. account_json() writes the
// request body and audit_rows() flattens the trail into comparable strings.
class BankAccountsTest : public test::BankTest {
protected:
    // `extra` is pasted in right after the last field, so it must start with a comma: `, "id": 9`
    // turns a create body into an update body. Neither text is escaped, so a quote inside `name`
    // would break the JSON. Doubled braces are fmt's way of writing one brace.
    std::string account_json(const std::string& name, const std::string& extra = "") {
        return fmt::format(R"({{"account": {{"name": "{}", "account_type": "checking", "ledger_account_id": {},
                                           "current_balance": 250.5{}}}}})",
                           name, account("1010"), extra);
    }
    // In SQL, joining anything with NULL gives NULL, so ifnull() puts the word NULL in its place
    // and keeps the row readable. An empty stored text stays empty, which lets a row such as
    // `9|DELETE||NULL` tell the two apart.
    std::vector<std::string> audit_rows() {
        auto g = db->lock();
        auto r =
            g->query_all("SELECT record_id || '|' || action || '|' || ifnull(old_values, 'NULL') || '|' || "
                         "ifnull(new_values, 'NULL') FROM audit_log WHERE table_name = 'bank_accounts' ORDER BY id",
                         [](const db::Row& row) { return row.get<std::string>(0); });
        // ASSERT_TRUE can't be used in a function that returns a value, so a failed query is
        // reported here and the caller compares against an empty list.
        EXPECT_TRUE(r);
        return r.value_or(std::vector<std::string>{});
    }
};

TEST_F(BankAccountsTest, CreateUpdateDeleteAndAudit) {
    Value created = call_ok("create_bank_account", account_json("Operating", R"(, "account_number_last4": "4321")"));
    EXPECT_EQ(created["id"], 1);
    EXPECT_EQ(created["is_active"], true);  // absent means active
    EXPECT_EQ(created["institution_name"], nullptr);
    EXPECT_EQ(created["ledger_account_name"], "Checking Account");
    EXPECT_EQ(created["ledger_account_number"], "1010");
    EXPECT_EQ(created["current_balance"], 250.5);
    EXPECT_EQ(created["last_synced_at"], nullptr);
    std::vector<std::string> keys;
    for (auto& [k, v] : created.items()) keys.push_back(k);
    // The count pins the shape of the reply: a field added or dropped fails here even if its value
    // is checked nowhere.
    EXPECT_EQ(keys.size(), 13u);

    // The create reply is edited and sent back whole, joined ledger names included, so this also
    // shows that a reply serves as an update argument.
    created["name"] = "Operating Checking";
    created["institution_name"] = "First Harbor";
    created["account_type"] = "savings";
    Value updated = call_ok("update_bank_account", Value{{"account", created}}.dump());
    EXPECT_EQ(updated["name"], "Operating Checking");
    EXPECT_EQ(updated["account_type"], "savings");
    EXPECT_EQ(updated["account_number_last4"], "4321");

    EXPECT_EQ(call("delete_bank_account", R"({"id": 1})").text, "null");
    // Deletion clears the active flag and keeps the row: the list leaves the account out, while a
    // read by id still finds it.
    EXPECT_EQ(call_ok("get_bank_accounts").size(), 0u);
    EXPECT_EQ(call_ok("get_bank_account", R"({"id": 1})")["is_active"], false);
    // Deleting an account that has none is no error either.
    EXPECT_EQ(call("delete_bank_account", R"({"id": 9})").text, "null");

    // The audit JSON holds just the name and the institution, so the change from checking to
    // savings leaves no trace in it.
    EXPECT_THAT(
        audit_rows(),
        ::testing::ElementsAre(
            R"(1|INSERT|NULL|{"institution_name":null,"name":"Operating"})",
            R"(1|UPDATE|{"institution_name":null,"name":"Operating"}|{"institution_name":"First Harbor","name":"Operating Checking"})",
            R"(1|DELETE|{"institution_name":"First Harbor","name":"Operating Checking"}|NULL)", R"(9|DELETE||NULL)"));
}

TEST_F(BankAccountsTest, ListsActiveAccountsByteWiseByName) {
    // The names go in out of order, so the order of insertion can't pass for the sorted one.
    for (const char* n : {"beta", "Alpha", "alpha"}) call_ok("create_bank_account", account_json(n));
    call_ok("create_bank_account", account_json("Closed", R"(, "is_active": false)"));
    std::vector<std::string> names;
    for (const auto& a : call_ok("get_bank_accounts")) names.push_back(a["name"]);
    EXPECT_THAT(names, ::testing::ElementsAre("Alpha", "alpha", "beta"));
}

TEST_F(BankAccountsTest, RefusalsStoreNothing) {
    struct Case {
        std::string command, args, text;
    };
    const std::vector<Case> cases{
        {"create_bank_account", account_json("   "), "Validation error: Account name cannot be empty"},
        {"create_bank_account", account_json("A", R"(, "institution_name": " ")"),
         "Validation error: Institution name cannot be blank"},
        {"create_bank_account",
         R"({"account": {"name": "A", "account_type": "checking", "ledger_account_id": 999, "current_balance": 0}})",
         "Not found: Account 999 not found"},
        {"update_bank_account", account_json("A"), "Bank account ID required"},
        {"update_bank_account", account_json("", R"(, "id": 1)"), "Validation error: Account name cannot be empty"},
        {"get_bank_account", R"({"id": 9})", "Not found: Bank account 9 not found"},
        {"create_bank_account",
         R"({"account": {"name": "A", "account_type": "Checking", "ledger_account_id": 1, "current_balance": 0}})",
         "invalid args `account` for command `create_bank_account`: unknown variant `Checking`, expected one of "
         "`checking`, `savings`, `credit_card`, `loan`, `investment`, `other`"},
        {"create_bank_account", R"({"account": {"name": "A", "account_type": "loan", "ledger_account_id": 1}})",
         "invalid args `account` for command `create_bank_account`: missing field `current_balance`"},
    };
    for (const auto& c : cases) {
        Reply r = call(c.command, c.args);
        EXPECT_FALSE(r.ok) << c.args;
        EXPECT_EQ(r.text, c.text) << c.args;
    }
    // Counted once after the loop, so a stray row from any one of the refused commands is enough
    // to fail.
    EXPECT_EQ(count("bank_accounts"), 0);
    EXPECT_EQ(count("audit_log"), 0);

    // An update of a missing row writes nothing but still leaves its audit
    // row, with empty old values, and then fails to read the account back.
    Reply missing = call("update_bank_account", account_json("Ghost", R"(, "id": 9)"));
    EXPECT_EQ(missing.text, "Not found: Bank account 9 not found");
    EXPECT_THAT(audit_rows(), ::testing::ElementsAre(R"(9|UPDATE||{"institution_name":null,"name":"Ghost"})"));
}

TEST_F(BankAccountsTest, StoredTextsReadBackLeniently) {
    std::int64_t id = bank_account();
    struct Case {
        std::string stored, read;
    };
    // Letter case is ignored and the underscore may be missing, but a space in its place is not
    // accepted: "credit card" reads as other. These texts are set by SQL because the create
    // command refuses even "Checking".
    const std::vector<Case> types{{"Credit", "credit_card"},
                                  {"CREDITCARD", "credit_card"},
                                  {"Credit_Card", "credit_card"},
                                  {"Savings", "savings"},
                                  {"credit card", "other"},
                                  {"brokerage", "other"},
                                  {"", "other"}};
    for (const auto& c : types) {
        exec(fmt::format("UPDATE bank_accounts SET account_type = '{}'", c.stored));
        EXPECT_EQ(call_ok("get_bank_account", fmt::format(R"({{"id": {}}})", id))["account_type"], c.read) << c.stored;
    }
    exec("UPDATE bank_accounts SET is_active = 2");
    // A stored 2 reads as inactive, so being non-zero is not enough.
    EXPECT_EQ(call_ok("get_bank_account", R"({"id": 1})")["is_active"], false);
    // A missing ledger account leaves the joined names empty.
    exec("PRAGMA foreign_keys = OFF; UPDATE bank_accounts SET ledger_account_id = 999; PRAGMA foreign_keys = ON");
    // Foreign keys were off just for that update, since 999 names no ledger account. The account
    // must still be found without its match.
    Value a = call_ok("get_bank_account", R"({"id": 1})");
    EXPECT_EQ(a["ledger_account_name"], nullptr);
    EXPECT_EQ(a["ledger_account_number"], nullptr);
    // A type that is NULL cannot be read: the list and the single read
    // fail alike, and the account is not taken for missing.
    exec("UPDATE bank_accounts SET account_type = NULL, is_active = 1");
    // The same update set is_active back to 1. Left at 2, the account would be missing from the
    // list, and the list would have no NULL type to fail on.
    Reply list = call("get_bank_accounts");
    EXPECT_FALSE(list.ok);
    EXPECT_THAT(list.text, ::testing::StartsWith("Database error: "));
    EXPECT_EQ(call("get_bank_account", R"({"id": 1})").text,
              "Database error: Invalid column type Null at index: 3, name: account_type");
}

}  // namespace
