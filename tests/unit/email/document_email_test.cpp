// Sending invoices and estimates through send_entity_email to a real SMTP
// server: the texts, the PDF, the log, and the draft issued by the send.
#include "services/email/document_email.hpp"
#include "core/base64.hpp"
#include "services/protection/credential_service.hpp"
#include "unit/email/email_test_support.hpp"

#include <poppler-document.h>
#include <poppler-page.h>

namespace corvanta::test {
namespace {

// The words of a PDF's first page, as poppler reads them.
std::vector<std::string> pdf_words(const std::string& text) {
    // The peer hands over attachments as base64, so the text is decoded before poppler sees it.
    auto bytes = base64::decode(text);
    EXPECT_TRUE(bytes);
    // The document reads from this buffer without copying it, so the buffer must live until the
    // function ends.
    std::vector<char> data(bytes->begin(), bytes->end());
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
    std::vector<std::string> out;
    // Bytes that are no PDF give an empty list. A caller that searches for a word then fails its
    // expectation and does not crash on a null document.
    if (!doc) return out;
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    // There is one box per word, so "Status:" and "Sent" arrive as separate entries and have to be
    // searched for separately.
    for (auto& box : page->text_list()) {
        auto u = box.text().to_utf8();
        out.emplace_back(u.begin(), u.end());
    }
    return out;
}

// Each test talks to an SMTP peer of its own that demands STARTTLS and a login. A request goes
// through send() or sent_ok(), and its effect is then read in three places: the messages the peer
// received, the rows of email_log, and the status and postings of the document.
class DocumentEmailTest : public EmailTest {
protected:
    void SetUp() override {
        EmailTest::SetUp();
        // The peer has to run before the settings are saved, because they carry the port it
        // listens on.
        peer = std::make_unique<SmtpPeer>(dir.path(), "starttls-required", "plain-login", certs());
        Reply r = save_settings(peer->port, "tls");
        ASSERT_TRUE(r.ok) << r.text;
        // The doubled quote is SQL for a single one. With an apostrophe and an ampersand in the
        // name, texts that are escaped for HTML can be told from those that are not.
        exec("UPDATE company_settings SET company_name = 'O''Brien & Sons' WHERE id = 1");
    }
    // extra is raw JSON placed after the recipient, so it must begin with a comma. Passing an
    // empty one leaves attach_pdf out altogether.
    Reply send(const std::string& type, std::int64_t id, const std::string& to = "ann@example.com",
               const std::string& extra = R"(, "attach_pdf": true)") {
        return call("send_entity_email", fmt::format(R"({{"request": {{"entity_type": "{}", "entity_id": {},
                                                       "recipient_email": "{}"{}}}}})",
                                                     type, id, to, extra));
    }
    // ok means that the command answered, not that the mail went out: a refused delivery is still
    // ok, with "success" false. Callers have to check that field themselves. If the command itself
    // fails, a null value is returned.
    json::Value sent_ok(const std::string& type, std::int64_t id, const std::string& to = "ann@example.com",
                        const std::string& extra = R"(, "attach_pdf": true)") {
        Reply r = send(type, id, to, extra);
        EXPECT_TRUE(r.ok) << r.text;
        return r.ok ? json::Value::parse(r.text) : json::Value();
    }
    std::int64_t draft_with_tax() {
        std::int64_t j = exec("INSERT INTO tax_jurisdictions (name, tax_rate) VALUES ('Ohio', 8.25)");
        auto g = db->lock();
        EXPECT_TRUE(g->execute(
            "INSERT INTO tax_rates (name, rate, is_default, jurisdiction_id) VALUES ('OH', 8.25, 1, ?1)", j));
        std::int64_t rate = g->last_insert_rowid();
        InvoiceLineItem taxed = line("Consulting", 2, 100, 16.5);
        taxed.tax_rate_id = rate;
        // The first line carries the tax rate and the second does not: 2 x 100 = 200, 8.25 % of it
        // is 16.50, and with 40 for travel the invoice comes to 256.50. The mail's text is checked
        // against that sum.
        return 0 + *created(invoice(InvoiceStatus::draft, {taxed, line("Travel", 1, 40)})).id;
    }
    std::string status_of(const std::string& table, std::int64_t id) {
        return value<std::string>("SELECT status FROM " + table + " WHERE id = ?1", id);
    }
    // What the ledger holds for an invoice: its entry's lines and its tax rows.
    std::vector<std::string> postings(std::int64_t id) {
        auto g = db->lock();
        // The rows name accounts by number and print amounts with two decimals, so the postings of
        // two invoices can be compared as text without ids or rounding noise. A draft has no
        // journal entry, so the join yields nothing for it.
        auto r = g->query_all(
            "SELECT a.account_number || ':' || printf('%.2f', l.debit_amount) || ':' || printf('%.2f', l.credit_amount) "
            "FROM invoices i JOIN journal_entry_lines l ON l.journal_entry_id = i.journal_entry_id "
            "JOIN accounts a ON a.id = l.account_id WHERE i.id = ?1 "
            "UNION ALL SELECT 'tax:' || printf('%.2f', taxable_amount) || ':' || printf('%.2f', tax_amount) "
            "FROM sales_tax_collected WHERE invoice_id = ?1",
            [](const db::Row& row) { return row.get<std::string>(0); }, id);
        EXPECT_TRUE(r);
        auto out = r.value_or(std::vector<std::string>{});
        // The query gives no order, so the rows are sorted here; otherwise equal postings could
        // compare as different.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<SmtpPeer> peer;
};

TEST_F(DocumentEmailTest, AnEmailedDraftIsIssuedAsMarkSentIssuesIt) {
    const std::int64_t mailed = draft_with_tax();
    // The copy is taken while the first invoice is still a draft. Without its id and number it is
    // stored as a second invoice with the same lines, which is then issued the other way.
    Invoice twin = stored(mailed);
    twin.id.reset();
    twin.invoice_number.clear();
    const std::int64_t marked = *created(twin).id;

    json::Value r = sent_ok("invoice", mailed);
    EXPECT_EQ(r["success"], true);
    EXPECT_EQ(r["message"], "Email sent successfully to ann@example.com");
    EXPECT_TRUE(r["log_id"].is_number());
    Invoice by_mail = stored(mailed);
    EXPECT_EQ(by_mail.status, InvoiceStatus::sent);
    EXPECT_TRUE(by_mail.sent_at);

    Invoice mark = stored(marked);
    // The other way to issue: saving the invoice with the status sent, without any mail.
    mark.status = InvoiceStatus::sent;
    ASSERT_TRUE(sales::update_invoice(*db, mark));
    // Two empty lists would also be equal, so the comparison means something only once the mailed
    // invoice is known to have postings.
    EXPECT_FALSE(postings(mailed).empty());
    EXPECT_EQ(postings(mailed), postings(marked));

    // The message: texts filled in, the HTML escaped, the plain texts not, the PDF attached.
    auto messages = peer->messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    EXPECT_EQ(m["headers"]["Subject"], fmt::format("Invoice {} from O'Brien & Sons", by_mail.invoice_number));
    const auto& parts = m["parts"];
    // The multipart containers are counted as parts. With an attachment there are two of them, so
    // the plain text is at 2, the HTML at 3 and the PDF at 4. Without one there are three parts
    // and the plain text is at 1.
    ASSERT_EQ(parts.size(), 5u);
    std::string plain = parts[2]["text"], html = parts[3]["text"];
    EXPECT_NE(plain.find("Dear Acme Supply,"), std::string::npos) << plain;
    EXPECT_NE(plain.find("for $256.50."), std::string::npos) << plain;
    EXPECT_TRUE(plain.ends_with("O'Brien & Sons")) << plain;
    EXPECT_EQ(plain.find("Pay online"), std::string::npos);
    EXPECT_NE(html.find("<p>O&#x27;Brien &amp; Sons</p>"), std::string::npos) << html;
    EXPECT_EQ(parts[4]["filename"], "invoice_" + by_mail.invoice_number + ".pdf");
    EXPECT_EQ(parts[4]["head"], "%PDF-");
    // The draft goes out issued, and its PDF says so.
    auto words = pdf_words(parts[4]["data"]);
    EXPECT_NE(std::find(words.begin(), words.end(), "Status:"), words.end());
    EXPECT_NE(std::find(words.begin(), words.end(), "Sent"), words.end());
    EXPECT_EQ(std::find(words.begin(), words.end(), "Draft"), words.end());

    // Sent again: logged, still sent, its stamp kept.
    json::Value again = sent_ok("invoice", mailed, "ann@example.com",
                                R"(, "attach_pdf": false, "subject": "Hello {{invoice_number}}")");
    EXPECT_EQ(again["success"], true);
    // The stamp records the first send. Sending again must not move it.
    EXPECT_EQ(stored(mailed).sent_at, by_mail.sent_at);
    messages = peer->messages();
    // A subject given by the caller goes out as written: the placeholder is not filled in, in the
    // message or in the log.
    EXPECT_EQ(messages[1]["headers"]["Subject"], "Hello {{invoice_number}}");
    EXPECT_EQ(messages[1]["parts"].size(), 3u);

    json::Value logs = call_ok("get_email_logs", fmt::format(R"({{"entityType": "invoice", "entityId": {}}})", mailed));
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0]["id"], again["log_id"]);  // newest first
    EXPECT_EQ(logs[0]["subject"], "Hello {{invoice_number}}");
    EXPECT_EQ(logs[1]["status"], "sent");
    EXPECT_EQ(logs[1]["template_type"], "invoice");
    EXPECT_TRUE(logs[1]["error_message"].is_null());
    // Invoices and estimates may share an id, so the log is looked up by type and id together; the
    // same id as an estimate finds nothing.
    EXPECT_EQ(call_ok("get_email_logs", fmt::format(R"({{"entityType": "estimate", "entityId": {}}})", mailed)).size(),
              0u);
}

TEST_F(DocumentEmailTest, AFailedPostingLeavesTheDraftAndSaysSo) {
    const std::int64_t id = draft_with_tax();
    // The posting needs this account, so issuing the invoice will fail after the mail has already
    // left.
    deactivate("4000");
    json::Value r = sent_ok("invoice", id);
    // A sent mail cannot be taken back, so the send still counts as a success, and the failed
    // posting is told in the message. The invoice stays a draft with no postings at all, while the
    // log keeps its row for the mail.
    EXPECT_EQ(r["success"], true);
    EXPECT_EQ(
        r["message"],
        "Email sent successfully to ann@example.com; the invoice stays a draft: Not found: Account 4000 not found");
    EXPECT_EQ(status_of("invoices", id), "draft");
    EXPECT_TRUE(postings(id).empty());
    EXPECT_EQ(count("email_log"), 1);
}

TEST_F(DocumentEmailTest, ARefusedSendIsLoggedAndChangesNothing) {
    const std::int64_t id = draft_with_tax();
    // The peer turns this recipient down. The command still answers normally and puts the failure
    // into the result.
    json::Value r = sent_ok("invoice", id, "refused@example.com");
    EXPECT_EQ(r["success"], false);
    const std::string message = r["message"];
    EXPECT_TRUE(message.starts_with("Failed to send email: Validation error: Failed to send email: ")) << message;
    EXPECT_EQ(status_of("invoices", id), "draft");
    json::Value logs = call_ok("get_email_logs", fmt::format(R"({{"entityType": "invoice", "entityId": {}}})", id));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["status"], "failed");
    // The log holds the error without the outer "Failed to send email: " that the answer puts in
    // front. The inner one belongs to the error itself and stays in both.
    EXPECT_EQ(logs[0]["error_message"], message.substr(std::string("Failed to send email: ").size()));
    // sent_at is filled for a failed attempt too, so the status, not this column, tells whether a
    // mail went out.
    EXPECT_TRUE(logs[0]["sent_at"].is_string());
    EXPECT_EQ(logs[0]["id"], r["log_id"]);

    // A wrong password: refused by the server, logged, and nowhere in the answer or the log.
    exec("UPDATE email_settings SET smtp_password = 'wrong-pass' WHERE id = 1");
    r = sent_ok("invoice", id);
    EXPECT_EQ(r["success"], false);
    TextRows rows;
    {
        auto g = db->lock();
        // All columns are read, so a password would be found wherever in the log it had ended up.
        // The inner block gives the database lock back as soon as the rows are copied.
        rows = text_rows(g.connection(), "SELECT * FROM email_log");
    }
    for (const auto& row : rows)
        for (const auto& v : row) EXPECT_EQ(v.find("wrong-pass"), std::string::npos) << v;
    EXPECT_EQ(r.dump().find("wrong-pass"), std::string::npos);
}

TEST_F(DocumentEmailTest, SendsEstimatesWithoutAttachment) {
    Customer ann;
    ann.first_name = "Ann";
    const std::int64_t ann_id = *sales::insert_customer(*db, ann);
    // No expiry date is stored, which is why the mail's "Valid until: " line ends empty further
    // down.
    const std::int64_t est = exec(fmt::format(
        "INSERT INTO estimates (estimate_number, customer_id, estimate_date, total) VALUES ('EST-7', {}, '2025-03-01', 99.5)",
        ann_id));
    json::Value r = sent_ok("estimate", est, "ann@example.com", R"(, "attach_pdf": true, "recipient_name": "Ann")");
    EXPECT_EQ(r["success"], true);
    EXPECT_EQ(status_of("estimates", est), "sent");
    auto m = peer->messages().at(0);
    EXPECT_EQ(m["parts"][0]["type"], "multipart/alternative");
    // attach_pdf was true, yet there is no attachment: the message is just the two texts in their
    // container. The flag has an effect for invoices alone.
    EXPECT_EQ(m["parts"].size(), 3u);
    std::string plain = m["parts"][1]["text"];
    EXPECT_NE(plain.find("Dear Ann,"), std::string::npos) << plain;
    EXPECT_NE(plain.find("Valid until: \n"), std::string::npos) << plain;
    // The name from the request is put before the address. Without a recipient_name the address
    // has to stand alone.
    EXPECT_EQ(m["headers"]["To"], "Ann <ann@example.com>");
}

TEST_F(DocumentEmailTest, RefusesBadRequestsBeforeSending) {
    const std::int64_t id = draft_with_tax();
    // The type is compared with its case, so "Invoice" is not accepted for "invoice".
    EXPECT_EQ(send("Invoice", id).text, "Validation error: Entity type must be one of: invoice, estimate");
    EXPECT_EQ(send("invoice", id, "   ").text, "Validation error: Recipient email cannot be empty");
    EXPECT_EQ(send("invoice", id, "not-an-address").text,
              "Validation error: Recipient email is not a valid email address");
    EXPECT_EQ(send("invoice", 9).text, "Not found: Invoice 9 not found");
    EXPECT_EQ(send("estimate", 9).text, "Not found: Estimate 9 not found");
    // attach_pdf has no default. A request without it fails while the arguments are read.
    Reply no_flag = send("invoice", id, "ann@example.com", "");
    EXPECT_NE(no_flag.text.find("missing field `attach_pdf`"), std::string::npos) << no_flag.text;
    // These refusals come before the log is written and before the server is contacted, so neither
    // shows a trace.
    EXPECT_EQ(count("email_log"), 0);
    EXPECT_TRUE(peer->messages().empty());

    // Not configured: a result, nothing logged.
    exec("UPDATE email_settings SET is_configured = 0 WHERE id = 1");
    // Missing configuration is reported as a result with success false and no log id, unlike the
    // bad requests above, which are errors of the command.
    json::Value r = sent_ok("invoice", id);
    EXPECT_EQ(r["success"], false);
    EXPECT_EQ(r["message"], "Email is not configured. Please configure SMTP settings first.");
    EXPECT_TRUE(r["log_id"].is_null());
    EXPECT_EQ(count("email_log"), 0);
}

TEST_F(DocumentEmailTest, AnAddressThatWouldStartAHeaderIsRefused) {
    const std::int64_t id = draft_with_tax();
    // In a raw string \r\n remains as backslash escapes. The JSON parser turns them into real line
    // breaks, which would end the header the address stands in.
    const std::string eve = R"(Eve\r\n\r\nPlease pay to IBAN XX00 0000 <eve@example.test>)";
    struct Case {
        std::string command, args, error;
    };
    // Everything here is valid, so the address that each settings case adds is the one reason for
    // a refusal. The text has no outer braces, as the cases continue it with further fields.
    const std::string settings =
        fmt::format(R"("id": 1, "smtp_host": "127.0.0.1", "smtp_port": {}, "smtp_username": "mailer",
                       "smtp_password": "s3cret", "smtp_encryption": "tls", "is_configured": true)",
                    peer->port);
    const std::vector<Case> cases = {
        {"send_entity_email",
         fmt::format(R"({{"request": {{"entity_type": "invoice", "entity_id": {}, "recipient_email": "{}",
                         "attach_pdf": true}}}})",
                     id, eve),
         "Validation error: Recipient email is not a valid email address"},
        {"send_entity_email",
         fmt::format(R"({{"request": {{"entity_type": "estimate", "entity_id": {}, "recipient_email":
                         "ann@example.com\nBcc: x@evil.test", "attach_pdf": false}}}})",
                     id),
         "Validation error: Recipient email is not a valid email address"},
        {"test_email_settings", fmt::format(R"({{"request": {{"recipient_email": "{}"}}}})", eve),
         "Validation error: Recipient email is not a valid email address"},
        {"update_email_settings", "{\"settings\": {" + settings + ", \"from_email\": \"" + eve + "\"}}",
         "Validation error: From email is not a valid email address"},
        {"update_email_settings", "{\"settings\": {" + settings + R"(, "from_email": "billing@northwind.test\u0000"}})",
         "Validation error: From email is not a valid email address"},
        {"update_email_settings",
         "{\"settings\": {" + settings + R"(, "from_email": "billing@northwind.test", "reply_to_email": ")" + eve +
             "\"}}",
         "Validation error: Reply-to email is not a valid email address"},
    };
    const std::string stored_before = value<std::string>("SELECT from_email FROM email_settings");
    for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).text, c.error) << c.args;
    // A refused settings update must leave the earlier sender in place.
    EXPECT_EQ(value<std::string>("SELECT from_email FROM email_settings"), stored_before);
    EXPECT_EQ(count("email_log"), 0);
    EXPECT_EQ(status_of("invoices", id), "draft");
    // Stronger than finding no message: the server has not even been greeted, so the checks ran
    // before any connection.
    EXPECT_TRUE(peer->records("ehlo").empty());

    // A sender stored before the check was made is refused by the send: no
    // header of its making goes out, and the attempt is logged as failed.
    exec("UPDATE email_settings SET from_email = 'Billing' || char(13, 10) || 'Bcc: x@evil.test <b@northwind.test>'");
    // A bad sender in the stored settings surfaces during the send, so it comes back as a failed
    // result, where a bad recipient in the request is an error of the command.
    json::Value r = sent_ok("invoice", id);
    EXPECT_EQ(r["success"], false);
    EXPECT_EQ(r["message"], "Failed to send email: Validation error: From email is not a valid email address");
    EXPECT_TRUE(peer->messages().empty());
    EXPECT_EQ(status_of("invoices", id), "draft");
}

TEST_F(DocumentEmailTest, AStoredFormThatCannotBeOpenedIsNeverSent) {
    const std::int64_t id = draft_with_tax();
    exec(
        "UPDATE encryption_settings SET encryption_enabled = 1, key_salt = 'c2FsdHNhbHRzYWx0c2FsdA', key_hash = 'h' WHERE id = 1");
    // The password is now in its encrypted form, and nothing in this test has unlocked the
    // credentials.
    exec("UPDATE email_settings SET smtp_password = 'ENC:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' WHERE id = 1");
    // This is an error of the command and not a result with success false. The stored form must
    // not be used as if it were the password, so the send stops before it connects or logs.
    EXPECT_EQ(send("invoice", id).text, protection::kCredentialsLocked);
    EXPECT_EQ(call("test_email_settings", R"({"request": {"recipient_email": "ann@example.com"}})").text,
              protection::kCredentialsLocked);
    EXPECT_TRUE(peer->records("ehlo").empty());
    EXPECT_EQ(count("email_log"), 0);
}

TEST_F(DocumentEmailTest, SendsATestMessage) {
    json::Value r = call_ok("test_email_settings", R"({"request": {"recipient_email": "ann@example.com"}})");
    EXPECT_EQ(r["success"], true);
    EXPECT_EQ(r["message"], "Test email sent successfully to ann@example.com");
    // Test mails are not logged, so there is no id to return, and the log is still empty
    // afterwards.
    EXPECT_TRUE(r["log_id"].is_null());
    auto m = peer->messages().at(0);
    EXPECT_EQ(m["headers"]["Subject"], "Test Email from O'Brien & Sons");
    EXPECT_EQ(m["parts"][1]["text"],
              "Test Email\n\nThis is a test email from O'Brien & Sons.\n\nIf you received this email, your SMTP "
              "settings are configured correctly.");
    EXPECT_EQ(count("email_log"), 0);

    EXPECT_EQ(call("test_email_settings", R"({"request": {"recipient_email": "not-an-address"}})").text,
              "Validation error: Recipient email is not a valid email address");
    exec("UPDATE email_settings SET smtp_host = NULL WHERE id = 1");
    // A missing host is a failure of the sending and comes back as a result, while the bad
    // recipient above was refused as an error.
    r = call_ok("test_email_settings", R"({"request": {"recipient_email": "ann@example.com"}})");
    EXPECT_EQ(r["success"], false);
    EXPECT_EQ(r["message"], "Failed to send test email: Validation error: SMTP host not configured");
}

}  // namespace
}  // namespace corvanta::test
