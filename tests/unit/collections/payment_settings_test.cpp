// Payment settings with their secrets as stored credentials, and the
// payment links of invoices, through the commands.
#include "services/protection/credential_service.hpp"
#include "unit/collections/collections_test_support.hpp"

#include <fmt/format.h>

using namespace corvanta;
using json::Value;

namespace {

// Drives payment settings and invoice payment links through named commands with JSON arguments,
// then reads the tables with SQL to see what was really stored. The settings tests compare the
// masked reply with the raw column, first with encryption off, then with it on and the session set
// or cleared. Their saves build on one another, so the order of steps matters. The link tests
// start from an issued invoice and follow which link counts as active and how its amount is
// rounded.
class PaymentSettingsTest : public test::CollectionsTest {
protected:
    // Both arguments are pasted in as raw JSON, so a string must bring its own quotes, while the
    // default null is a JSON null that clears the webhook secret.
    Value save(const std::string& secret, const std::string& webhook = "null") {
        return call_ok("update_payment_settings",
                       fmt::format(R"({{"settings": {{"id": 7, "stripe_enabled": true, "stripe_publishable_key": "pk_1",
                                   "stripe_secret_key": {}, "stripe_webhook_secret": {}, "payment_instructions": "Wire",
                                   "created_at": "then"}}}})",
                                   secret, webhook));
    }
    // The query has no WHERE clause and so counts on the table holding a single settings row.
    std::string stored_secret() { return value<std::string>("SELECT stripe_secret_key FROM payment_settings"); }
    // Changes the settings row alone. Whether secrets can be encrypted also depends on the
    // session, which a test sets or clears itself.
    void encryption_on() {
        exec("UPDATE encryption_settings SET encryption_enabled = 1, key_salt = 'c2FsdHNhbHRzYWx0c2FsdA', "
             "key_hash = '$argon2id$v=19$m=19456,t=2,p=1$x$y' WHERE id = 1");
    }
};

TEST_F(PaymentSettingsTest, SecretsNeverComeBackInClear) {
    Value fresh = call_ok("get_payment_settings");
    // A read before any save already answers with defaults: id 1, Stripe off, no secret.
    EXPECT_EQ(fresh["id"], 1);
    EXPECT_EQ(fresh["stripe_enabled"], false);
    EXPECT_TRUE(fresh["stripe_secret_key"].is_null());
    EXPECT_TRUE(fresh["created_at"].is_string());

    Value saved = save(R"("sk_live_123")", R"("whsec_9")");
    // The reply carries the id and created_at that were sent; the two secrets are replaced by a
    // fixed word.
    EXPECT_EQ(saved["id"], 7);
    EXPECT_EQ(saved["created_at"], "then");
    EXPECT_EQ(saved["stripe_secret_key"], "configured");
    EXPECT_EQ(saved["stripe_webhook_secret"], "configured");
    EXPECT_EQ(stored_secret(), "sk_live_123");  // field encryption off
    Value read = call_ok("get_payment_settings");
    EXPECT_EQ(read["stripe_secret_key"], "configured");
    // The publishable key and the instructions are not secrets and come back as sent.
    EXPECT_EQ(read["stripe_publishable_key"], "pk_1");
    EXPECT_EQ(read["payment_instructions"], "Wire");
    // The mask sent back keeps the stored secret; null clears the webhook.
    save(R"("configured")");
    EXPECT_EQ(stored_secret(), "sk_live_123");
    EXPECT_TRUE(call_ok("get_payment_settings")["stripe_webhook_secret"].is_null());
}

TEST_F(PaymentSettingsTest, EncryptedWhileUnlockedAndRefusedWhileLocked) {
    encryption_on();
    // Has to come before the save: with encryption on and the session cleared, a new secret is
    // refused, as the end of this test shows.
    session->set("correct horse");
    save(R"("sk_live_123")");
    EXPECT_TRUE(stored_secret().starts_with("ENC:"));
    EXPECT_EQ(value<std::string>("SELECT stripe_publishable_key FROM payment_settings"), "pk_1");
    session->set(std::nullopt);
    // Taken after the session is cleared, so equality below proves that a masked save neither
    // re-encrypts the secret nor stores the mask over it.
    const std::string before = stored_secret();
    save(R"("configured")");
    EXPECT_EQ(stored_secret(), before);
    // Unlike the masked save, this one brings a new secret that would need encrypting, so it fails
    // and leaves the old value in place.
    Reply locked = call("update_payment_settings",
                        R"({"settings": {"id": 1, "stripe_enabled": true, "stripe_secret_key": "sk_new"}})");
    EXPECT_FALSE(locked.ok);
    EXPECT_EQ(locked.text, protection::kCredentialsLocked);
    EXPECT_EQ(stored_secret(), before);
}

TEST_F(PaymentSettingsTest, LinksOfAnInvoice) {
    Invoice inv = issued(100, "2026-03-10");
    const std::string of = fmt::format(R"({{"invoiceId": {}}})", *inv.id);
    // An invoice without links answers null, not an error.
    EXPECT_TRUE(call_ok("get_active_payment_link", of).is_null());
    const auto first = call_ok("create_payment_link", fmt::format(R"({{"invoiceId": {}, "linkUrl": "https://pay/1",
                                                                    "amount": 100}})",
                                                                  *inv.id))
                           .get<std::int64_t>();
    // Both links could otherwise carry the same creation time; moving the first into the past
    // makes the second clearly the newer one.
    exec("UPDATE invoice_payment_links SET created_at = '2020-01-01 00:00:00'");
    const auto second = call_ok("create_payment_link", fmt::format(R"({{"invoiceId": {}, "linkUrl": "https://pay/2",
                                                                     "amount": 100}})",
                                                                   *inv.id))
                            .get<std::int64_t>();
    Value active = call_ok("get_active_payment_link", of);
    // Of two active links the newer is chosen. Its currency was not sent, so usd is the default.
    EXPECT_EQ(active["id"], second);
    EXPECT_EQ(active["currency"], "usd");
    EXPECT_EQ(active["status"], "active");
    EXPECT_TRUE(active["expires_at"].is_null());
    call_ok("update_payment_link_status", fmt::format(R"({{"linkId": {}, "status": "paid"}})", second));
    // Once the second link is paid it drops out, and the older one, still active, takes its place.
    EXPECT_EQ(call_ok("get_active_payment_link", of)["id"], first);
    exec("UPDATE invoice_payment_links SET expires_at = '2000-01-01 00:00:00' WHERE id = " + std::to_string(first));
    // Expiry alone rules a link out: the first one's status was not changed here.
    EXPECT_TRUE(call_ok("get_active_payment_link", of).is_null());
    Value all = call_ok("get_invoice_payment_links", of);
    ASSERT_EQ(all.size(), 2u);
    // The full list keeps paid and expired links and puts the newest first.
    EXPECT_EQ(all[0]["status"], "paid");
    // An unknown link id is answered with null, whereas an unknown invoice in the create call
    // below is an error.
    EXPECT_TRUE(call_ok("update_payment_link_status", R"({"linkId": 999, "status": "x"})").is_null());
    EXPECT_EQ(call("create_payment_link", R"({"invoiceId": 999, "linkUrl": "u", "amount": 1})").text,
              "Not found: Invoice 999 not found");
}

// The link's amount is money: whole cents, rounded once, half away from
// zero, like every stored amount; one the books could not hold is refused.
TEST_F(PaymentSettingsTest, ALinksAmountIsStoredInWholeCents) {
    Invoice inv = issued(100, "2026-03-10");
    struct Case {
        const char* sent;
        double stored;
    };
    // The halves tell rounding rules apart: half to even would turn 0.125 into 0.12, and half up
    // would turn -2.345 into -2.34.
    for (const Case& c :
         {Case{"10.005", 10.01}, Case{"99.994", 99.99}, Case{"0.125", 0.13}, Case{"-2.345", -2.35}, Case{"42", 42}}) {
        SCOPED_TRACE(c.sent);
        const auto id =
            call_ok("create_payment_link",
                    fmt::format(R"({{"invoiceId": {}, "linkUrl": "https://pay", "amount": {}}})", *inv.id, c.sent))
                .get<std::int64_t>();
        EXPECT_EQ(value<double>("SELECT amount FROM invoice_payment_links WHERE id = ?1", id), c.stored);
    }
    EXPECT_EQ(call("create_payment_link",
                   fmt::format(R"({{"invoiceId": {}, "linkUrl": "https://pay", "amount": 1e13}})", *inv.id))
                  .text,
              "Validation error: Amount is out of range");
    // One row for each of the five accepted amounts; the refused one left none.
    EXPECT_EQ(count("invoice_payment_links"), 5);
}

}  // namespace
