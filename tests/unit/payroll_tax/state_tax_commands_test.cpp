// The state tax table, bracket and SUTA commands, called as the page calls them.
#include "services/payroll_tax/state_tax_tables.hpp"
#include "unit/payroll_tax/tax_test_support.hpp"

#include <gmock/gmock.h>

#include <fmt/format.h>

using namespace corvanta;
using json::Value;
using ::testing::ElementsAre;

namespace {

// Tables and brackets are mostly made through the commands themselves. Plain SQL is used where a
// test needs a state the commands wouldn't leave, such as an old time stamp or an odd stored text.
class StateTaxCommandsTest : public test::TaxTablesTest {
protected:
    // A table as the editor sends it.
    static std::string table_json(const std::string& code, int year, const std::string& extra = "") {
        // The extra text follows is_active and brings its own leading comma. A key repeated there
        // overrides the one written here, which is how tests make inactive or flat-rate tables.
        return fmt::format(R"({{"state_code": "{}", "tax_year": {}, "tax_type": "bracketed", "flat_rate": null,
            "standard_deduction_single": 3360, "standard_deduction_married": 0,
            "standard_deduction_married_separately": 0, "standard_deduction_head_of_household": 0,
            "allowance_value": 0, "additional_exemption": 0, "minimum_withholding_threshold": 0,
            "is_active": true{}}})",
                           code, year, extra);
    }
    std::int64_t create(const std::string& code, int year, const std::string& extra = "") {
        // The reply is the bare id of the new row, not a record with an id in it.
        Value id = call_ok("create_state_tax_table", R"({"table": )" + table_json(code, year, extra) + "}");
        return id.is_number_integer() ? id.get<std::int64_t>() : 0;
    }
    static std::string bracket_json(const std::string& status, double threshold, int order) {
        // The id 77 and table id 999 are decoys: a save must give each bracket its own id and the
        // table named in the call.
        return fmt::format(R"({{"id": 77, "state_tax_table_id": 999, "filing_status": "{}", "threshold": {},
            "rate": 0.05, "base_tax": 0, "bracket_order": {}}})",
                           status, threshold, order);
    }
    Reply save_brackets(std::int64_t table, const std::string& brackets) {
        // Callers pass the brackets joined by commas; the square brackets of the list are added
        // here.
        return call("save_state_tax_brackets", fmt::format(R"({{"tableId": {}, "brackets": [{}]}})", table, brackets));
    }
    // Rows come in the order they were inserted, each as status, order and threshold. The
    // threshold is a real number and keeps its decimal in text, so 10000 reads as
    // "single:2:10000.0".
    std::vector<std::string> bracket_keys(std::int64_t table) {
        return texts("SELECT filing_status || ':' || bracket_order || ':' || threshold FROM state_tax_brackets "
                     "WHERE state_tax_table_id = ?1 ORDER BY id",
                     table);
    }
};

TEST_F(StateTaxCommandsTest, TablesAreCreatedListedAndFoundExactly) {
    // Made in an order that differs from the expected list, which runs by state code and then from
    // the newest year: AK 2026, CA 2026, CA 2025.
    std::int64_t ca26 = create("CA", 2026);
    std::int64_t ca25 = create("CA", 2025);
    create("AK", 2026);
    Reply dup = call("create_state_tax_table", R"({"table": )" + table_json("CA", 2026) + "}");
    EXPECT_FALSE(dup.ok);
    EXPECT_EQ(dup.text,
              "Database error: UNIQUE constraint failed: state_tax_tables.state_code, state_tax_tables.tax_year");
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables"), 3);

    Value list = call_ok("get_state_tax_tables");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["state_code"], "AK");
    EXPECT_EQ(list[1]["id"], ca26);
    EXPECT_EQ(list[2]["id"], ca25);
    EXPECT_EQ(call_ok("get_states_with_tax_tables"), Value::parse(R"(["AK", "CA"])"));
    EXPECT_EQ(call_ok("get_tax_years_for_state", R"({"stateCode": "CA"})"), Value::parse("[2026, 2025]"));
    // State codes are matched in exact case, and a code without tables gives an empty list, not an
    // error.
    EXPECT_EQ(call_ok("get_tax_years_for_state", R"({"stateCode": "ca"})"), Value::array());

    Reply one = call("get_state_tax_table", R"({"stateCode": "CA", "taxYear": 2026})");
    ASSERT_TRUE(one.ok) << one.text;
    Value t = Value::parse(one.text);
    // Taken from the raw text, so the check doesn't depend on how a parsed value orders its keys.
    std::vector<std::string> keys;
    // The keys in the order written.
    for (std::size_t at = 0; (at = one.text.find("\":", at)) != std::string::npos; ++at) {
        // The position found is the quote that closes a key, and searching back from just before
        // it finds the opening one. In {"id":1 these are positions 4 and 1, which gives the two
        // letters of id. A string value containing a quote and a colon would be taken for a key.
        std::size_t start = one.text.rfind('"', at - 1);
        keys.push_back(one.text.substr(start + 1, at - start - 1));
    }
    EXPECT_THAT(keys, ElementsAre("id", "state_code", "tax_year", "tax_type", "flat_rate", "standard_deduction_single",
                                  "standard_deduction_married", "standard_deduction_married_separately",
                                  "standard_deduction_head_of_household", "allowance_value", "additional_exemption",
                                  "minimum_withholding_threshold", "supplemental_rate", "notes", "is_active",
                                  "created_at", "updated_at"));
    EXPECT_EQ(t["tax_type"], "bracketed");
    EXPECT_EQ(t["flat_rate"], nullptr);
    EXPECT_EQ(t["standard_deduction_single"], 3360.0);
    EXPECT_TRUE(t["created_at"].is_string());
    // A year without a table replies null as a success, whereas an unknown local tax is a "Not
    // found" error.
    EXPECT_EQ(call_ok("get_state_tax_table", R"({"stateCode": "CA", "taxYear": 2030})"), nullptr);
}

TEST_F(StateTaxCommandsTest, TheActiveTableIsTheNewestActiveOneOfTheExactCode) {
    create("CA", 2025);
    // The newest year is inactive, so the lookup has to pass over it and settle on 2025.
    std::int64_t ca26 = create("CA", 2026, R"(, "is_active": false)");
    create("NV", 2026, R"(, "is_active": false)");
    EXPECT_EQ(call_ok("get_active_state_tax_table", R"({"stateCode": "CA"})")["tax_year"], 2025);
    EXPECT_EQ(call_ok("get_active_state_tax_table", R"({"stateCode": "ca"})"), nullptr);
    EXPECT_EQ(call_ok("get_active_state_tax_table", R"({"stateCode": "NV"})"), nullptr);
    // Both years are now active, and the newer one wins.
    exec("UPDATE state_tax_tables SET is_active = 1 WHERE id = " + std::to_string(ca26));
    EXPECT_EQ(call_ok("get_active_state_tax_table", R"({"stateCode": "CA"})")["tax_year"], 2026);
}

TEST_F(StateTaxCommandsTest, UpdatesWriteTheRowOfTheirIdOnly) {
    std::int64_t id = create("CA", 2026, R"(, "notes": "first")");
    // Old stamps let the test tell a kept created_at from a rewritten updated_at, even when
    // everything happens within one second.
    exec("UPDATE state_tax_tables SET created_at = '2020-01-01 00:00:00', updated_at = '2020-01-01 00:00:00'");
    // A record without an id matches no row, although a table for CA 2026 exists: the update
    // doesn't fall back to state and year. It still replies null, so only the stored notes show
    // that nothing was written.
    EXPECT_EQ(
        call_ok("update_state_tax_table", R"({"table": )" + table_json("CA", 2026, R"(, "notes": "no id")") + "}"),
        nullptr);
    EXPECT_EQ(call_ok("update_state_tax_table",
                      R"({"table": )" + table_json("CA", 2026, R"(, "id": 999, "notes": "no row")") + "}"),
              nullptr);
    EXPECT_THAT(texts("SELECT notes FROM state_tax_tables"), ElementsAre("first"));

    call_ok("update_state_tax_table",
            R"({"table": )" +
                table_json("CA", 2026, fmt::format(R"(, "id": {}, "tax_type": "flat_rate", "flat_rate": 0.05)", id)) +
                "}");
    Value t = call_ok("get_state_tax_table", R"({"stateCode": "CA", "taxYear": 2026})");
    EXPECT_EQ(t["tax_type"], "flat_rate");
    EXPECT_EQ(t["flat_rate"], 0.05);
    // An update writes the whole record, so the notes it leaves out are cleared, not kept.
    EXPECT_EQ(t["notes"], nullptr);
    EXPECT_EQ(t["created_at"], "2020-01-01 00:00:00");
    EXPECT_NE(t["updated_at"], "2020-01-01 00:00:00");

    create("NY", 2026);
    // Moving the CA row to NY 2026 would make two tables for one state and year, which the unique
    // key refuses.
    Reply clash = call("update_state_tax_table",
                       R"({"table": )" + table_json("NY", 2026, fmt::format(R"(, "id": {})", id)) + "}");
    EXPECT_FALSE(clash.ok);
    EXPECT_TRUE(clash.text.starts_with("Database error: UNIQUE constraint failed")) << clash.text;
}

TEST_F(StateTaxCommandsTest, RecordsTheShellCannotReadAreRefusedBeforeAnythingRuns) {
    Reply r = call("create_state_tax_table", R"({"table": {"state_code": "CA", "tax_year": 2026}})");
    EXPECT_EQ(r.text, "invalid args `table` for command `create_state_tax_table`: missing field `tax_type`");
    // Kinds sent by the page must match exactly. Stored ones are read more loosely, in any letter
    // case.
    r = call("create_state_tax_table", R"({"table": )" + table_json("CA", 2026, R"(, "tax_type": "Flat_Rate")") + "}");
    EXPECT_EQ(r.text, "invalid args `table` for command `create_state_tax_table`: unknown variant `Flat_Rate`, "
                      "expected one of `no_tax`, `flat_rate`, `bracketed`, `federal_percentage`");
    // A year written as 2026.0 is a fraction type in JSON and isn't accepted as an integer.
    r = call("get_state_tax_table", R"({"stateCode": "CA", "taxYear": 2026.0})");
    EXPECT_FALSE(r.ok);
    // Table 1 doesn't exist either, but the error is about the field: arguments are read in full
    // before the command looks at the database.
    r = call("save_state_tax_brackets", R"({"tableId": 1, "brackets": [{"state_tax_table_id": 1,
        "filing_status": "single", "threshold": 0, "rate": 0.01, "base_tax": 0}]})");
    EXPECT_EQ(r.text, "invalid args `brackets` for command `save_state_tax_brackets`: missing field `bracket_order`");
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables"), 0);
}

TEST_F(StateTaxCommandsTest, BracketSetsAreReplacedWholeOrNotAtAll) {
    std::int64_t id = create("CA", 2026);
    // Order 1 appears under two statuses. That is allowed, since the order has to be unique only
    // within one table and one status.
    ASSERT_TRUE(save_brackets(id, bracket_json("single", 0, 1) + "," + bracket_json("single", 10000, 2) + "," +
                                      bracket_json("head_of_household", 0, 1))
                    .ok);
    // Their own ids and table ids are not used.
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets WHERE state_tax_table_id = ?1 AND id <> 77", id), 3);

    // Two brackets of one status and order: refused, the earlier set stays.
    Reply dup = save_brackets(id, bracket_json("single", 0, 1) + "," + bracket_json("single", 5, 1));
    EXPECT_EQ(dup.text, "Database error: UNIQUE constraint failed: state_tax_brackets.state_tax_table_id, "
                        "state_tax_brackets.filing_status, state_tax_brackets.bracket_order");
    // The refused set also began with a valid bracket. Seeing the old thresholds, 10000 included,
    // shows that neither its first row nor the removal of the old set was kept.
    EXPECT_THAT(bracket_keys(id), ElementsAre("single:1:0.0", "single:2:10000.0", "head_of_household:1:0.0"));

    Reply orphan = save_brackets(999, bracket_json("single", 0, 1));
    EXPECT_EQ(orphan.text, "Not found: State tax table 999 not found");
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets"), 3);

    // Ordered by the status as text, then by order.
    Value list = call_ok("get_state_tax_brackets", fmt::format(R"({{"tableId": {}}})", id));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["filing_status"], "head_of_household");
    // head_of_household sorts before single, so the last entry is the second single bracket.
    EXPECT_EQ(list[2]["threshold"], 10000.0);
    EXPECT_EQ(list[2].size(), 7u);
    EXPECT_EQ(
        call_ok("get_state_tax_brackets_by_status", fmt::format(R"({{"tableId": {}, "filingStatus": "single"}})", id))
            .size(),
        2u);
    // The status is compared in exact case, so "Single" finds nothing and gives an empty list.
    EXPECT_EQ(
        call_ok("get_state_tax_brackets_by_status", fmt::format(R"({{"tableId": {}, "filingStatus": "Single"}})", id)),
        Value::array());

    // Saving an empty list is the way to clear a table's brackets.
    EXPECT_EQ(call_ok("save_state_tax_brackets", fmt::format(R"({{"tableId": {}, "brackets": []}})", id)), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets"), 0);
}

TEST_F(StateTaxCommandsTest, DeletingATableTakesItsBracketsButNotItsSuta) {
    std::int64_t id = create("TX", 2026);
    ASSERT_TRUE(save_brackets(id, bracket_json("single", 0, 1)).ok);
    // Same state and year as the tax table, but the two aren't tied together: the delete below
    // must leave this row alone.
    call_ok("save_state_suta_table", R"({"table": {"state_code": "TX", "tax_year": 2026, "wage_base": 9000,
        "min_rate": 0.0025, "max_rate": 0.0625, "new_employer_rate": 0.027, "is_active": true}})");
    EXPECT_EQ(call_ok("delete_state_tax_table", fmt::format(R"({{"id": {}}})", id)), nullptr);
    // An unknown id is no error; the table counts as deleted.
    EXPECT_EQ(call_ok("delete_state_tax_table", R"({"id": 12345})"), nullptr);
    EXPECT_EQ(call_ok("get_state_tax_brackets", fmt::format(R"({{"tableId": {}}})", id)), Value::array());
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_suta_tables"), 1);
}

TEST_F(StateTaxCommandsTest, StoredKindsReadInAnyCase) {
    // Letter case is ignored, but spaces are not trimmed: ' no_tax' with its leading space is as
    // unknown as 'progressive', and unknown kinds read as flat_rate.
    exec("INSERT INTO state_tax_tables (state_code, tax_year, tax_type) VALUES ('AA', 2026, 'Bracketed'), "
         "('BB', 2026, 'progressive'), ('CC', 2026, ' no_tax'), ('DD', 2026, 'NO_TAX')");
    Value list = call_ok("get_state_tax_tables");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]["tax_type"], "bracketed");
    EXPECT_EQ(list[1]["tax_type"], "flat_rate");
    EXPECT_EQ(list[2]["tax_type"], "flat_rate");
    EXPECT_EQ(list[3]["tax_type"], "no_tax");
}

TEST_F(StateTaxCommandsTest, UpsertKeepsTheRowItsBracketsAndCreationTime) {
    StateTaxTable t;
    t.state_code = "CA";
    t.tax_year = 2026;
    t.tax_type = StateTaxType::bracketed;
    t.notes = "first";
    // Calls the service directly, with no id in the record: state and year decide whether a row is
    // added or updated.
    auto first = payroll_tax::upsert_state_tax_table(*db, t);
    ASSERT_TRUE(first);
    // The bracket hangs on the row's id. An upsert that deleted the row and inserted a new one
    // would lose the bracket or change the id, and the checks below would catch either.
    ASSERT_TRUE(save_brackets(*first, bracket_json("single", 0, 1)).ok);
    exec("UPDATE state_tax_tables SET created_at = '2020-01-01 00:00:00', updated_at = '2020-01-01 00:00:00'");
    // An empty field has to overwrite the stored notes, while the new flat rate shows that set
    // values are written too.
    t.notes.reset();
    t.flat_rate = 0.01;
    auto second = payroll_tax::upsert_state_tax_table(*db, t);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    // Joins the four facts into one text. The trailing 1 is SQLite's true for updated_at being
    // later than created_at.
    EXPECT_THAT(texts("SELECT ifnull(notes, 'NULL') || '|' || flat_rate || '|' || created_at || '|' || "
                      "(updated_at > created_at) FROM state_tax_tables"),
                ElementsAre("NULL|0.01|2020-01-01 00:00:00|1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets"), 1);
}

TEST_F(StateTaxCommandsTest, SutaTablesAreKeyedByStateAndYear) {
    const std::string tx = R"({"table": {"id": 999, "state_code": "TX", "tax_year": 2026, "wage_base": 9000,
        "min_rate": 0.0025, "max_rate": 0.0625, "new_employer_rate": 0.027, "schedule": "table A",
        "is_active": true}})";
    EXPECT_EQ(call_ok("get_state_suta_tables"), Value::array());
    Value id = call_ok("save_state_suta_table", tx);
    exec("UPDATE state_suta_tables SET created_at = '2020-01-01 00:00:00', updated_at = '2020-01-01 00:00:00'");
    // Same state and year with new figures and no schedule: the one row is updated under its id,
    // its schedule is cleared and its creation time stays.
    Value again = call_ok("save_state_suta_table", R"({"table": {"state_code": "TX", "tax_year": 2026,
        "wage_base": 9500, "min_rate": 0.003, "max_rate": 0.07, "new_employer_rate": 0.03, "is_active": false}})");
    EXPECT_EQ(again, id);
    Value rows = call_ok("get_state_suta_tables");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["wage_base"], 9500.0);
    EXPECT_EQ(rows[0]["schedule"], nullptr);
    EXPECT_EQ(rows[0]["created_at"], "2020-01-01 00:00:00");
    EXPECT_NE(rows[0]["updated_at"], "2020-01-01 00:00:00");
    EXPECT_EQ(rows[0].size(), 12u);

    // The second save made the only TX row inactive, so there is no active one to return.
    EXPECT_EQ(call_ok("get_active_state_suta", R"({"stateCode": "TX"})"), nullptr);
    call_ok("save_state_suta_table", R"({"table": {"state_code": "TX", "tax_year": 2025, "wage_base": 9000,
        "min_rate": 0.0025, "max_rate": 0.0625, "new_employer_rate": 0.027, "is_active": true}})");
    // The older year is found because it is active; the inactive 2026 row doesn't hide it.
    EXPECT_EQ(call_ok("get_active_state_suta", R"({"stateCode": "TX"})")["tax_year"], 2025);

    // Rates of 0 are accepted as values, so the missing wage base is the only reason for the
    // refusal.
    Reply bad = call("save_state_suta_table", R"({"table": {"state_code": "TX", "tax_year": 2024, "min_rate": 0,
        "max_rate": 0, "new_employer_rate": 0, "is_active": true}})");
    EXPECT_EQ(bad.text, "invalid args `table` for command `save_state_suta_table`: missing field `wage_base`");
}

}  // namespace
