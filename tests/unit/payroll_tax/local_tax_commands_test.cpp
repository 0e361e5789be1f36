// The local tax commands, called as the page calls them, on pay-run rows
// the tests write the way payroll will.
#include "unit/payroll_tax/tax_test_support.hpp"

#include <gmock/gmock.h>

#include <fmt/format.h>

using namespace corvanta;
using json::Value;
using ::testing::ElementsAre;

namespace {

// Definitions, brackets and assignments go through the commands under test, while employees, pay
// runs and payroll items are plain SQL rows. That lets a test give a run any date and status
// without running payroll.
class LocalTaxCommandsTest : public test::TaxTablesTest {
protected:
    // The extra text lands after display_order, so it must start with its own comma. Tests also
    // use it to repeat a key and count on the later value winning: "tax_type": "graduated" there
    // overrides the "flat" written here.
    static std::string definition_json(const std::string& name, const std::string& extra = "") {
        return fmt::format(R"({{"name": "{}", "tax_type": "flat", "default_rate": 0.01, "is_employer_paid": false,
            "is_active": true, "display_order": 0{}}})",
                           name, extra);
    }
    std::int64_t create(const std::string& name, const std::string& extra = "") {
        Value d = call_ok("create_local_tax_definition", R"({"definition": )" + definition_json(name, extra) + "}");
        // Gives 0 when the reply has no id, so a test that compares ids fails on its own checks
        // instead of on a missing key.
        return d.contains("id") ? d["id"].get<std::int64_t>() : 0;
    }
    std::int64_t employee(const std::string& last) {
        return exec("INSERT INTO employees (first_name, last_name, pay_rate) VALUES ('Pat', '" + last + "', 20)");
    }
    Reply assign(std::int64_t employee_id, std::int64_t tax, const std::string& extra = "") {
        // Hands back the raw reply, because tests compare its text both on success, where it is
        // the row's id, and on refusal, where it is the message.
        return call("assign_local_tax_to_employee",
                    fmt::format(R"({{"assignment": {{"employee_id": {}, "local_tax_id": {}, "is_active": true{}}}}})",
                                employee_id, tax, extra));
    }
    // A payroll item on a pay run of the given date and status, with one
    // local-tax row as payroll records it.
    std::int64_t recorded(std::int64_t tax, const std::string& pay_date, const std::string& status, double wages,
                          double amount) {
        // Static, so it counts on through all tests of one process. Run numbers stay distinct, but
        // which number a test gets depends on what ran before it.
        static int runs = 0;
        std::int64_t run = exec(
            fmt::format("INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, status) "
                        "VALUES ('PR-{}', '{}', '{}', '{}', '{}')",
                        ++runs, pay_date, pay_date, pay_date, status));
        // The counter has already moved on for the run above, so run PR-4 pays the employee named
        // Run4. Each call makes its own employee, run and item.
        std::int64_t item =
            exec(fmt::format("INSERT INTO payroll_items (pay_run_id, employee_id, gross_pay) VALUES ({}, {}, {})", run,
                             employee("Run" + std::to_string(runs)), wages));
        // The row's employer flag is 0 even for a tax defined as employer paid. The summary test
        // relies on this difference to show which of the two flags is reported.
        exec(fmt::format("INSERT INTO payroll_local_taxes (payroll_item_id, local_tax_id, taxable_wages, tax_amount, "
                         "is_employer_paid) VALUES ({}, {}, {}, {}, 0)",
                         item, tax, wages, amount));
        return item;
    }
    // Takes the filter as JSON text and keeps the order of the reply, so callers can check sorting
    // as well as content.
    std::vector<std::string> names(const std::string& filter) {
        std::vector<std::string> out;
        for (const Value& d : call_ok("get_local_tax_definitions", R"({"filter": )" + filter + "}"))
            out.push_back(d["name"].get<std::string>());
        return out;
    }
};

TEST_F(LocalTaxCommandsTest, DefinitionsAreCreatedReadBackAndUpdated) {
    // The record sends an id of 55 and a bracket count of 9. Neither may be taken over: the
    // database gives the id, and the count is 0 because no bracket has been saved.
    Value d = call_ok("create_local_tax_definition",
                      R"({"definition": )" + definition_json("NYC", R"(, "id": 55, "bracket_count": 9)") + "}");
    ASSERT_TRUE(d["id"].is_number_integer());
    EXPECT_NE(d["id"], 55);
    EXPECT_EQ(d["bracket_count"], 0);
    EXPECT_TRUE(d["created_at"].is_string());
    EXPECT_TRUE(d["updated_at"].is_string());
    EXPECT_EQ(d["wage_base_limit"], nullptr);
    // Counting the keys makes the test fail when a field is added to the reply or dropped from it.
    EXPECT_EQ(d.size(), 13u);
    std::int64_t id = d["id"];

    // The stamps hold whole seconds, so an update right after the create could write the same
    // text. An old date makes the change visible.
    exec("UPDATE local_tax_definitions SET updated_at = '2020-01-01 00:00:00'");
    Value u = call_ok("update_local_tax_definition",
                      R"({"definition": )" +
                          definition_json("NYC Resident", fmt::format(R"(, "id": {}, "tax_type": "graduated",
                              "wage_base_limit": 50000, "jurisdiction": "New York, NY")",
                                                                      id)) +
                          "}");
    EXPECT_EQ(u["name"], "NYC Resident");
    EXPECT_EQ(u["tax_type"], "graduated");
    EXPECT_EQ(u["wage_base_limit"], 50000.0);
    EXPECT_NE(u["updated_at"], "2020-01-01 00:00:00");
    // Compares the whole record, which shows that the update replied with the row as stored and
    // not with an echo of its input.
    EXPECT_EQ(call_ok("get_local_tax_definition", fmt::format(R"({{"id": {}}})", id)), u);

    // A missing id and an unknown id are separate errors here. The state tax table update differs:
    // it replies null to both and writes nothing.
    EXPECT_EQ(call("update_local_tax_definition", R"({"definition": )" + definition_json("x") + "}").text,
              "Validation error: Local tax ID required");
    EXPECT_EQ(
        call("update_local_tax_definition", R"({"definition": )" + definition_json("x", R"(, "id": 999)") + "}").text,
        "Not found: Local tax definition 999 not found");
    EXPECT_EQ(call("get_local_tax_definition", R"({"id": 999})").text, "Not found: Local tax definition 999 not found");
    // A default rate of 0 is a value and passes, while the absent display_order stops the call
    // before a row is made.
    EXPECT_EQ(call("create_local_tax_definition", R"({"definition": {"name": "x", "tax_type": "flat",
        "default_rate": 0, "is_employer_paid": false, "is_active": true}})")
                  .text,
              "invalid args `definition` for command `create_local_tax_definition`: missing field `display_order`");
}

TEST_F(LocalTaxCommandsTest, StoredTextsAndFlagsReadLeniently) {
    // The type is matched in its exact case, and a text that doesn't match, such as 'Graduated' or
    // 'county', reads as flat. A flag is true only when it is 1, so the 2 in rows a and b reads as
    // false.
    exec("INSERT INTO local_tax_definitions (name, tax_type, is_active, is_employer_paid) VALUES "
         "('a', 'Graduated', 2, 1), ('b', 'graduated', 1, 2), ('c', 'county', 1, 0)");
    Value list = call_ok("get_local_tax_definitions", R"({"filter": {}})");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["tax_type"], "flat");
    EXPECT_EQ(list[0]["is_active"], false);
    EXPECT_EQ(list[1]["tax_type"], "graduated");
    EXPECT_EQ(list[1]["is_employer_paid"], false);
    EXPECT_EQ(list[2]["tax_type"], "flat");
}

TEST_F(LocalTaxCommandsTest, ListsAreFilteredAndOrdered) {
    // Taxes 56 to 60 get order 0 and the rest order 1. Odd numbers are active and multiples of 3
    // are employer paid. The two-digit names make text order agree with number order.
    for (int i = 1; i <= 60; ++i)
        create(fmt::format("Tax {:02}", i),
               fmt::format(R"(, "display_order": {}, "is_active": {}, "is_employer_paid": {})", i > 55 ? 0 : 1,
                           i % 2 ? "true" : "false", i % 3 ? "false" : "true"));
    std::vector<std::string> first = names("{}");
    // Without per_page a page holds 50 of the 60 taxes.
    ASSERT_EQ(first.size(), 50u);
    // Display order first: the five with order 0 lead, by name.
    EXPECT_EQ(first[0], "Tax 56");
    // The five with order 0 fill places 0 to 4, so the first tax of order 1 comes at index 5.
    EXPECT_EQ(first[5], "Tax 01");
    EXPECT_EQ(names(R"({"is_active": true, "per_page": 100})").size(), 30u);
    // Inactive means even and employer paid means a multiple of 3, which leaves the multiples of 6
    // up to 60: ten taxes.
    EXPECT_EQ(names(R"({"is_active": false, "is_employer_paid": true, "per_page": 100})").size(), 10u);
    // The filter argument itself is required, even though an empty object is enough.
    EXPECT_FALSE(call("get_local_tax_definitions").ok);
}

TEST_F(LocalTaxCommandsTest, BracketsAreSavedInListOrderWholeOrNotAtAll) {
    std::int64_t id = create("Graduated", R"(, "tax_type": "graduated")");
    // The ids, tax ids and display orders are wrong on purpose, and the incomes are out of order.
    // A save must take the tax from its own argument and number the brackets 0, 1, 2 by their
    // place in the list, so the one from 5000 stays first.
    const std::string three = fmt::format(
        R"([{{"id": 9, "local_tax_id": 999, "min_income": 5000, "max_income": null, "rate": 0.02, "flat_amount": 0, "display_order": 7}},
            {{"local_tax_id": 999, "min_income": 0, "max_income": 1000, "rate": 0.01, "flat_amount": 5, "display_order": 7}},
            {{"local_tax_id": 999, "min_income": 1000, "max_income": 5000, "rate": 0.015, "flat_amount": 0, "display_order": 7}}])");
    EXPECT_EQ(call_ok("save_local_tax_brackets", fmt::format(R"({{"localTaxId": {}, "brackets": {}}})", id, three)),
              nullptr);
    Value b = call_ok("get_local_tax_brackets", fmt::format(R"({{"localTaxId": {}}})", id));
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0]["display_order"], 0);
    EXPECT_EQ(b[0]["min_income"], 5000.0);
    EXPECT_EQ(b[0]["max_income"], nullptr);
    EXPECT_EQ(b[2]["display_order"], 2);
    EXPECT_EQ(b[2]["local_tax_id"], id);
    EXPECT_EQ(call_ok("get_local_tax_definition", fmt::format(R"({{"id": {}}})", id))["bracket_count"], 3);

    // A refused bracket keeps the set that was there.
    exec("CREATE TRIGGER block BEFORE INSERT ON local_tax_brackets WHEN NEW.min_income = 1000 "
         "BEGIN SELECT RAISE(ABORT, 'blocked'); END");
    // The blocked bracket is the third in the list, so the failure comes late in the save.
    // RAISE(ABORT) undoes only the failing statement; the save itself has to roll back the rest. A
    // delete and insert without a transaction would leave two rows, not three.
    EXPECT_EQ(call("save_local_tax_brackets", fmt::format(R"({{"localTaxId": {}, "brackets": {}}})", id, three)).text,
              "Database error: blocked");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_tax_brackets WHERE local_tax_id = ?1", id), 3);
    exec("DROP TRIGGER block");

    // The brackets are the same valid ones, so the refusal comes from the unknown tax alone.
    EXPECT_EQ(call("save_local_tax_brackets", fmt::format(R"({{"localTaxId": 999, "brackets": {}}})", three)).text,
              "Not found: Local tax definition 999 not found");
    // An empty list is a valid set and clears the brackets.
    EXPECT_EQ(call_ok("save_local_tax_brackets", fmt::format(R"({{"localTaxId": {}, "brackets": []}})", id)), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_tax_brackets"), 0);
}

TEST_F(LocalTaxCommandsTest, AssignmentsAreUpsertedAndRemovedKeepingTheRow) {
    std::int64_t pat = employee("Lee");
    // City is assigned first but has the higher display order, so a list in order of assignment
    // would fail the checks below.
    std::int64_t city = create("City", R"(, "display_order": 2)");
    std::int64_t county = create("County", R"(, "display_order": 1, "jurisdiction": "Kent")");
    Reply first = assign(pat, city, R"(, "rate_override": 0.02, "effective_date": "2026-01-01")");
    ASSERT_TRUE(first.ok) << first.text;
    ASSERT_TRUE(assign(pat, county).ok);
    Reply again = assign(pat, city, R"(, "rate_override": 0.03)");
    EXPECT_EQ(again.text, first.text);  // the row's own id, also when it was updated
    EXPECT_EQ(count("SELECT COUNT(*) FROM employee_local_taxes"), 2);

    Value list = call_ok("get_employee_local_taxes", fmt::format(R"({{"employeeId": {}}})", pat));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["tax_name"], "County");
    EXPECT_EQ(list[0]["tax_jurisdiction"], "Kent");
    EXPECT_EQ(list[0]["rate_override"], nullptr);
    EXPECT_EQ(list[1]["rate_override"], 0.03);
    EXPECT_EQ(list[1]["effective_date"], nullptr);  // a value the record lacks is cleared
    // The tax's own rate is reported beside the override, not replaced by it.
    EXPECT_EQ(list[1]["default_rate"], 0.01);
    EXPECT_EQ(list[1].size(), 11u);

    const std::string pair = fmt::format(R"({{"employeeId": {}, "localTaxId": {}}})", pat, city);
    EXPECT_EQ(call_ok("remove_local_tax_from_employee", pair), nullptr);
    EXPECT_EQ(call_ok("get_employee_local_taxes", fmt::format(R"({{"employeeId": {}}})", pat)).size(), 1u);
    // Removal only switches the assignment off. The row stays, so assigning the same pair again
    // revives it under its old id.
    EXPECT_EQ(count("SELECT COUNT(*) FROM employee_local_taxes WHERE is_active = 0"), 1);
    EXPECT_EQ(assign(pat, city).text, first.text);
    EXPECT_EQ(call_ok("get_employee_local_taxes", fmt::format(R"({{"employeeId": {}}})", pat)).size(), 2u);
    // Removing a pair that was never assigned succeeds and changes nothing.
    EXPECT_EQ(call_ok("remove_local_tax_from_employee", R"({"employeeId": 4242, "localTaxId": 4242})"), nullptr);

    EXPECT_EQ(assign(4242, city).text, "Not found: Employee 4242 not found");
    EXPECT_EQ(assign(pat, 4242).text, "Not found: Local tax definition 4242 not found");
}

TEST_F(LocalTaxCommandsTest, DeletingATaxTakesItsBracketsAndAssignmentsButNotPayrollHistory) {
    std::int64_t pat = employee("Lee");
    std::int64_t unused = create("Unused");
    ASSERT_TRUE(assign(pat, unused).ok);
    // The bracket leaves out id and max_income, which are optional, and names tax 0, which the
    // save replaces with the tax of its argument.
    call_ok("save_local_tax_brackets", fmt::format(R"({{"localTaxId": {}, "brackets": [{{"local_tax_id": 0,
        "min_income": 0, "rate": 0.01, "flat_amount": 0, "display_order": 0}}]}})",
                                                   unused));
    EXPECT_EQ(call_ok("delete_local_tax_definition", fmt::format(R"({{"id": {}}})", unused)), nullptr);
    EXPECT_EQ(call_ok("get_employee_local_taxes", fmt::format(R"({{"employeeId": {}}})", pat)), Value::array());
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_tax_brackets"), 0);
    // Deleting an id that doesn't exist is a success, unlike reading or updating one.
    EXPECT_EQ(call_ok("delete_local_tax_definition", R"({"id": 999})"), nullptr);

    std::int64_t used = create("Used");
    recorded(used, "2026-01-15", "processed", 1000, 10);
    // A single recorded payroll row is enough to refuse the delete, and both the tax and that row
    // must still be there afterwards.
    EXPECT_EQ(call("delete_local_tax_definition", fmt::format(R"({{"id": {}}})", used)).text,
              "Business rule violation: Cannot delete local tax with existing payroll history. Deactivate it instead.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_tax_definitions"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM payroll_local_taxes"), 1);
}

TEST_F(LocalTaxCommandsTest, PayrollItemAmountsComeWithTheirTaxNames) {
    std::int64_t city = create("City");
    // The run is a draft, yet its amounts are returned: this command doesn't look for processed
    // runs as the summary does.
    std::int64_t item = recorded(city, "2026-01-15", "draft", 1234.5, 12.35);
    Value rows = call_ok("get_payroll_item_local_taxes", fmt::format(R"({{"payrollItemId": {}}})", item));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["tax_name"], "City");
    EXPECT_EQ(rows[0]["taxable_wages"], 1234.5);
    EXPECT_EQ(rows[0]["tax_amount"], 12.35);
    EXPECT_EQ(rows[0]["is_employer_paid"], false);
    EXPECT_EQ(rows[0].size(), 7u);
    EXPECT_EQ(call_ok("get_payroll_item_local_taxes", R"({"payrollItemId": 999})"), Value::array());
}

TEST_F(LocalTaxCommandsTest, SummaryCountsProcessedRunsWithinTheDatesBothEndsIncluded) {
    std::int64_t city = create("City", R"(, "display_order": 1, "jurisdiction": "Springfield")");
    std::int64_t county = create("County", R"(, "display_order": 2, "is_employer_paid": true)");
    std::int64_t unused = create("Never used", R"(, "display_order": 3)");
    // With display order 0 it would lead the list if it were included. A tax whose only rows lie
    // outside the dates is left out, while one with no rows at all is listed with zeros.
    std::int64_t elsewhere = create("Used elsewhen", R"(, "display_order": 0)");
    recorded(city, "2026-01-01", "processed", 1000.10, 10.01);  // the first day counts
    recorded(city, "2026-03-31", "processed", 2000.20, 20.02);  // so does the last
    recorded(city, "2026-02-10", "draft", 5000, 50);             // not processed
    recorded(city, "2026-04-01", "processed", 5000, 50);         // after the range
    recorded(county, "2026-02-15", "processed", 0.1, 0.1);
    recorded(county, "2026-02-16", "processed", 0.2, 0.2);
    recorded(elsewhere, "2025-12-31", "processed", 100, 1);
    Value s = call_ok("get_local_tax_summary", R"({"startDate": "2026-01-01", "endDate": "2026-03-31"})");
    ASSERT_EQ(s.size(), 3u);
    // Only the first and last day add up: 1000.10 + 2000.20 = 3000.30 in wages and 10.01 + 20.02 =
    // 30.03 in tax. Counting the draft or the April run would add 5000 to the wages.
    EXPECT_EQ(s[0], Value::parse(fmt::format(R"({{"local_tax_id": {}, "tax_name": "City", "jurisdiction": "Springfield",
        "total_taxable_wages": 3000.3, "total_tax_amount": 30.03, "is_employer_paid": false}})",
                                             city)));
    EXPECT_EQ(s[1]["local_tax_id"], county);
    EXPECT_EQ(s[1]["total_tax_amount"], 0.3);  // in cents: not 0.30000000000000004
    // The recorded rows carry 0 for this flag, so true can only come from the tax definition.
    EXPECT_EQ(s[1]["is_employer_paid"], true);
    EXPECT_EQ(s[2], Value::parse(fmt::format(R"({{"local_tax_id": {}, "tax_name": "Never used", "jurisdiction": null,
        "total_taxable_wages": 0.0, "total_tax_amount": 0.0, "is_employer_paid": false}})",
                                             unused)));
}

}  // namespace
