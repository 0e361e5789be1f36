// Recurring invoices issued at once are e-mailed with their PDF to a real
// SMTP server, once; left as drafts, nothing is posted or mailed.
#include "core/dates.hpp"
#include "services/collections/recurring_invoice_service.hpp"
#include "unit/email/email_test_support.hpp"

namespace corvanta::test {
namespace {

// Runs recurring invoice processing against a live SMTP peer and checks the invoice row as well as
// the mailbox. Setup starts the peer first, since its port goes into the e-mail settings, then
// gives the customer an address and stores one monthly template due today. The tests differ in the
// company's auto-send flag: with it on, the invoice is posted and mailed; without it, a draft is
// left.
class RecurringEmailTest : public EmailTest {
protected:
    void SetUp() override {
        EmailTest::SetUp();
        peer = std::make_unique<SmtpPeer>(dir.path(), "starttls-required", "plain-login", certs());
        Reply r = save_settings(peer->port, "tls");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // mail server configured.
        ASSERT_TRUE(r.ok) << r.text;
        exec("UPDATE customers SET email = 'ap@acme.test' WHERE id = " + std::to_string(customer_id));
        RecurringInvoice t;
        t.customer_id = customer_id;
        t.frequency = RecurringFrequency::monthly;
        // The processing command is called without a date, so the template is made due on the
        // local day.
        t.start_date = t.next_run_date = dates::local_today_iso();
        t.template_data = R"({"line_items": [{"description": "Hosting", "quantity": 2, "unit_price": 50}],
                              "notes": null, "terms": null, "footer": null, "discount_percent": 0,
                              "tax_rate_id": null})";
        ASSERT_TRUE(collections::create_recurring_invoice(*db, t));
    }
    std::unique_ptr<SmtpPeer> peer;
};

TEST_F(RecurringEmailTest, IssuedAtOnceIsPostedAndMailedOnce) {
    exec("UPDATE company_settings SET auto_send_recurring_invoices = 1 WHERE id = 1");
    auto made = call_ok("process_recurring_invoices");
    ASSERT_EQ(made.size(), 1u);
    const std::int64_t id = made[0]["invoice_id"];
    EXPECT_EQ(value<std::string>("SELECT status FROM invoices WHERE id = ?1", id), "sent");
    // Counting rows with a journal entry avoids reading a column that may be NULL.
    EXPECT_GT(value<std::int64_t>("SELECT COUNT(*) FROM invoices WHERE id = ?1 AND journal_entry_id IS NOT NULL", id),
              0);
    auto messages = peer->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0]["headers"]["To"].get<std::string>().find("ap@acme.test"), std::string::npos);
    const std::string number = made[0]["invoice_number"];
    // Parts without a filename compare as empty text, so the PDF may sit at any position in the
    // message.
    bool pdf = false;
    for (const auto& part : messages[0]["parts"])
        pdf = pdf || part.value("filename", "") == "invoice_" + number + ".pdf";
    EXPECT_TRUE(pdf) << messages[0].dump();

    // The same day again: the template is no longer due, nothing more goes out.
    EXPECT_TRUE(call_ok("process_recurring_invoices").empty());
    EXPECT_EQ(peer->messages().size(), 1u);
}

TEST_F(RecurringEmailTest, DraftsAreNeitherPostedNorMailed) {
    // The auto-send flag is left untouched here, which also pins drafts as the default.
    auto made = call_ok("process_recurring_invoices");
    ASSERT_EQ(made.size(), 1u);
    const std::int64_t id = made[0]["invoice_id"];
    EXPECT_EQ(value<std::string>("SELECT status FROM invoices WHERE id = ?1", id), "draft");
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM invoices WHERE id = ?1 AND journal_entry_id IS NOT NULL", id),
              0);
    EXPECT_TRUE(peer->messages().empty());
}

}  // namespace
}  // namespace corvanta::test
