// Company settings, document numbering, application settings and tax rates.
#include "services/common/numbering.hpp"
#include "services/company/settings_service.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <gmock/gmock.h>

#include <fmt/format.h>

using namespace corvanta;
using json::Value;

namespace {

// These tests drive the settings, numbering and tax rate code against a fresh company file, which
// the base fixture copies and opens for each test. Most go through `call` or `call_ok`, so
// argument reading, the service and the stored row are exercised together, while `number` calls
// the numbering function directly. `exec` changes rows behind the service's back to set up states,
// and `counter` or `count` reads the result from the tables. Steps within a test build on each
// other, so their order matters.
class SettingsTest : public test::LedgerTest {
protected:
    // The settings as the page sends them back: the stored record with
    // some keys changed (or dropped, with null).
    std::string settings_with(const std::string& changes) {
        // The record is read anew on each call, so the edits apply on top of whatever earlier
        // steps in the test stored.
        Value s = call_ok("get_company_settings");
        const Value edits = Value::parse(changes);
        for (const auto& [k, v] : edits.items()) {
            // Null in `changes` removes the key, so this helper can test an absent field but
            // cannot send an explicit null.
            if (v.is_null()) s.erase(k);
            else s[k] = v;
        }
        return R"({"settings": )" + json::to_text(s) + "}";
    }
    std::string number(numbering::DocumentKind kind) {
        auto r = numbering::next_document_number(*db, kind);
        EXPECT_TRUE(r) << r.error().message;
        // A failure has already been recorded above; the empty text only lets the test go on to
        // its next check.
        return r.value_or("");
    }
    // A column name cannot be bound as an SQL parameter, so it is joined into the query text. Pass
    // only fixed names from the tests.
    std::int64_t counter(const std::string& column) {
        return value<std::int64_t>("SELECT " + column + " FROM company_settings WHERE id = 1");
    }
};

TEST_F(SettingsTest, FreshCompanySettings) {
    Reply r = call("get_company_settings");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_THAT(r.text, ::testing::StartsWith(R"({"id":1,"company_name":"My Company","address_line1":null,)"));
    Value s = Value::parse(r.text);
    // The two times depend on when the row was made, so they are removed before the comparison
    // with fixed text.
    EXPECT_NE(s["created_at"], nullptr);
    s.erase("created_at");
    s.erase("updated_at");
    EXPECT_EQ(s, Value::parse(R"({"id":1,"company_name":"My Company","address_line1":null,"address_line2":null,
        "city":null,"state":null,"postal_code":null,"country":"US","phone":null,"email":null,"website":null,
        "tax_id":null,"logo_path":null,"currency_code":"USD","fiscal_year_start_month":1,"invoice_prefix":"INV-",
        "estimate_prefix":"EST-","next_invoice_number":1000,"next_estimate_number":1000,"default_payment_terms":30,
        "late_fee_enabled":false,"late_fee_type":"percent","late_fee_value":0.0,"late_fee_grace_days":0,
        "reminder_enabled":false,"reminder_days_before_due":3,"reminder_days_after_due":"1,7,14",
        "reminder_auto_send":false,"entity_type":"sole_proprietorship","auto_send_recurring_invoices":false})"));
}

TEST_F(SettingsTest, UpdateStoresTheRecordAndCountersOnlyRise) {
    // The old dates make a new `updated_at` visible even when the test runs within one second. The
    // other values differ from the defaults, so the reset to defaults checked below can be seen.
    exec("UPDATE company_settings SET created_at = '2020-01-01 00:00:00', updated_at = '2020-01-01 00:00:00', "
         "late_fee_enabled = 1, late_fee_type = 'flat', reminder_days_after_due = '2', entity_type = 'llc'");
    Value s = call_ok("update_company_settings",
                      settings_with(R"({"company_name": "", "next_invoice_number": 5, "next_estimate_number": 2500,
                          "fiscal_year_start_month": 13, "city": "Austin", "created_at": "1999-01-01",
                          "late_fee_enabled": null, "late_fee_type": null, "reminder_days_after_due": null,
                          "entity_type": null, "auto_send_recurring_invoices": null})"));
    EXPECT_EQ(s["company_name"], "");  // stored as sent, nothing checked
    EXPECT_EQ(s["city"], "Austin");
    EXPECT_EQ(s["fiscal_year_start_month"], 13);
    EXPECT_EQ(s["next_invoice_number"], 1000);   // 5 is below the stored counter
    EXPECT_EQ(s["next_estimate_number"], 2500);
    // Absent collection fields store their defaults over what was there.
    EXPECT_EQ(s["late_fee_enabled"], false);
    EXPECT_EQ(s["late_fee_type"], "percent");
    EXPECT_EQ(s["reminder_days_after_due"], "1,7,14");
    EXPECT_EQ(s["entity_type"], "sole_proprietorship");
    // The 1999 date sent by the caller is ignored; the stored creation time stays.
    EXPECT_EQ(s["created_at"], "2020-01-01 00:00:00");
    EXPECT_NE(s["updated_at"], "2020-01-01 00:00:00");

    // Unlike the late fee and reminder fields, the currency has no default, so leaving it out is
    // refused while the arguments are read.
    EXPECT_EQ(call("update_company_settings", settings_with(R"({"currency_code": null})")).text,
              "invalid args `settings` for command `update_company_settings`: missing field `currency_code`");
    EXPECT_EQ(call("update_company_settings", settings_with(R"({"next_invoice_number": 2147483648})")).text,
              "invalid args `settings` for command `update_company_settings`: invalid value: integer `2147483648`, "
              "expected i32");
    // A late fee past what the books take changes nothing.
    EXPECT_EQ(call("update_company_settings", settings_with(R"({"city": "Dallas", "late_fee_value": 1e13})")).text,
              "Validation error: Late fee value is out of range");
    // The refused call also carried the city Dallas. Finding Austin shows that the valid part of
    // that record was not stored either.
    EXPECT_EQ(call_ok("get_company_settings")["city"], "Austin");
}

TEST_F(SettingsTest, StoredFlagsReadTrueOnlyForOne) {
    // 2 would count as true in SQL, but the reader takes only 1 as true, so the flag comes back
    // false.
    exec("UPDATE company_settings SET late_fee_enabled = 2, reminder_enabled = 1");
    Value s = call_ok("get_company_settings");
    EXPECT_EQ(s["late_fee_enabled"], false);
    EXPECT_EQ(s["reminder_enabled"], true);
    exec("UPDATE company_settings SET currency_code = NULL");
    EXPECT_THAT(call("get_company_settings").text, ::testing::StartsWith("Database error: Invalid column type Null"));
    // Without its row the company settings are an error, whereas the application settings fall
    // back to defaults.
    exec("DELETE FROM company_settings");
    EXPECT_EQ(call("get_company_settings").text, "Database error: Query returned no rows");
}

TEST_F(SettingsTest, DocumentNumbersSkipTakenOnesAndAdvanceTheCounter) {
    using numbering::DocumentKind;
    // The counter holds the next number to try: 1000 is handed out and 1001 is stored.
    EXPECT_EQ(number(DocumentKind::invoice), "INV-1000");
    EXPECT_EQ(counter("next_invoice_number"), 1001);

    exec("INSERT INTO customers (company_name) VALUES ('Acme');"
         "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date) VALUES "
         "('INV-1001', 1, '2025-01-01', '2025-01-31'), ('INV-1002', 1, '2025-01-01', '2025-01-31'), "
         "('inv-1004', 1, '2025-01-01', '2025-01-31'), ('EST-1000', 1, '2025-01-01', '2025-01-31');"
         "INSERT INTO estimates (estimate_number, customer_id, estimate_date) VALUES ('EST-1001', 1, '2025-01-01');");
    // The counter stands at 1001. INV-1001 and INV-1002 are taken, so 1003 is given and the
    // counter moves past it to 1004.
    EXPECT_EQ(number(DocumentKind::invoice), "INV-1003");
    EXPECT_EQ(counter("next_invoice_number"), 1004);
    EXPECT_EQ(number(DocumentKind::invoice), "INV-1004");  // case counts: inv-1004 takes nothing

    // Estimates count on their own: an invoice EST-1000 does not block.
    EXPECT_EQ(number(DocumentKind::estimate), "EST-1000");
    // The estimate counter is now 1001, but EST-1001 exists as an estimate, so that number is
    // skipped.
    EXPECT_EQ(number(DocumentKind::estimate), "EST-1002");
    // INV-1004 moved this counter to 1005, and the two estimates since then left it alone.
    EXPECT_EQ(counter("next_invoice_number"), 1005);

    // Prefix and counter are taken from the stored row on each call, so a direct change applies to
    // the very next number.
    exec("UPDATE company_settings SET invoice_prefix = '', next_invoice_number = 2000");
    EXPECT_EQ(number(DocumentKind::invoice), "2000");
    EXPECT_EQ(number(DocumentKind::invoice), "2001");
}

TEST_F(SettingsTest, AppSettings) {
    // With no row stored, reading still answers with defaults, and the null times show that they
    // were not saved values.
    exec("DELETE FROM app_settings");
    EXPECT_EQ(call("get_app_settings").text,
              R"({"id":1,"theme_mode":"system","accent_color":"#3b82f6","sidebar_collapsed":false,)"
              R"("created_at":null,"updated_at":null})");
    Value s = call_ok("update_app_settings",
                      R"({"settings": {"id": 7, "theme_mode": "midnight", "accent_color": "teal",
                          "sidebar_collapsed": true, "extra": 1}})");
    // The id 7 that was sent is ignored, the unknown key `extra` is accepted, and the theme and
    // colour are stored without being checked against a list.
    EXPECT_EQ(s["id"], 1);
    EXPECT_EQ(s["theme_mode"], "midnight");
    EXPECT_EQ(s["accent_color"], "teal");
    EXPECT_EQ(s["sidebar_collapsed"], true);
    EXPECT_NE(s["created_at"], nullptr);
    // Equal times show that this update created the row rather than changing an older one.
    EXPECT_EQ(s["created_at"], s["updated_at"]);
    EXPECT_EQ(count("app_settings"), 1);
    EXPECT_EQ(call("update_app_settings", R"({"settings": {"id": 1, "theme_mode": "x", "accent_color": "y"}})").text,
              "invalid args `settings` for command `update_app_settings`: missing field `sidebar_collapsed`");
}

TEST_F(SettingsTest, TaxRates) {
    auto create = [&](const std::string& rate) { return call("create_tax_rate", R"({"rate": )" + rate + "}"); };
    Reply first = create(R"({"name": "b", "rate": 8.25})");
    ASSERT_TRUE(first.ok) << first.text;
    // The reply is the new rate's id as JSON text. Later steps rely on ids following creation
    // order: "b" is 1, "A" is 2 and "a" is 3.
    EXPECT_EQ(first.text, "1");
    ASSERT_TRUE(create(R"({"name": "A", "rate": 8, "is_default": true})").ok);
    ASSERT_TRUE(create(R"({"name": "a", "rate": 5, "is_default": true, "description": "city"})").ok);

    Value rates = call_ok("get_tax_rates");
    ASSERT_EQ(rates.size(), 3u);
    EXPECT_EQ(rates[0]["name"], "A");  // plain text order: upper case first
    EXPECT_EQ(rates[1]["name"], "a");
    EXPECT_EQ(rates[2]["name"], "b");
    EXPECT_EQ(rates[2]["rate"], 8.25);
    EXPECT_EQ(rates[2]["is_active"], true);
    EXPECT_EQ(rates[2]["is_default"], false);
    EXPECT_EQ(rates[2]["description"], nullptr);
    EXPECT_EQ(rates[0]["is_default"], true);  // several defaults keep the flag
    EXPECT_EQ(rates[1]["is_default"], true);
    EXPECT_EQ(json::to_text(rates[0]["rate"]), "8.0");

    EXPECT_EQ(call("update_tax_rate", R"({"rate": {"id": 1, "name": "b", "rate": 8.25, "is_active": false}})").text,
              "null");
    // Switching rate 1 off hides it from the list, which drops from three to two.
    EXPECT_EQ(call_ok("get_tax_rates").size(), 2u);
    EXPECT_EQ(call("update_tax_rate", R"({"rate": {"id": 99, "name": "ghost", "rate": 1}})").text, "null");
    // Still three rows: the inactive rate is kept in the table, and updating the unknown id 99
    // succeeded without adding one.
    EXPECT_EQ(count("tax_rates"), 3);
    EXPECT_EQ(call("update_tax_rate", R"({"rate": {"name": "x", "rate": 1}})").text,
              "Validation error: Tax rate ID required");
    EXPECT_EQ(create(R"({"name": "Nowhere", "rate": 1, "jurisdiction_id": 42})").text,
              "Not found: Tax jurisdiction 42 not found");

    exec("INSERT INTO tax_jurisdictions (name) VALUES ('Texas')");
    call_ok("update_tax_rate", R"({"rate": {"id": 2, "name": "A", "rate": 8, "jurisdiction_id": 1}})");
    // Index 0 is "A", the rate with id 2, as names are sorted and "b" is no longer listed.
    EXPECT_EQ(call_ok("get_tax_rates")[0]["jurisdiction_id"], 1);
}

}  // namespace
