// Vendors through their commands: numbering, checks, the list with
// balances, edits, deletes and their audit rows, and the subcontractor
// summary.
#include "services/purchases/vendor_service.hpp"
#include "unit/purchases/purchases_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

// Drives the vendor commands as the page would and checks their replies, the stored rows and the
// newest audit row against exact values. Vendors are made through create_vendor; states such as
// nulls, bulk rows or a product's reference are set by plain SQL, then read back through the
// commands. Numbers such as V-0001 and row counts are written out in full, so they hold only when
// a test starts with no vendors and keeps its calls in this order.
class VendorTest : public test::PurchasesTest {
protected:
    // `filter` is JSON text spliced in as it stands, so it must be a whole object. Names keep the
    // order of the reply, which lets one ElementsAre check sorting and filtering together.
    std::vector<std::string> names(const std::string& filter) {
        std::vector<std::string> out;
        for (const auto& v : call_ok("get_vendors", R"({"filter": )" + filter + "}"))
            out.push_back(v["company_name"].get<std::string>());
        return out;
    }
    std::string number_of(std::int64_t id) {
        return value<std::string>("SELECT vendor_number FROM vendors WHERE id = ?1", id);
    }
};

// The expected numbers follow the count of vendors plus one, padded to four digits. Vendors with a
// number of their own count too: with four rows in, the fifth gets V-0005 though V-0003 and V-0004
// were never given out.
TEST_F(VendorTest, NumbersCountUpAndStepPastNumbersTaken) {
    EXPECT_EQ(number_of(new_vendor("First")), "V-0001");
    std::int64_t second = new_vendor("Second");
    EXPECT_EQ(number_of(second), "V-0002");
    // Spaces are kept as a number, while an empty string asks for a generated one.
    EXPECT_EQ(number_of(new_vendor("Blank", R"({"vendor_number": "   "})")), "   ");
    EXPECT_EQ(number_of(new_vendor("Own", R"({"vendor_number": "ACME-7"})")), "ACME-7");
    EXPECT_EQ(number_of(new_vendor("Empty", R"({"vendor_number": ""})")), "V-0005");
    // Once a vendor other than the newest is gone the count falls behind
    // the numbers in use; the next free one is taken.
    call_ok("delete_vendor", fmt::format(R"({{"id": {}}})", second));
    // Four vendors are left, so the count gives V-0005, which is in use, and V-0006 is taken. For
    // the vendor after it, five rows give V-0006, in use again, hence V-0007.
    EXPECT_EQ(number_of(new_vendor("After delete")), "V-0006");
    EXPECT_EQ(number_of(new_vendor("Next")), "V-0007");

    // Six vendors are in by now, and 9993 more make 9999. The X- prefix keeps the bulk rows clear
    // of the V- numbers, so the next one shows only that the number grows to five digits.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9993) "
         "INSERT INTO vendors (vendor_number, company_name) SELECT 'X-' || i, 'Bulk' FROM n");
    EXPECT_EQ(count("vendors"), 9999);
    EXPECT_EQ(number_of(new_vendor("Ten thousandth")), "V-10000");
}

// Texts are compared whole, so the one for negative terms is expected without the "Validation
// error: " prefix that the others carry.
TEST_F(VendorTest, ChecksInOrderAndTheirTexts) {
    struct Case {
        const char* extra;
        const char* error;  // null: accepted
    };
    // Limits are tried on both sides: terms of 0 and 3650 pass, -1 and 3651 fail. An e-mail of
    // spaces passes where ann@localhost does not.
    const Case cases[] = {
        {R"({"company_name": "  "})", "Validation error: Company name cannot be empty"},
        {R"({"email": "ann@localhost"})", "Validation error: Email is not a valid email address"},
        {R"({"email": "   "})", nullptr},
        {R"({"tax_id_type": "EIN"})", "Validation error: Tax ID type must be one of: ein, ssn"},
        {R"({"tax_id_type": "ssn"})", nullptr},
        {R"({"payment_terms": -1})", "Payment terms cannot be negative"},
        {R"({"payment_terms": 0})", nullptr},
        // The customers' cap holds for vendors too.
        {R"({"payment_terms": 3650})", nullptr},
        {R"({"payment_terms": 3651})", "Validation error: Payment terms cannot exceed 3650 days"},
        // The first failing check wins.
        {R"({"company_name": "", "payment_terms": -1})", "Validation error: Company name cannot be empty"},
    };
    for (const auto& c : cases) {
        json::Value v = json::Value::parse(c.extra);
        // Filled in only when absent, so the cases that test the name keep their own.
        if (!v.contains("company_name")) v["company_name"] = "Acme";
        v["is_active"] = true;
        // Taken afresh in each round, because accepted cases add a vendor.
        std::int64_t before = count("vendors");
        Reply r = call("create_vendor", json::to_text({{"vendor", v}}));
        if (c.error) {
            EXPECT_FALSE(r.ok) << c.extra;
            EXPECT_EQ(r.text, c.error) << c.extra;
            EXPECT_EQ(count("vendors"), before) << c.extra;
        } else {
            EXPECT_TRUE(r.ok) << c.extra << ": " << r.text;
        }
    }
    // The record is refused before the body runs.
    Reply r = call("create_vendor", R"({"vendor": {"company_name": "A"}})");
    EXPECT_EQ(r.text, "invalid args `vendor` for command `create_vendor`: missing field `is_active`");
}

TEST_F(VendorTest, StoredAsSentAndReadBack) {
    std::int64_t id = new_vendor("Acme", R"({"email": "   ", "contact_name": "", "payment_terms": 15,
        "w9_received": true, "w9_received_date": "someday", "created_at": "ignored"})");
    json::Value v = call_ok("get_vendor", fmt::format(R"({{"id": {}}})", id));
    EXPECT_EQ(v["email"], "   ");
    EXPECT_EQ(v["contact_name"], "");
    EXPECT_EQ(v["payment_terms"], 15);
    EXPECT_TRUE(v["country"].is_null());  // every column bound: no 'US' default
    EXPECT_EQ(v["w9_received_date"], "someday");
    EXPECT_NE(v["created_at"], "ignored");
    // Pins the number of keys in the record, so a field added to or dropped from the reply fails
    // here.
    EXPECT_EQ(v.size(), 24u);
    EXPECT_EQ(last_audit(), R"(vendors INSERT <none> | {"company_name":"Acme","email":"   "})");

    // Stored odd values read leniently.
    exec(fmt::format("UPDATE vendors SET is_1099_eligible = NULL, tax_id_type = NULL, w9_received = 2 "
                     "WHERE id = {}",
                     id));
    v = call_ok("get_vendor", fmt::format(R"({{"id": {}}})", id));
    EXPECT_EQ(v["is_1099_eligible"], false);
    EXPECT_EQ(v["tax_id_type"], "ein");
    // A reader that took every nonzero value as true would fail on the stored 2.
    EXPECT_EQ(v["w9_received"], false);

    Reply missing = call("get_vendor", R"({"id": 99})");
    EXPECT_EQ(missing.text, "Not found: Vendor 99 not found");
}

TEST_F(VendorTest, ListOrderFiltersAndBalances) {
    std::int64_t zenith = new_vendor("Zenith", R"({"contact_name": "Pat 100%"})");
    new_vendor("acme", R"({"email": "orders@acme.test"})");
    new_vendor("Bolt", R"({"is_active": false})");
    // Byte order: upper-case initials first.
    EXPECT_THAT(names("{}"), ElementsAre("Bolt", "Zenith", "acme"));
    EXPECT_THAT(names(R"({"search": ""})"), ElementsAre("Bolt", "Zenith", "acme"));
    EXPECT_THAT(names(R"({"search": "ACME.T"})"), ElementsAre("acme"));  // e-mail, any case
    EXPECT_THAT(names(R"({"search": "pat"})"), ElementsAre("Zenith"));
    // Taken literally, the sign would find Zenith alone, by its contact name.
    EXPECT_THAT(names(R"({"search": "%"})"), ElementsAre("Bolt", "Zenith", "acme"));  // a wildcard
    EXPECT_THAT(names(R"({"is_active": false})"), ElementsAre("Bolt"));
    // The letter o is in Bolt's name and in acme's e-mail; the active flag then drops Bolt, so
    // both conditions must hold.
    EXPECT_THAT(names(R"({"search": "o", "is_active": true})"), ElementsAre("acme"));

    // Unpaid and partial bills count what is left; paid and void ones nothing.
    std::int64_t a = new_bill(bill_record(zenith, "B-1", "2025-01-02", {{"6200", 100}}));
    new_bill(bill_record(zenith, "B-2", "2025-01-03", {{"6200", 30}}));
    std::int64_t paid = new_bill(bill_record(zenith, "B-3", "2025-01-04", {{"6200", 20}}));
    std::int64_t voided = new_bill(bill_record(zenith, "B-4", "2025-01-05", {{"6200", 500}}));
    ASSERT_TRUE(pay(a, 40).ok);
    ASSERT_TRUE(pay(paid, 20).ok);
    call_ok("void_bill", fmt::format(R"({{"id": {}}})", voided));
    auto rows = call_ok("get_vendors", R"({"filter": {"is_active": true}})");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["company_name"], "Zenith");
    // 100 less the 40 paid leaves 60, and the unpaid 30 makes 90.
    EXPECT_EQ(rows[0]["balance_due"], 90.0);
    EXPECT_EQ(rows[1]["balance_due"], 0.0);
    EXPECT_EQ(json::to_json_text(rows[1]["balance_due"].get<double>()), "0.0");
}

TEST_F(VendorTest, UpdatesKeepTheNumberAndAuditWhatWasThere) {
    std::int64_t id = new_vendor("Acme", R"({"email": "a@b.co"})");
    json::Value v = call_ok("get_vendor", fmt::format(R"({{"id": {}}})", id));
    v["vendor_number"] = "CHANGED";
    v["company_name"] = "Acme Supply";
    v["is_active"] = false;
    EXPECT_EQ(call("update_vendor", json::to_text({{"vendor", v}})).text, "null");
    json::Value after = call_ok("get_vendor", fmt::format(R"({{"id": {}}})", id));
    // The number sent as CHANGED is dropped without an error.
    EXPECT_EQ(after["vendor_number"], "V-0001");
    EXPECT_EQ(after["company_name"], "Acme Supply");
    EXPECT_EQ(after["is_active"], false);
    EXPECT_EQ(
        last_audit(),
        R"(vendors UPDATE {"company_name":"Acme","email":"a@b.co"} | {"company_name":"Acme Supply","email":"a@b.co"})");

    // An unknown id changes nothing and still leaves its audit row.
    v["id"] = 999;
    EXPECT_TRUE(call("update_vendor", json::to_text({{"vendor", v}})).ok);
    EXPECT_EQ(last_audit(), R"(vendors UPDATE  | {"company_name":"Acme Supply","email":"a@b.co"})");
    v.erase("id");
    EXPECT_EQ(call("update_vendor", json::to_text({{"vendor", v}})).text, "Validation error: Vendor ID required");
}

TEST_F(VendorTest, DeletesAreRefusedWhileAnythingNamesTheVendor) {
    std::int64_t billed = new_vendor("Billed");
    std::int64_t ordered = new_vendor("Ordered");
    std::int64_t stocked = new_vendor("Stocked");
    std::int64_t free = new_vendor("Free");
    std::int64_t bill = new_bill(bill_record(billed, "B-1", "2025-01-02", {{"6200", 10}}));
    // Voiding keeps the bill's row, so the vendor still counts as having a bill.
    call_ok("void_bill", fmt::format(R"({{"id": {}}})", bill));
    exec(fmt::format("INSERT INTO purchase_orders (po_number, vendor_id, order_date) VALUES ('PO-1', {}, '2025-01-01')",
                     ordered));
    exec(fmt::format("INSERT INTO products (name, vendor_id) VALUES ('Widget', {})", stocked));
    // Taken after the set-up, whose own commands write audit rows, so the later comparison covers
    // just the three refused deletes.
    std::int64_t audits = count("audit_log");
    for (std::int64_t id : {billed, ordered}) {
        Reply r = call("delete_vendor", fmt::format(R"({{"id": {}}})", id));
        EXPECT_EQ(
            r.text,
            "Business rule violation: Cannot delete vendor with existing bills or purchase orders. Deactivate instead.");
    }
    // A product passes the count but not the database's reference.
    EXPECT_EQ(call("delete_vendor", fmt::format(R"({{"id": {}}})", stocked)).text,
              "Database error: FOREIGN KEY constraint failed");
    EXPECT_EQ(count("audit_log"), audits);
    EXPECT_EQ(count("vendors"), 4);

    EXPECT_TRUE(call("delete_vendor", fmt::format(R"({{"id": {}}})", free)).ok);
    EXPECT_EQ(last_audit(), R"(vendors DELETE {"company_name":"Free","email":null} | <none>)");
    EXPECT_TRUE(call("delete_vendor", R"({"id": 999})").ok);
    EXPECT_EQ(last_audit(), "vendors DELETE  | <none>");
}

// Gone is inactive and Plain is not eligible, so neither is expected. The highest payments of the
// year come first, and vendors level on that stand in the order they were made. Only the payments
// depend on the year asked for; the bill count and unpaid balance are the same in both.
TEST_F(VendorTest, SubcontractorSummaryOfTheYear) {
    // A tax id of one space counts as given, while Idle's empty one does not.
    std::int64_t paid_late = new_vendor("Late Payer", R"({"is_1099_eligible": true, "tax_id": " ",
        "w9_received": true})");
    std::int64_t big = new_vendor("Big", R"({"is_1099_eligible": true, "tax_id": "12-3456789",
        "tax_id_type": "ssn"})");
    new_vendor("Idle", R"({"is_1099_eligible": true, "tax_id": ""})");
    new_vendor("Gone", R"({"is_1099_eligible": true, "is_active": false})");
    new_vendor("Plain");
    // Paid in January 2025 for a bill of December 2024: it counts in 2024.
    std::int64_t dec = new_bill(bill_record(paid_late, "B-1", "2024-12-30", {{"6200", 300}}));
    ASSERT_TRUE(pay(dec, 300, "2025-01-05").ok);
    std::int64_t jan = new_bill(bill_record(big, "B-2", "2025-01-10", {{"6200", 1000}}));
    ASSERT_TRUE(pay(jan, 650).ok);
    new_bill(bill_record(big, "B-3", "2023-06-01", {{"6200", 80}}));
    std::int64_t voided = new_bill(bill_record(big, "B-4", "2025-02-01", {{"6200", 90}}));
    // Paid before it is voided: were void bills counted, Big's payments for 2025 would be 740 and
    // not 650.
    ASSERT_TRUE(pay(voided, 90).ok);
    call_ok("void_bill", fmt::format(R"({{"id": {}}})", voided));
    exec(fmt::format("UPDATE vendors SET tax_id_type = NULL WHERE id = {}", paid_late));

    auto summary = [&](const char* args) {
        std::vector<std::string> out;
        for (const auto& r : call_ok("get_subcontractor_summary", args))
            out.push_back(fmt::format("{} {} tax:{} w9:{} ytd:{} bills:{} unpaid:{}",
                                      r["company_name"].get<std::string>(), r["tax_id_type"].get<std::string>(),
                                      r["has_tax_id"].get<bool>(), r["w9_received"].get<bool>(),
                                      r["ytd_payments"].get<double>(), r["total_bills"].get<std::int64_t>(),
                                      r["unpaid_balance"].get<double>()));
        return out;
    };
    // Big owes 350 on B-2 and 80 on B-3, which makes 430 although B-3 dates from 2023. The void
    // B-4 is left out, so two bills count.
    EXPECT_THAT(summary(R"({"year": 2025})"), ElementsAre("Big ssn tax:true w9:false ytd:650 bills:2 unpaid:430",
                                                          "Late Payer ein tax:true w9:true ytd:0 bills:1 unpaid:0",
                                                          "Idle ein tax:false w9:false ytd:0 bills:0 unpaid:0"));
    EXPECT_THAT(summary(R"({"year": 2024})"), ElementsAre("Late Payer ein tax:true w9:true ytd:300 bills:1 unpaid:0",
                                                          "Big ssn tax:true w9:false ytd:0 bills:2 unpaid:430",
                                                          "Idle ein tax:false w9:false ytd:0 bills:0 unpaid:0"));
    // Without a year: the UTC clock's.
    EXPECT_EQ(call_ok("get_subcontractor_summary", "{}"),
              call_ok("get_subcontractor_summary", fmt::format(R"({{"year": {}}})", purchases::current_year())));
    EXPECT_EQ(
        call("get_subcontractor_summary", R"({"year": "2025"})").text,
        "invalid args `year` for command `get_subcontractor_summary`: invalid type: string \"2025\", expected i32");

    // A failing query reaches the page as the database's own text.
    exec("ALTER TABLE bills RENAME COLUMN amount_paid TO paid_so_far");
    Reply broken = call("get_subcontractor_summary", R"({"year": 2025})");
    EXPECT_FALSE(broken.ok);
    // A match at position 0 means no prefix, unlike the "Database error: " in front of a delete
    // refused by a foreign key.
    EXPECT_EQ(broken.text.rfind("no such column", 0), 0u) << broken.text;
}

}  // namespace
