// Customers through the real command table and the services other parts call.
#include "unit/sales/catalog_test_support.hpp"

#include <gmock/gmock.h>

#include <thread>

using namespace corvanta;
using json::Value;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Commands run through the inherited call helpers as JSON text, while the service functions are
// called directly on `db`. Expected ids such as 1, 2 and 3 rely on a fresh company file for each
// test and on the order in which the test creates its rows.
class CustomerTest : public test::CatalogTest {
protected:
    // Gives back the stored record as the command replied. A refusal is recorded as a test failure
    // and yields a null Value without stopping the test, so check for null before reading fields
    // that matter.
    Value create(const std::string& customer) { return sent("create_customer", "customer", customer); }
    // `filter` is the text of a JSON object, pasted in as the value of the "filter" key. The names
    // keep the order of the reply, so callers can check sorting with it.
    std::vector<std::string> names(const std::string& filter) {
        return listed("get_customers", filter, "display_name");
    }
};

TEST_F(CustomerTest, DisplayNamesAndSortKeys) {
    create(R"({"company_name": "Mercury Ltd"})");
    // An empty company name counts as absent, so this row shows and sorts by the person's name.
    // The company name of three spaces below counts as present and is shown as it is.
    create(R"({"company_name": "", "first_name": "Ada", "last_name": "Lovelace"})");
    create(R"({"company_name": "acme"})");
    create(R"({"first_name": "Zed"})");  // no last name: no sort key
    create(R"({"company_name": "   ", "first_name": "Blank"})");
    create(R"({"first_name": "", "last_name": "Kay"})");
    exec("INSERT INTO customers (company_name) VALUES (NULL)");  // the commands never store this

    auto listed = names("{}");
    // Must stop the test on a mismatch, since the iterator ranges below reach past `begin() + 2`.
    ASSERT_EQ(listed.size(), 7u);
    // Customers without a sort key come first, in no fixed order; then by
    // the company name or "Last First", letter case ignored.
    EXPECT_THAT(std::vector<std::string>(listed.begin(), listed.begin() + 2), UnorderedElementsAre("Zed", "Unknown"));
    // The keys compared here are "   ", "acme", "kay ", "lovelace ada" and "mercury ltd". " Kay"
    // therefore sorts under k, even though its display name starts with a space.
    EXPECT_THAT(std::vector<std::string>(listed.begin() + 2, listed.end()),
                ElementsAre("   ", "acme", " Kay", "Ada Lovelace", "Mercury Ltd"));
    // An empty first name still counts as present.
    EXPECT_THAT(names(R"({"search": "Kay"})"), ElementsAre(" Kay"));

    // With a null first name the last name stands alone, without the leading space that an empty
    // first name leaves in " Kay".
    EXPECT_EQ(sales::customer_display_name(std::string("Ann"), std::string("Lee")), "Ann Lee");
    EXPECT_EQ(sales::customer_display_name(std::nullopt, std::string("Lee")), "Lee");
    EXPECT_EQ(sales::customer_display_name(std::nullopt, std::nullopt), "Unknown");
}

TEST_F(CustomerTest, OpenBalancesCountIssuedInvoicesButNotDraftsPaidOrVoid) {
    std::int64_t a = company("Alpha");
    std::int64_t b = company("Beta");
    company("Gamma");
    // The open ones add up to 50.20 + 0.30 + 7.00 + 12.34 = 69.84. The draft, paid and void
    // amounts are large enough that counting one of them by mistake would show.
    const std::pair<const char*, double> invoices[] = {
        {"draft", 100.10},  {"sent", 50.20},  {"viewed", 0.30}, {"partial", 7.00},
        {"overdue", 12.34}, {"paid", 999.00}, {"void", 500.00},
    };
    for (auto [status, amount] : invoices) insert_invoice(a, status, amount);
    // Beta has an invoice but nothing open, and Gamma has no invoice at all. Both must still be
    // listed, with a balance of 0.0 and not null.
    insert_invoice(b, "paid", 10);

    Value list = call_ok("get_customers", R"({"filter": {}})");
    ASSERT_EQ(list.size(), 3u);
    // Compares the whole row, so a field added to the list, renamed or dropped fails here too.
    EXPECT_EQ(list[0], Value::parse(fmt::format(R"({{"id":{},"customer_number":null,"display_name":"Alpha",
        "email":null,"phone":null,"balance_due":69.84,"is_active":true}})",
                                                a)));
    EXPECT_EQ(list[1]["balance_due"], 0.0);
    EXPECT_EQ(list[2]["balance_due"], 0.0);
}

TEST_F(CustomerTest, SearchAndActiveFilter) {
    create(R"({"company_name": "Smith & Sons", "email": "office@smith.example"})");
    create(R"({"first_name": "Anna", "last_name": "SMITHERS"})");
    create(R"({"company_name": "O'Brien Ltd", "email": "ob@example.com", "is_active": false})");
    create(R"({"company_name": "Hundred Percent", "email": "hp@example.org"})");
    // With no name and no email, this row cannot match a search, not even "%". That is why the
    // counts below differ: 4 with a search, 5 without.
    exec("INSERT INTO customers (phone) VALUES ('555-0100')");  // none of the searched columns

    // Matching ignores case and also looks at the last name. The order follows the sort keys
    // "smith & sons" and "smithers anna", where the space sorts before the e.
    EXPECT_THAT(names(R"({"search": "smi"})"), ElementsAre("Smith & Sons", "Anna SMITHERS"));
    EXPECT_THAT(names(R"({"search": "O'Brien"})"), ElementsAre("O'Brien Ltd"));
    // The text's own % and _ are wildcards.
    EXPECT_EQ(names(R"({"search": "%"})").size(), 4u);
    // The underscore stands for one character, here the space in "Hundred Percent".
    EXPECT_THAT(names(R"({"search": "Hundred_Per"})"), ElementsAre("Hundred Percent"));
    // An empty search is still a search: it matches any text but not NULL, so the row with just a
    // phone number drops out. Leaving the key out applies no search.
    EXPECT_EQ(names(R"({"search": ""})").size(), 4u);
    EXPECT_EQ(names("{}").size(), 5u);
    EXPECT_THAT(names(R"({"is_active": false})"), ElementsAre("O'Brien Ltd"));
    // The names do not contain "example", so these matches come from the email column. O'Brien's
    // address matches as well but is dropped because that customer is inactive.
    EXPECT_THAT(names(R"({"search": "example", "is_active": true})"), ElementsAre("Hundred Percent", "Smith & Sons"));

    // The filter object may be empty, but the key itself is required and may not be null; the two
    // mistakes get different messages.
    EXPECT_EQ(call("get_customers", "{}").text,
              "invalid args `filter` for command `get_customers`: command get_customers missing required key filter");
    EXPECT_EQ(call("get_customers", R"({"filter": null})").text,
              "invalid args `filter` for command `get_customers`: invalid type: null, expected struct CustomerFilter");
}

TEST_F(CustomerTest, RefusalsStoreNothing) {
    struct Case {
        std::string customer;
        std::string text;
    };
    // The texts are compared in full, prefix included: the name rule and negative payment terms
    // answer with the bare sentence, other rules with "Validation error: ". A no-break space
    // counts as blank for the name rule. 3651 is the first value over the payment terms limit, and
    // 30.0 is refused while the arguments are decoded because the field is an integer.
    const Case cases[] = {
        {R"({})", "Customer must have a company name, first name, or last name"},
        {R"({"company_name": " \t ", "last_name": "\u00a0"})",
         "Customer must have a company name, first name, or last name"},
        // The name rule comes first.
        {R"({"email": "abc"})", "Customer must have a company name, first name, or last name"},
        {R"({"company_name": "A", "email": "abc"})", "Validation error: Email is not a valid email address"},
        {R"({"company_name": "A", "email": "ada@example"})", "Validation error: Email is not a valid email address"},
        {R"({"company_name": "A", "credit_limit": -1})", "Validation error: Credit limit cannot be negative"},
        {R"({"company_name": "A", "credit_limit": 1e13})", "Validation error: Credit limit is out of range"},
        {R"({"company_name": "A", "payment_terms": -1})", "Payment terms cannot be negative"},
        {R"({"company_name": "A", "payment_terms": 3651})", "Validation error: Payment terms cannot exceed 3650 days"},
        {R"({"company_name": "A", "tax_rate_id": 999})", "Not found: Tax rate 999 not found"},
        {R"({"company_name": "A", "payment_terms": 30.0})",
         "invalid args `customer` for command `create_customer`: invalid type: floating point `30.0`, expected i32"},
    };
    for (const auto& c : cases) EXPECT_EQ(call("create_customer", R"({"customer": )" + c.customer + "}").text, c.text);
    // A refused create must leave neither a customer nor an audit row, whichever rule stopped it.
    EXPECT_EQ(count("customers"), 0);
    EXPECT_EQ(count("audit_log"), 0);
}

TEST_F(CustomerTest, CreateStoresTheRecordAsSentAndAudits) {
    // The blank company name passes because the first name is filled in. The id and created_at
    // sent here must be ignored in favour of the database's own values.
    Value c = create(R"({"company_name": "   ", "first_name": "Ada", "email": "", "credit_limit": 0,
        "payment_terms": 0, "mobile": "555-0199", "shipping_city": "Reno", "customer_number": "C-1",
        "id": 77, "created_at": "1999-01-01 00:00:00"})");
    ASSERT_FALSE(c.is_null());
    // Pins the number of fields in the reply, so adding a customer field means changing this
    // count.
    EXPECT_EQ(c.size(), 29u);
    EXPECT_NE(c["id"], 77);
    EXPECT_NE(c["created_at"], "1999-01-01 00:00:00");
    EXPECT_EQ(c["email"], "");  // stored as sent
    EXPECT_EQ(c["payment_terms"], 0);
    EXPECT_EQ(c["credit_limit"], 0.0);
    EXPECT_EQ(c["billing_country"], nullptr);  // bound as NULL, not the column's default
    EXPECT_EQ(c["shipping_same_as_billing"], false);
    EXPECT_EQ(c["is_active"], true);
    // Reading the customer back must give the same record that create replied with, so the page
    // can use either.
    EXPECT_EQ(call_ok("get_customer", fmt::format(R"({{"id": {}}})", c["id"].get<int>())), c);
    EXPECT_EQ(names("{}"), std::vector<std::string>{"   "});

    // Numbers are unique; any number of customers may have none.
    EXPECT_EQ(call("create_customer", R"({"customer": {"company_name": "B", "customer_number": "C-1"}})").text,
              "Database error: UNIQUE constraint failed: customers.customer_number");
    // Neither C nor D has a number. SQLite's UNIQUE constraint lets any number of NULLs through,
    // whereas a second "C-1" is refused.
    create(R"({"company_name": "C"})");
    create(R"({"company_name": "D"})");
    // The refused duplicate leaves no audit row and uses up no id, so C and D get 2 and 3. The
    // audit values hold just the company name and email, so the first name does not appear.
    EXPECT_THAT(audit_rows(), ElementsAre(fmt::format(R"(customers|{}|INSERT|NULL|{{"company_name":"   ","email":""}})",
                                                      c["id"].get<int>()),
                                          R"(customers|2|INSERT|NULL|{"company_name":"C","email":null})",
                                          R"(customers|3|INSERT|NULL|{"company_name":"D","email":null})"));
    EXPECT_EQ(call("get_customer", R"({"id": 42})").text, "Not found: Customer 42 not found");
}

TEST_F(CustomerTest, UpdateOverwritesEveryColumnAndAudits) {
    Value c = create(R"({"company_name": "Acme", "email": "a@acme.com", "customer_number": "C-9",
        "mobile": "555-0101", "payment_terms": 15, "notes": "old"})");
    const int id = c["id"].get<int>();
    // The form sends back the whole record it loaded, fields it hides too.
    Value edited = c;
    // customer_number and mobile survive the update because they are sent back with the record.
    // Erasing notes shows what happens to a field the caller leaves out.
    edited["company_name"] = "Acme Corp";
    edited.erase("notes");
    Value u = call_ok("update_customer", Value{{"customer", edited}}.dump());
    EXPECT_EQ(u["company_name"], "Acme Corp");
    EXPECT_EQ(u["customer_number"], "C-9");
    EXPECT_EQ(u["mobile"], "555-0101");
    EXPECT_EQ(u["notes"], nullptr);  // absent becomes NULL
    EXPECT_EQ(u["created_at"], c["created_at"]);

    EXPECT_EQ(call("update_customer", R"({"customer": {"company_name": "No id"}})").text, "Customer ID required");
    // No customer 5 exists, yet the answer is about the name: that rule is checked before the row
    // is looked up, and also before auditing, as the audit rows below show.
    EXPECT_EQ(call("update_customer", R"({"customer": {"id": 5}})").text,
              "Customer must have a company name, first name, or last name");
    // A missing id audits first, then answers not found.
    EXPECT_EQ(call("update_customer", R"({"customer": {"id": 42, "last_name": "Ghost"}})").text,
              "Not found: Customer 42 not found");
    // The two updates refused by validation leave no row. The one for 42 keeps its row even though
    // the command failed, with NULL as old values because there was no customer to read.
    EXPECT_THAT(
        audit_rows(),
        ElementsAre(
            R"(customers|1|INSERT|NULL|{"company_name":"Acme","email":"a@acme.com"})",
            fmt::format(
                R"(customers|{}|UPDATE|{{"company_name":"Acme","email":"a@acme.com"}}|{{"company_name":"Acme Corp","email":"a@acme.com"}})",
                id),
            R"(customers|42|UPDATE|NULL|{"company_name":null,"email":null})"));
}

TEST_F(CustomerTest, DeleteIsRefusedOnceTheCustomerHasHistory) {
    std::int64_t with_estimate = company("Has Estimate");
    insert_estimate(with_estimate);
    std::int64_t with_time = company("Has Time");
    // One estimate or one time entry is enough to block the delete; no invoice is needed.
    exec(fmt::format(
        "INSERT INTO time_entries (customer_id, entry_date, duration_minutes) VALUES ({}, '2025-01-02', 60)",
        with_time));
    std::int64_t plain = company("Plain");

    const std::string refused =
        "Business rule violation: Cannot delete customer with existing history. Deactivate it instead.";
    EXPECT_EQ(call("delete_customer", fmt::format(R"({{"id": {}}})", with_estimate)).text, refused);
    EXPECT_EQ(call("delete_customer", fmt::format(R"({{"id": {}}})", with_time)).text, refused);
    EXPECT_EQ(call_ok("delete_customer", fmt::format(R"({{"id": {}}})", plain)), nullptr);
    // Deleting an id that does not exist succeeds and is audited, with NULL on both sides.
    EXPECT_EQ(call_ok("delete_customer", R"({"id": 42})"), nullptr);
    EXPECT_EQ(count("customers"), 2);
    // No INSERT rows are expected although three customers were made: `company` calls the service
    // directly, and creation is audited by the command, not by `insert_customer`.
    EXPECT_THAT(audit_rows(),
                ElementsAre(fmt::format(R"(customers|{}|DELETE|{{"company_name":"Plain","email":null}}|NULL)", plain),
                            "customers|42|DELETE|NULL|NULL"));
}

TEST_F(CustomerTest, ServicesOtherPartsCall) {
    create(R"({"company_name": "Acme", "first_name": "Wile", "last_name": "Coyote"})");
    create(R"({"first_name": "Ada", "last_name": "Lovelace", "is_active": false})");
    create(R"({"first_name": "Solo"})");

    // A name matches either the company name or "First Last", so customer 1 is found both ways.
    // The match is exact, including letter case.
    EXPECT_EQ(sales::find_customer_id_by_name(*db, "Acme"), 1);
    EXPECT_EQ(sales::find_customer_id_by_name(*db, "Wile Coyote"), 1);
    EXPECT_EQ(sales::find_customer_id_by_name(*db, "Ada Lovelace"), 2);  // inactive ones too
    EXPECT_EQ(sales::find_customer_id_by_name(*db, "ada lovelace"), std::nullopt);
    EXPECT_EQ(sales::find_customer_id_by_name(*db, "Solo"), std::nullopt);  // the joined name is NULL
    EXPECT_EQ(sales::find_customer_id_by_name(*db, "Nobody"), std::nullopt);

    auto loaded = sales::load_customer(*db, 2);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->last_name, "Lovelace");
    EXPECT_FALSE(loaded->is_active);
    EXPECT_EQ(sales::load_customer(*db, 9).error(), AppError::not_found("Customer 9 not found"));
}

// Updates of one customer from two threads at once: each audit row's old
// values are what the update before it left, never a value two rows both
// claim to have replaced.
TEST_F(CustomerTest, UpdatesAtOnceEachRecordWhatTheOneBeforeLeft) {
    const std::int64_t id = company("Start");
    // Each thread writes distinct names, so a chain of old and new values can be followed. A
    // failed ASSERT leaves just this lambda; the row count below then catches the updates that
    // were not made.
    auto updates = [&](const char* who) {
        for (int i = 0; i < 150; ++i) {
            Customer c;
            c.id = id;
            c.company_name = fmt::format("{} {}", who, i);
            ASSERT_TRUE(sales::update_customer(*db, c));
        }
    };
    std::thread a(updates, "A"), b(updates, "B");
    // Both threads must have finished before the audit log is read, or the count and the last name
    // would still be changing.
    a.join();
    b.join();
    auto g = db->lock();
    auto rows = test::text_rows(g.connection(),
                                "SELECT json_extract(old_values, '$.company_name'), json_extract(new_values, "
                                "'$.company_name') FROM audit_log WHERE table_name = 'customers' AND action = 'UPDATE' "
                                "ORDER BY id");
    ASSERT_EQ(rows.size(), 300u);
    std::string last = "Start";
    // Follows the chain, for example Start to "A 0", then "A 0" to "B 0". If both threads had read
    // "Start" before writing, the second row would claim to replace "Start" while `last` is
    // already "A 0".
    for (const auto& r : rows) {
        ASSERT_EQ(r[0], last) << "replaced " << r[1];
        last = r[1];
    }
    // The stored name must be the one in the last audit row, which ties the order of the log to
    // the order of the writes.
    EXPECT_EQ(sales::load_customer(*db, id)->company_name, last);
}

}  // namespace
