// Services of the catalog through the real command table.
#include "unit/sales/catalog_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using json::Value;
using ::testing::ElementsAre;

namespace {

// Follows services through creation, listing, lookup, update and deletion, with most of the weight
// on the code: when one is made, when it is kept as sent and when it clashes. Tests create
// services through the commands, then compare replies, stored codes and audit lines. Ids and made
// codes both depend on how many services came before, so adding or moving a creating call changes
// the numbers expected further down.
class ServiceTest : public test::CatalogTest {
protected:
    Reply create(const std::string& service) { return send("create_service", "service", service); }
    Value created(const std::string& service) { return sent("create_service", "service", service); }
    std::vector<std::string> codes() {
        // The guard has to live until the query is done, so it is kept in a variable.
        auto g = db->lock();
        // A missing code is shown as the text NULL, which keeps it apart from an empty one.
        auto r = g->query_all("SELECT ifnull(code, 'NULL') FROM services ORDER BY id",
                              [](const db::Row& row) { return row.get<std::string>(0); });
        // A failed query gives an empty list, which then fails the comparison in the test.
        return r.value_or(std::vector<std::string>{});
    }
};

TEST_F(ServiceTest, MadeCodesFollowTheHighestId) {
    Value first = created(R"({"name": "Consulting", "default_price": 150})");
    // The number is the highest id plus one, padded to four digits: an empty table gives 1, so
    // SVC-0001.
    EXPECT_EQ(first["code"], "SVC-0001");
    EXPECT_EQ(first["is_taxable"], true);
    EXPECT_EQ(first["is_active"], true);
    created(R"({"name": "Spaces", "code": "   "})");  // a code of blanks is a code
    // On create an empty code counts as none and one is made, SVC-0003 here since the highest id
    // is 2.
    created(R"({"name": "Empty", "code": ""})");
    created(R"({"name": "Given", "code": "DEV"})");
    EXPECT_THAT(codes(), ElementsAre("SVC-0001", "   ", "SVC-0003", "DEV"));

    // The number follows the highest id, not the id the row will get.
    exec("DELETE FROM services WHERE id = 4");
    // With row 4 gone the highest id is 3, so the code ends in 4 while the new row gets id 5, as
    // the audit lines below show.
    EXPECT_EQ(created(R"({"name": "After delete"})")["code"], "SVC-0004");
    // A made code someone already took by hand fails and stores nothing.
    created(R"({"name": "By hand", "code": "SVC-0007"})");
    // "By hand" has id 6, so the next made code is SVC-0007, which it already holds. No other
    // number is tried.
    EXPECT_EQ(create(R"({"name": "Clash"})").text, "Database error: UNIQUE constraint failed: services.code");
    // Ids 1, 2, 3, 5 and 6 are left; 4 was deleted and the clash stored nothing.
    EXPECT_EQ(count("services"), 5);

    exec("INSERT INTO services (id, code, name) VALUES (12344, 'X', 'High')");
    // Four digits are the least, not the most: 12344 + 1 is written in full.
    EXPECT_EQ(created(R"({"name": "Wide"})")["code"], "SVC-12345");

    // The trail keeps the code as it was sent: null or "" even where one was made. The clash has
    // no line, nor have the rows changed by plain SQL.
    EXPECT_THAT(audit_rows(), ElementsAre(R"(services|1|INSERT|NULL|{"code":null,"name":"Consulting"})",
                                          R"(services|2|INSERT|NULL|{"code":"   ","name":"Spaces"})",
                                          R"(services|3|INSERT|NULL|{"code":"","name":"Empty"})",
                                          R"(services|4|INSERT|NULL|{"code":"DEV","name":"Given"})",
                                          R"(services|5|INSERT|NULL|{"code":null,"name":"After delete"})",
                                          R"(services|6|INSERT|NULL|{"code":"SVC-0007","name":"By hand"})",
                                          R"(services|12345|INSERT|NULL|{"code":null,"name":"Wide"})"));
}

TEST_F(ServiceTest, RefusalsStoreNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"name": "  "})", "Validation error: Service name cannot be empty"},
        {R"({"name": "Cheap", "default_price": -0.01})", "Validation error: Default price cannot be negative"},
        {R"({"name": "Dear", "default_price": 1e300})", "Validation error: Default price is out of range"},
        {R"({"name": "Bad", "income_account_id": 9999})", "Not found: Account 9999 not found"},
        {R"({"code": "X"})", "invalid args `service` for command `create_service`: missing field `name`"},
    };
    for (const auto& [service, text] : cases) EXPECT_EQ(create(service).text, text);
    EXPECT_EQ(count("services"), 0);
    EXPECT_EQ(count("audit_log"), 0);
    // Zero is the lowest price accepted.
    EXPECT_EQ(created(R"({"name": "Free", "default_price": 0})")["default_price"], 0.0);
}

TEST_F(ServiceTest, ListOrdersNaturallyAndFilters) {
    for (const char* name : {"Service 10", "service 2", "Service 1", "Design", "O'Neil review"})
        created(fmt::format(R"({{"name": "{}"}})", name));
    created(R"({"name": "Retired", "description": "old work", "is_active": false})");
    auto names = [&](const std::string& filter) { return listed("get_services", filter, "name"); };
    // Case is ignored and numbers count by value, so "service 2" stands between 1 and 10. The
    // inactive service is listed when no filter is given.
    EXPECT_THAT(names("{}"), ElementsAre("Design", "O'Neil review", "Retired", "Service 1", "service 2", "Service 10"));
    EXPECT_THAT(names(R"({"is_active": false})"), ElementsAre("Retired"));
    EXPECT_EQ(names(R"({"is_active": true})").size(), 5u);
    // The apostrophe must be matched as plain text; pasted unescaped into SQL it would end the
    // string.
    EXPECT_THAT(names(R"({"search": "O'Neil"})"), ElementsAre("O'Neil review"));
    EXPECT_THAT(names(R"({"search": "OLD"})"), ElementsAre("Retired"));          // description
    // "Retired" was the sixth service created, hence this made code.
    EXPECT_THAT(names(R"({"search": "svc-0006"})"), ElementsAre("Retired"));     // code

    Value row = call_ok("get_services", R"({"filter": {"search": "Retired"}})")[0];
    // A list row has these six keys only, without is_taxable for one, so it is not the full record
    // that get_service returns.
    EXPECT_EQ(row, Value::parse(R"({"id":6,"code":"SVC-0006","name":"Retired","description":"old work",
        "default_price":0.0,"is_active":false})"));
}

TEST_F(ServiceTest, LookupByCode) {
    Value s = created(R"({"name": "Development", "code": "DEV", "is_active": false})");
    // The lookup finds inactive services too.
    EXPECT_EQ(call_ok("get_service_by_code", R"({"code": "DEV"})"), s);
    // The code must match exactly, case included. No match is a null reply and not an error,
    // unlike an unknown id in get_service.
    EXPECT_EQ(call_ok("get_service_by_code", R"({"code": "dev"})"), nullptr);
    EXPECT_EQ(call_ok("get_service_by_code", R"({"code": "NONE"})"), nullptr);
    EXPECT_EQ(call_ok("get_service", R"({"id": 1})"), s);
    EXPECT_EQ(call("get_service", R"({"id": 2})").text, "Not found: Service 2 not found");
}

TEST_F(ServiceTest, UpdateNeverMakesACode) {
    created(R"({"name": "A", "code": "AAA"})");
    created(R"({"name": "B", "code": "BBB", "description": "bee"})");
    // Here the empty code is stored as sent, whereas create would have made one.
    Value a = call_ok("update_service", R"({"service": {"id": 1, "name": "A2", "code": ""}})");
    EXPECT_EQ(a["code"], "");
    // Service 1 holds the empty code at this point, and as a value it is unique like any other.
    // This has to run before the next update sets that code to NULL.
    EXPECT_EQ(call("update_service", R"({"service": {"id": 2, "name": "B", "code": ""}})").text,
              "Database error: UNIQUE constraint failed: services.code");
    // An absent code is NULL, and NULLs never clash.
    EXPECT_EQ(call_ok("update_service", R"({"service": {"id": 1, "name": "A3"}})")["code"], nullptr);
    Value b = call_ok("update_service", R"({"service": {"id": 2, "name": "B2"}})");
    EXPECT_EQ(b["code"], nullptr);
    // An update replaces the whole record: the description "bee" was not sent, so it is cleared.
    EXPECT_EQ(b["description"], nullptr);

    EXPECT_EQ(call("update_service", R"({"service": {"name": "No id"}})").text, "Service ID required");
    EXPECT_EQ(call("update_service", R"({"service": {"id": 9, "name": "Ghost"}})").text,
              "Not found: Service 9 not found");
    // The clash and the missing id left no line. The unknown id 9 did, with NULL as its old side.
    EXPECT_THAT(audit_rows(), ElementsAre(R"(services|1|INSERT|NULL|{"code":"AAA","name":"A"})",
                                          R"(services|2|INSERT|NULL|{"code":"BBB","name":"B"})",
                                          R"(services|1|UPDATE|{"code":"AAA","name":"A"}|{"code":"","name":"A2"})",
                                          R"(services|1|UPDATE|{"code":"","name":"A2"}|{"code":null,"name":"A3"})",
                                          R"(services|2|UPDATE|{"code":"BBB","name":"B"}|{"code":null,"name":"B2"})",
                                          R"(services|9|UPDATE|NULL|{"code":null,"name":"Ghost"})"));
}

// A service a document's line names is refused with the deactivation
// advice, on an invoice or an estimate line alike, and stays.
TEST_F(ServiceTest, DeleteIsRefusedWhileALineNamesTheService) {
    // The three get ids 1, 2 and 3, which the SQL and the deletes below use as literals.
    created(R"({"name": "Used"})");
    created(R"({"name": "Unused"})");
    created(R"({"name": "Quoted"})");
    const std::int64_t customer = company("Acme");
    // A draft is enough: the invoice need not have been sent for its line to block the delete.
    std::int64_t inv = insert_invoice(customer, "draft", 10);
    exec(fmt::format("INSERT INTO invoice_line_items (invoice_id, service_id, description) VALUES ({}, 1, 'Used')",
                     inv));
    std::int64_t est = insert_estimate(customer);
    exec(fmt::format("INSERT INTO estimate_line_items (estimate_id, service_id, description) VALUES ({}, 3, 'Quoted')",
                     est));
    const std::string refusal =
        "Business rule violation: Cannot delete service with existing history. Deactivate it instead.";
    EXPECT_EQ(call("delete_service", R"({"id": 1})").text, refusal);
    EXPECT_EQ(call("delete_service", R"({"id": 3})").text, refusal);
    EXPECT_EQ(call_ok("delete_service", R"({"id": 2})"), nullptr);
    // An unknown id is deleted without complaint, and is recorded all the same.
    EXPECT_EQ(call_ok("delete_service", R"({"id": 99})"), nullptr);
    EXPECT_EQ(count("services"), 2);
    auto rows = audit_rows();
    // Three creates and two accepted deletes; the two refusals add nothing. Stopping here on a
    // mismatch keeps the indexes below within the list.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3], R"(services|2|DELETE|{"code":"SVC-0002","name":"Unused"}|NULL)");
    EXPECT_EQ(rows[4], "services|99|DELETE|NULL|NULL");
}

}  // namespace
