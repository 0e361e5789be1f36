// send_email against a real SMTP server in each connection mode, and the
// message as the server received it.
#include "services/email/smtp_mail.hpp"
#include "services/protection/credential_service.hpp"
#include "unit/email/email_test_support.hpp"

#include <chrono>
#include <functional>
#include <set>

namespace corvanta::test {
namespace {

// Supplies a complete, valid pair of settings and mail, so that a test can change one field and
// put the outcome down to that field. Both helpers return fresh values, and a change in one case
// can't reach the next.
class SmtpMailTest : public EmailTest {
protected:
    // from_name and reply_to_email stay unset; tests that look at those headers set them on their
    // copy.
    static EmailSettings settings(int port, const std::string& encryption) {
        EmailSettings s;
        s.id = 1;
        s.smtp_host = "127.0.0.1";
        s.smtp_port = port;
        s.smtp_username = "mailer";
        s.smtp_password = "s3cret";
        s.smtp_encryption = encryption;
        s.from_email = "billing@northwind.test";
        s.is_configured = true;
        return s;
    }
    // Has an HTML body only. With body_text unset, send_email puts in a text of its own, which
    // BuildsTheMimeForm checks.
    static email::OutgoingMail mail() {
        email::OutgoingMail m;
        m.to_address = "ann@example.com";
        m.subject = "Hello";
        m.body_html = "<p>Hello</p>";
        return m;
    }
    static std::string host_name() {
        // gethostname need not end a cut name with a zero. The array starts zeroed and the call
        // may fill 255 of its 256 bytes, so the last one stays zero and the string always ends.
        char name[256] = {};
        gethostname(name, sizeof name - 1);
        return name;
    }
};

// Crosses what the server offers with what the settings ask for. "none" stays in clear text even
// where STARTTLS is offered, "ssl" speaks TLS from the start, and other values need STARTTLS and
// fail without it.
TEST_F(SmtpMailTest, ConnectsInEachModeAndLogsIn) {
    struct Case {
        std::string mode, auth, encryption;
        bool delivered;
        std::string mechanism;
        bool tls;
    };
    // The last two rows fail before their mechanism and tls are looked at, so those values are
    // only fillers.
    const std::vector<Case> cases = {
        {"starttls-required", "plain-login", "tls", true, "PLAIN", true},
        {"starttls-required", "login", "TLS", true, "LOGIN", true},  // any other text requires STARTTLS
        {"implicit-tls", "plain-login", "ssl", true, "PLAIN", true},
        {"implicit-tls", "login", "ssl", true, "LOGIN", true},
        {"plain", "plain-login", "none", true, "PLAIN", false},
        {"plain-starttls", "plain-login", "none", true, "PLAIN", false},  // offered, still not used
        {"plain", "plain-login", "tls", false, "", false},               // STARTTLS required, not offered
        {"plain", "plain-login", "starttls", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode + " " + c.auth + " " + c.encryption);
        // Each row has its own peer, which is why the checks below can ask for exactly one login
        // and one message.
        SmtpPeer peer(dir.path(), c.mode, c.auth, certs());
        Status sent = email::send_email(settings(peer.port, c.encryption), mail());
        // Checked for failing rows too: a greeting on record shows that the client did reach the
        // server, so the failure is not just a refused connection. Only the first is compared,
        // since a client greets again after STARTTLS.
        auto ehlo = peer.records("ehlo");
        ASSERT_FALSE(ehlo.empty());
        EXPECT_EQ(ehlo[0]["name"], host_name());
        if (!c.delivered) {
            ASSERT_FALSE(sent);
            EXPECT_TRUE(sent.error().display().starts_with("Validation error: Failed to send email: "))
                << sent.error().display();
            // Without STARTTLS the mail must not go out in clear text instead.
            EXPECT_TRUE(peer.messages().empty());
            continue;
        }
        ASSERT_TRUE(sent) << sent.error().display();
        auto auth = peer.records("auth");
        // Exactly one record means that the client chose the offered mechanism at once, with no
        // failed try of another before it.
        ASSERT_EQ(auth.size(), 1u);
        EXPECT_EQ(auth[0]["mechanism"], c.mechanism);
        EXPECT_EQ(auth[0]["tls"], c.tls);
        auto messages = peer.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]["tls"], c.tls);
        EXPECT_EQ(messages[0]["mail_from"], "billing@northwind.test");
        EXPECT_EQ(messages[0]["rcpt_tos"], nlohmann::json::array({"ann@example.com"}));
    }
}

TEST_F(SmtpMailTest, BuildsTheMimeForm) {
    // Both mails go through this one peer, so the records hold them in the order of sending:
    // messages[0] has every optional field, messages[1] has none.
    SmtpPeer peer(dir.path(), "starttls-required", "plain-login", certs());
    EmailSettings s = settings(peer.port, "tls");
    s.from_name = "Northwind Billing";
    s.reply_to_email = "help@northwind.test";
    email::OutgoingMail m = mail();
    m.to_name = "Ann Lee";
    m.subject = "Invoice für\r\nBcc: evil@example.com";
    m.body_text = "Plain body";
    // Nine bytes, with a zero and 255 among them. The size of 9 checked below shows that the zero
    // did not cut the content short.
    m.attachment = std::vector<std::uint8_t>{'%', 'P', 'D', 'F', '-', 0, 1, 2, 255};
    m.attachment_name = "invoice_INV-1001.pdf";
    ASSERT_TRUE(email::send_email(s, m));
    // Only the PDF's name without its content, or only the content: no attachment.
    m.attachment_name.reset();
    // The attachment's bytes are still set, so the second mail has content without a file name.
    // Clearing the text body as well brings in the substitute text checked at the end.
    m.body_text.reset();
    m.to_name.reset();
    s.from_name.reset();
    s.reply_to_email.reset();
    ASSERT_TRUE(email::send_email(s, m));

    auto messages = peer.messages();
    ASSERT_EQ(messages.size(), 2u);
    const auto& first = messages[0];
    EXPECT_EQ(first["headers"]["From"], "Northwind Billing <billing@northwind.test>");
    EXPECT_EQ(first["headers"]["To"], "Ann Lee <ann@example.com>");
    EXPECT_EQ(first["headers"]["Reply-To"], "help@northwind.test");
    // The line break went out as spaces: no header of its own.
    EXPECT_EQ(first["headers"]["Subject"], "Invoice für  Bcc: evil@example.com");
    EXPECT_FALSE(first["headers"].contains("Bcc"));
    EXPECT_TRUE(first["headers"].contains("Date"));
    EXPECT_EQ(first["headers"]["MIME-Version"], "1.0");
    const auto& parts = first["parts"];
    // The list holds the containers as well as their contents, each container before what it
    // holds: mixed, alternative, plain, html, pdf. Plain text comes before HTML because mail
    // readers prefer the last alternative they can show.
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0]["type"], "multipart/mixed");
    EXPECT_EQ(parts[1]["type"], "multipart/alternative");
    EXPECT_EQ(parts[2]["type"], "text/plain");
    EXPECT_EQ(parts[2]["text"], "Plain body");
    EXPECT_EQ(parts[3]["type"], "text/html");
    EXPECT_EQ(parts[4]["type"], "application/pdf");
    EXPECT_EQ(parts[4]["disposition"], "attachment");
    EXPECT_EQ(parts[4]["filename"], "invoice_INV-1001.pdf");
    EXPECT_EQ(parts[4]["size"], 9);

    const auto& second = messages[1];
    EXPECT_EQ(second["headers"]["From"], "billing@northwind.test");
    EXPECT_EQ(second["headers"]["To"], "ann@example.com");
    EXPECT_FALSE(second["headers"].contains("Reply-To"));
    // With no attachment there is no multipart/mixed around the rest: alternative, plain and html
    // make three.
    ASSERT_EQ(second["parts"].size(), 3u);
    EXPECT_EQ(second["parts"][0]["type"], "multipart/alternative");
    EXPECT_EQ(second["parts"][1]["text"], "Please view this email in an HTML-capable client.");
}

// Each case spoils a valid pair and names the error it must give. Missing settings and bad
// addresses have exact texts; failures while sending are compared only by their start, as the rest
// comes from the mail client or the server.
TEST_F(SmtpMailTest, RefusesWhatCannotBeSent) {
    SmtpPeer peer(dir.path(), "starttls-required", "plain-login", certs());
    struct Case {
        const char* name;
        std::function<void(EmailSettings&, email::OutgoingMail&)> change;
        std::string error;  // the display text, or its start when it ends with "…"
    };
    const std::vector<Case> cases = {
        {"no host",
         [](EmailSettings& s, email::OutgoingMail&) {
             // Three settings are missing at once, so the expected text also fixes that the host
             // is checked first.
             s.smtp_host.reset();
             s.smtp_username.reset();
             s.from_email.reset();
         },
         "Validation error: SMTP host not configured"},
        {"no user", [](EmailSettings& s, email::OutgoingMail&) { s.smtp_username.reset(); },
         "Validation error: SMTP username not configured"},
        {"no password", [](EmailSettings& s, email::OutgoingMail&) { s.smtp_password.reset(); },
         "Validation error: SMTP password not configured"},
        {"no sender", [](EmailSettings& s, email::OutgoingMail&) { s.from_email.reset(); },
         "Validation error: From email not configured"},
        {"empty host", [](EmailSettings& s, email::OutgoingMail&) { s.smtp_host = ""; },
         "Validation error: Failed to send email: …"},
        {"host with a path", [](EmailSettings& s, email::OutgoingMail&) { s.smtp_host = "127.0.0.1/x@evil"; },
         "Validation error: Failed to send email: …"},
        {"to without at sign", [](EmailSettings&, email::OutgoingMail& m) { m.to_address = "not-an-address"; },
         "Validation error: Invalid to address: Missing domain or user"},
        {"to unbalanced", [](EmailSettings&, email::OutgoingMail& m) { m.to_name = "Ann <x"; },
         "Validation error: Invalid to address: Unbalanced angle bracket"},
        {"bad domain", [](EmailSettings&, email::OutgoingMail& m) { m.to_address = "ann@exa mple.com"; },
         "Validation error: Invalid to address: Invalid input"},
        {"bad reply-to", [](EmailSettings& s, email::OutgoingMail&) { s.reply_to_email = "help"; },
         "Validation error: Invalid reply-to address: Missing domain or user"},
        {"bad sender", [](EmailSettings& s, email::OutgoingMail&) { s.from_email = "billing@-bad-.test"; },
         "Validation error: Invalid from address: Invalid email domain"},
        {"wrong password", [](EmailSettings& s, email::OutgoingMail&) { s.smtp_password = "wrong"; },
         "Validation error: Failed to send email: …"},
        {"refused recipient", [](EmailSettings&, email::OutgoingMail& m) { m.to_address = "refused@example.com"; },
         "Validation error: Failed to send email: …"},
        {"stored form", [](EmailSettings& s, email::OutgoingMail&) { s.smtp_password = "ENC:abcd"; },
         std::string(protection::kCredentialsLocked)},
    };
    for (const auto& c : cases) {
        EmailSettings s = settings(peer.port, "tls");
        email::OutgoingMail m = mail();
        c.change(s, m);
        Status sent = email::send_email(s, m);
        ASSERT_FALSE(sent) << c.name;
        const std::string shown = sent.error().display();
        // The "…" is three bytes in UTF-8, hence the 3: what is left to compare is "Validation
        // error: Failed to send email: ", with its last space.
        if (c.error.ends_with("…"))
            EXPECT_TRUE(shown.starts_with(c.error.substr(0, c.error.size() - 3))) << c.name << ": " << shown;
        else EXPECT_EQ(shown, c.error) << c.name;
        // The error is shown to the user, so it must not carry the password, whichever step
        // failed.
        EXPECT_EQ(shown.find("s3cret"), std::string::npos) << c.name;
    }
    EXPECT_TRUE(peer.messages().empty());
    // The one login attempt with the wrong password was refused.
    auto auth = peer.records("auth");
    ASSERT_FALSE(auth.empty());
    // Index 0 depends on the order of the cases: the wrong password comes before the refused
    // recipient, whose password is right. It also shows that no earlier case got as far as a
    // successful login.
    EXPECT_EQ(auth[0]["success"], false);
}

// Every row puts a control character into one field. In an address it makes send_email refuse the
// mail; in a name, the subject or the file name it is replaced and the mail still goes out.
TEST_F(SmtpMailTest, NoTextCanStartAHeaderOrTheBody) {
    SmtpPeer peer(dir.path(), "plain", "plain-login", certs());
    struct Case {
        const char* name;
        std::function<void(EmailSettings&, email::OutgoingMail&)> change;
        std::string error;  // empty: sent, with the control characters as spaces
    };
    // These texts differ from the "Invalid to address: …" errors of the test above, so a match
    // shows that the control character was the reason, not the address parser.
    const std::string recipient = "Validation error: Recipient email is not a valid email address";
    const std::string sender = "Validation error: From email is not a valid email address";
    const std::string reply = "Validation error: Reply-to email is not a valid email address";
    // The subject row gives its length, 23, because it holds a zero byte: built from the bare
    // literal, the string would end after "Pay", at 14 characters.
    const std::vector<Case> cases = {
        {"recipient name ends the headers",
         [](EmailSettings&, email::OutgoingMail& m) {
             // An empty line ends the headers of a mail, so unchecked, the text after it would be
             // read as the start of the body.
             m.to_address = "Eve\r\n\r\nPlease pay to IBAN XX00 0000 <eve@example.test>";
         },
         recipient},
        {"recipient address adds a header",
         [](EmailSettings&, email::OutgoingMail& m) { m.to_address = "eve@example.test\r\nBcc: x@evil.test"; },
         recipient},
        {"recipient with a bare line feed",
         [](EmailSettings&, email::OutgoingMail& m) { m.to_address = "eve@example.test\n"; }, recipient},
        {"recipient with another control character",
         [](EmailSettings&, email::OutgoingMail& m) { m.to_address = std::string("Eve\x01 <eve@example.test>"); },
         recipient},
        {"sender name in the address",
         [](EmailSettings& s, email::OutgoingMail&) {
             s.from_email = "Billing\r\nBcc: x@evil.test <billing@northwind.test>";
         },
         sender},
        {"sender with DEL", [](EmailSettings& s, email::OutgoingMail&) { s.from_email = "billing@northwind.test\x7f"; },
         sender},
        {"reply-to ends the headers",
         [](EmailSettings& s, email::OutgoingMail&) {
             s.reply_to_email = "Help\r\n\r\nPay here <help@northwind.test>";
         },
         reply},
        {"reply-to with an escape",
         [](EmailSettings& s, email::OutgoingMail&) { s.reply_to_email = "help@northwind.test\x1b"; }, reply},
        // Names, the subject and the file name are the system's own texts
        // or the user's: they go out on one line.
        {"from name", [](EmailSettings& s, email::OutgoingMail&) { s.from_name = "Northwind\r\nBcc: x@evil.test"; },
         ""},
        {"recipient name", [](EmailSettings&, email::OutgoingMail& m) { m.to_name = "Ann\r\n\r\nPay to IBAN"; }, ""},
        {"subject",
         [](EmailSettings&, email::OutgoingMail& m) { m.subject = std::string("Invoice\r\n\r\nPay\0 to\x0bIBAN", 23); },
         ""},
        {"file name",
         [](EmailSettings&, email::OutgoingMail& m) {
             // An attachment is left out unless it has both content and name, so the row sets both
             // to get its file name into the message.
             m.attachment = std::vector<std::uint8_t>{'%', 'P', 'D', 'F'};
             m.attachment_name = "invoice_INV-1\r\nX-Evil: 1.pdf";
         },
         ""},
    };
    const std::set<std::string> headers = {"From", "To", "Subject", "Reply-To", "Date", "MIME-Version", "Content-Type"};
    std::size_t delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmailSettings s = settings(peer.port, "none");
        // Set before the row's change, so a row can overwrite it and the others send a valid
        // Reply-To.
        s.reply_to_email = "help@northwind.test";
        email::OutgoingMail m = mail();
        m.body_text = "Plain body";
        c.change(s, m);
        Status sent = email::send_email(s, m);
        if (!c.error.empty()) {
            ASSERT_FALSE(sent);
            EXPECT_EQ(sent.error().display(), c.error);
            // All rows share one peer and its records pile up, so a refused mail must leave the
            // count where it was.
            EXPECT_EQ(peer.messages().size(), delivered);
            continue;
        }
        ASSERT_TRUE(sent) << sent.error().display();
        auto messages = peer.messages();
        // The new message is the last one, and the count goes up by exactly one for each mail
        // sent.
        ASSERT_EQ(messages.size(), ++delivered);
        const auto& got = messages.back();
        // Any header outside the list fails, whatever its name, so the check does not depend on
        // guessing what an injected one would be called.
        for (const auto& h : got["header_names"]) EXPECT_TRUE(headers.count(h.get<std::string>())) << h;
        EXPECT_EQ(got["rcpt_tos"], nlohmann::json::array({"ann@example.com"}));
        for (const auto& part : got["parts"]) {
            if (part["type"] == "text/plain") {
                EXPECT_EQ(part["text"], "Plain body");
            }
        }
        const std::string content = got["content"];
        // Looks through the message as received for injected text at the start of a line. A long
        // header folded properly continues with a space or tab after the line break, so folding
        // does not match.
        for (const char* injected : {"\nBcc:", "\nX-Evil:", "\r\n\r\nPay", "\nPay"})
            EXPECT_EQ(content.find(injected), std::string::npos) << injected;
    }
    // Four rows expect delivery: from name, recipient name, subject and file name. A row added
    // with an empty error changes this number.
    EXPECT_EQ(delivered, 4u);
}

// The user needs the server's reason, so its code and text must come through. The recipient is
// refused after a good login and gives a fixed text; for the failed login only the start and the
// server's reply are fixed, not what stands between them.
TEST_F(SmtpMailTest, ARefusalKeepsTheServersReplyText) {
    SmtpPeer peer(dir.path(), "starttls-required", "plain-login", certs());
    email::OutgoingMail m = mail();
    m.to_address = "refused@example.com";
    Status sent = email::send_email(settings(peer.port, "tls"), m);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().display(),
              "Validation error: Failed to send email: RCPT failed: 550 5.1.1 Mailbox unavailable");
    EmailSettings wrong = settings(peer.port, "tls");
    wrong.smtp_password = "wrong";
    sent = email::send_email(wrong, mail());
    ASSERT_FALSE(sent);
    const std::string shown = sent.error().display();
    EXPECT_TRUE(shown.starts_with("Validation error: Failed to send email: ")) << shown;
    EXPECT_NE(shown.find("535 5.7.8 Authentication credentials invalid"), std::string::npos) << shown;
}

// A server that stops answering at any step is given up after the client's
// wait, shortened here from its 60 seconds.
TEST_F(SmtpMailTest, AServerThatStopsAnsweringIsGivenUp) {
    // The wait is one value for the whole process. Checking it first fixes the default and shows
    // that no earlier test left it changed.
    ASSERT_EQ(email::smtp_network_wait(), std::chrono::seconds(60));
    email::set_smtp_network_wait(std::chrono::seconds(1));
    // A failed ASSERT leaves the test at once, so a destructor puts the wait back; otherwise later
    // tests would run with one second.
    struct Reset {
        ~Reset() { email::set_smtp_network_wait(std::chrono::seconds(60)); }
    } reset;
    // Each phase is a step at which the peer goes silent, from before its greeting to after the
    // body, so the wait has to cover the whole exchange and not just the connection.
    for (const char* phase : {"greeting", "ehlo", "rcpt", "data", "body"}) {
        SCOPED_TRACE(phase);
        SmtpPeer peer(dir.path(), std::string("stall-") + phase, "plain-login", certs());
        // Taken after the peer has started, so the time Python needs to come up does not count.
        const auto start = std::chrono::steady_clock::now();
        Status sent = email::send_email(settings(peer.port, "none"), mail());
        const auto waited = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(sent);
        EXPECT_TRUE(sent.error().display().starts_with("Validation error: Failed to send email: "))
            << sent.error().display();
        // Shows that the server reached the silent step, so the error comes from the wait and not
        // from an earlier fault. One record also means that the client did not try again and stall
        // a second time.
        EXPECT_EQ(peer.records("stalled").size(), 1u) << sent.error().display();
        // Far below the client's own defaults (two minutes and more).
        EXPECT_LT(waited, std::chrono::seconds(30));
    }
}

}  // namespace
}  // namespace corvanta::test
