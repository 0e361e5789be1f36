// The e-mail settings and template commands on a real company file.
#include "services/protection/credential_service.hpp"
#include "unit/email/email_test_support.hpp"

namespace corvanta::test {
namespace {

// Sends the settings and template commands as JSON and compares the replies, reading the table
// directly where a reply hides the stored value. The helpers supply the fixed part of a request,
// the raw password column and a company file with encryption switched on. Within a test the steps
// build on each other: a later save or read relies on what the earlier one stored, while a refused
// one must leave the row as it was.
class EmailSettingsTest : public EmailTest {
protected:
    // The extra fields are spliced in behind the last fixed one, so they must start with a comma.
    // Port, encryption and is_configured are already there and shouldn't be passed again.
    Reply save(const std::string& fields) {
        return call("update_email_settings",
                    R"({"settings": {"id": 1, "smtp_port": 587, "smtp_encryption": "tls", "is_configured": true)" +
                        fields + "}}");
    }
    // A missing password reads as the text NULL, which tells a cleared column from one holding an
    // empty text.
    std::string stored_password() {
        return value<std::string>("SELECT ifnull(smtp_password, 'NULL') FROM email_settings WHERE id = 1");
    }
    // This changes the database row only. No encryption password is given to the session, so the
    // file is encrypted but still locked until a test sets session_key.
    void turn_encryption_on() {
        exec("UPDATE encryption_settings SET encryption_enabled = 1, key_salt = 'c2FsdHNhbHRzYWx0c2FsdA', "
             "key_hash = 'hash' WHERE id = 1");
    }
};

TEST_F(EmailSettingsTest, AFreshFileHasDefaultsAndTheFourTemplates) {
    json::Value s = call_ok("get_email_settings");
    EXPECT_EQ(s["id"], 1);
    EXPECT_EQ(s["smtp_port"], 587);
    EXPECT_EQ(s["smtp_encryption"], "tls");
    EXPECT_TRUE(s["smtp_host"].is_null());
    EXPECT_EQ(s["is_configured"], false);
    std::vector<std::string> keys;
    for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
    // The number of keys is pinned, so a field added to or dropped from the reply fails here even
    // if no other check names it.
    EXPECT_EQ(keys.size(), 12u);

    // The list is compared in order, and the types come back alphabetically.
    EXPECT_EQ(texts(call_ok("get_email_templates"), "template_type"),
              (std::vector<std::string>{"estimate", "invoice", "payment_receipt", "payment_reminder"}));
    json::Value inv = call_ok("get_email_template", R"({"templateType": "invoice"})");
    EXPECT_EQ(inv["subject"], "Invoice {{invoice_number}} from {{company_name}}");
    EXPECT_EQ(call("get_email_template", R"({"templateType": "nope"})").text, "Database error: Query returned no rows");
}

TEST_F(EmailSettingsTest, ChecksTheSettingsBeforeStoringThem) {
    // The ports lie just outside the range at both ends, and the encryption names show that case
    // matters and that "starttls" isn't taken as another word for "tls".
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"(, "smtp_port": 0)", "Validation error: SMTP port must be between 1 and 65535"},
        {R"(, "smtp_port": 65536)", "Validation error: SMTP port must be between 1 and 65535"},
        {R"(, "smtp_port": -1)", "Validation error: SMTP port must be between 1 and 65535"},
        {R"(, "smtp_encryption": "TLS")", "Validation error: SMTP encryption must be one of: none, ssl, tls"},
        {R"(, "smtp_encryption": "starttls")", "Validation error: SMTP encryption must be one of: none, ssl, tls"},
        {R"(, "from_email": "billing")", "Validation error: From email is not a valid email address"},
        {R"(, "reply_to_email": "x@y")", "Validation error: Reply-to email is not a valid email address"},
        {R"(, "smtp_host": "   ")", "Validation error: SMTP host cannot be blank"},
        {R"(, "smtp_username": "")", "Validation error: SMTP username cannot be blank"},
    };
    for (const auto& [fields, error] : refused) {
        std::string args = R"({"settings": {"id": 1, "is_configured": true)" + fields;
        // Port and encryption are required, so they are filled in with valid values unless the
        // case brings its own. That avoids a double key and leaves the tested field as the only
        // thing wrong: the port 0 case gets "tls" added but keeps its 0.
        if (fields.find("smtp_port") == std::string::npos) args += R"(, "smtp_port": 587)";
        if (fields.find("smtp_encryption") == std::string::npos) args += R"(, "smtp_encryption": "tls")";
        Reply r = call("update_email_settings", args + "}}");
        EXPECT_EQ(r.text, error) << fields;
    }
    // The host is still NULL, so the blank one was turned down before anything was written.
    EXPECT_EQ(value<std::string>("SELECT ifnull(smtp_host, 'NULL') FROM email_settings"), "NULL");

    Reply missing =
        call("update_email_settings", R"({"settings": {"id": 1, "smtp_port": 587, "smtp_encryption": "tls"}})");
    EXPECT_NE(missing.text.find("missing field `is_configured`"), std::string::npos) << missing.text;
    // A number sent as text is refused, not converted.
    Reply text_port =
        call("update_email_settings",
             R"({"settings": {"id": 1, "smtp_port": "587", "smtp_encryption": "tls", "is_configured": true}})");
    EXPECT_FALSE(text_port.ok);
}

TEST_F(EmailSettingsTest, IsConfiguredWithHostUserPasswordAndSender) {
    // The request says is_configured false and the reply says true: the flag is worked out from
    // the stored fields, not taken from the caller. Port 1 is the lowest one allowed.
    json::Value s = sent("update_email_settings", "settings",
                         R"({"id": 1, "smtp_host": "mail.test", "smtp_port": 1, "smtp_username": "u",
                             "smtp_password": "pw", "smtp_encryption": "ssl", "from_email": "",
                             "is_configured": false})");
    EXPECT_EQ(s["is_configured"], true);  // an empty sender counts as given
    EXPECT_EQ(s["smtp_port"], 1);
    // The secret never goes back to the page, and sent back it keeps the stored one.
    EXPECT_EQ(s["smtp_password"], "configured");
    EXPECT_EQ(stored_password(), "pw");
    // The whole reply is sent back with one field changed, so smtp_password now holds the word
    // "configured", which must not replace "pw". Port 65535 is the highest one allowed.
    s["smtp_port"] = 65535;
    s = sent("update_email_settings", "settings", s.dump());
    EXPECT_EQ(stored_password(), "pw");
    EXPECT_EQ(s["is_configured"], true);
    // Without a password: cleared, no longer configured.
    s.erase("smtp_password");
    // The key is absent here, not empty. The object still says is_configured true from the last
    // reply, and the answer turns it to false.
    s = sent("update_email_settings", "settings", s.dump());
    EXPECT_EQ(stored_password(), "NULL");
    EXPECT_EQ(s["is_configured"], false);
    EXPECT_TRUE(s["smtp_password"].is_null());
}

TEST_F(EmailSettingsTest, ANewPasswordWaitsForTheEncryptionPassword) {
    turn_encryption_on();
    Reply r =
        save(R"(, "smtp_host": "mail.test", "smtp_username": "u", "smtp_password": "pw", "from_email": "a@b.co")");
    EXPECT_EQ(r.text, protection::kCredentialsLocked);
    // The refusal must come before the write, or the password would be left in the file
    // unencrypted.
    EXPECT_EQ(stored_password(), "NULL");
    // With the password of the run it is stored encrypted and shown as configured.
    session_key->set("correct horse");
    json::Value s = sent("update_email_settings", "settings",
                         R"({"id": 1, "smtp_host": "mail.test", "smtp_port": 587, "smtp_username": "u",
                             "smtp_password": "pw", "smtp_encryption": "tls", "from_email": "a@b.co",
                             "is_configured": false})");
    // Only the prefix is compared; it marks the value as encrypted.
    EXPECT_TRUE(stored_password().starts_with("ENC:"));
    EXPECT_EQ(s["smtp_password"], "configured");
    EXPECT_EQ(call_ok("get_email_settings")["smtp_password"], "configured");
}

TEST_F(EmailSettingsTest, AFileWithoutTheRowReadsEmpty) {
    exec("DELETE FROM email_settings");
    json::Value s = call_ok("get_email_settings");
    EXPECT_EQ(s["id"], 0);
    EXPECT_EQ(s["smtp_port"], 0);
    EXPECT_EQ(s["smtp_encryption"], "");
    // Saving is an update that matches no row: it succeeds, adds nothing and answers with the same
    // empty settings, id 0 included.
    Reply r = save(R"(, "smtp_host": "mail.test")");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(json::Value::parse(r.text)["id"], 0);
    EXPECT_EQ(count("email_settings"), 0);
}

TEST_F(EmailSettingsTest, NullPortAndEncryptionReadAsDefaults) {
    // Unlike a missing row, which reads as port 0 and an empty encryption, a row with NULL in
    // these columns falls back to 587 and "tls".
    exec("UPDATE email_settings SET smtp_port = NULL, smtp_encryption = NULL WHERE id = 1");
    json::Value s = call_ok("get_email_settings");
    EXPECT_EQ(s["smtp_port"], 587);
    EXPECT_EQ(s["smtp_encryption"], "tls");
}

TEST_F(EmailSettingsTest, UpdatesATemplateByItsType) {
    auto update = [&](const std::string& fields) {
        return call("update_email_template",
                    R"({"template": {"template_type": "invoice", "is_active": true)" + fields + "}}");
    };
    EXPECT_EQ(update(R"(, "subject": "  ", "body_html": "x")").text, "Validation error: Subject cannot be empty");
    EXPECT_EQ(update(R"(, "subject": "S", "body_html": "")").text, "Validation error: Body HTML cannot be empty");
    // Written out in full because the helper above always names the invoice template, and here the
    // type itself is blank.
    EXPECT_EQ(call("update_email_template",
                   R"({"template": {"template_type": " ", "subject": "S", "body_html": "x", "is_active": true}})")
                  .text,
              "Validation error: Template type cannot be empty");
    Reply ok = update(R"(, "subject": "New {{invoice_number}}", "body_html": "<p>x</p>", "body_text": null)");
    ASSERT_TRUE(ok.ok) << ok.text;
    EXPECT_EQ(ok.text, "null");
    json::Value t = call_ok("get_email_template", R"({"templateType": "invoice"})");
    EXPECT_EQ(t["subject"], "New {{invoice_number}}");
    EXPECT_TRUE(t["body_text"].is_null());
    // An empty plain text is kept as empty and not turned into null, so the two stay distinct when
    // read back.
    ASSERT_TRUE(update(R"(, "subject": "S", "body_html": "x", "body_text": "")").ok);
    EXPECT_EQ(call_ok("get_email_template", R"({"templateType": "invoice"})")["body_text"], "");
    // An unknown type changes nothing and still succeeds.
    ASSERT_TRUE(
        call("update_email_template",
             R"({"template": {"template_type": " invoice", "subject": "Z", "body_html": "z", "is_active": false}})")
            .ok);
    // The type is matched as sent, so the leading space in " invoice" finds no row and the subject
    // is still the one from the last good update.
    EXPECT_EQ(call_ok("get_email_template", R"({"templateType": "invoice"})")["subject"], "S");
    Reply no_flag = call("update_email_template",
                         R"({"template": {"template_type": "invoice", "subject": "S", "body_html": "x"}})");
    EXPECT_NE(no_flag.text.find("missing field `is_active`"), std::string::npos) << no_flag.text;
}

}  // namespace
}  // namespace corvanta::test
