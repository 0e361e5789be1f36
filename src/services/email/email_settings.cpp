/*
 * Reads and writes the single row of SMTP settings, the templates and the log of sending attempts,
 * with column lists taken from the record types. A password has three forms on its way: encrypted
 * in the row, clear in what settings_for_sending returns, and a fixed marker in what
 * get_email_settings shows. When an update brings the marker back, the stored value is kept.
 * Whether the account counts as configured is worked out on each save, not taken from the caller.
 */
#include "services/email/email_settings.hpp"

#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/common/validators.hpp"
#include "services/protection/credential_service.hpp"

namespace corvanta::email {

namespace {

// What the page receives in place of a stored password, and sends back to
// keep it: the secret itself never leaves the back end.
constexpr std::string_view kStoredPassword = "configured";

// Defaults stand in for NULL: a row without a port reads as 587, and one without an encryption as
// tls.
constexpr const char* kSelectSettings =
    "SELECT id, smtp_host, COALESCE(smtp_port, 587) AS smtp_port, smtp_username, smtp_password, "
    "COALESCE(smtp_encryption, 'tls') AS smtp_encryption, from_email, from_name, reply_to_email, "
    "(COALESCE(is_configured, 0) = 1) AS is_configured, created_at, updated_at FROM email_settings WHERE id = 1";

const std::string kTemplateColumns = db::column_list<EmailTemplate>();

// The one row of settings; its stamps are the database's.
const db::WrittenColumns<EmailSettings> kSettingsWritten({"id", "created_at", "updated_at"});
// Built at start-up from the object defined just above. Within one source file that runs in order
// of definition, so each column set must stay ahead of the statement made from it.
const std::string kUpdateSettings =
    "UPDATE email_settings SET " + kSettingsWritten.assignments() + ", updated_at = datetime('now') WHERE id = 1";
// A template is known by its type, which an edit never changes.
const db::WrittenColumns<EmailTemplate> kTemplateWritten({"id", "template_type", "created_at", "updated_at"});
const std::string kUpdateTemplate =
    "UPDATE email_templates SET " + kTemplateWritten.assignments() +
    ", updated_at = datetime('now') WHERE template_type = " + kTemplateWritten.next_parameter();
// Left out of the insert, so whatever a caller's record holds in these two fields is not stored.
const db::WrittenColumns<EmailLog> kLogWritten({"id", "sent_at"});
const std::string kInsertLog = kLogWritten.insert_into("email_log");

// Stored flags are true exactly when they hold 1.
Result<EmailTemplate> template_from_row(const db::Row& r) { return db::read_record<EmailTemplate>(r); }

// The page's view of a stored password.
void mask_password(EmailSettings& s) {
    // An empty or missing password is left as it is, so the marker appears only where there is
    // something to keep.
    if (s.smtp_password && !s.smtp_password->empty()) s.smtp_password = std::string(kStoredPassword);
}

}  // namespace

Result<EmailSettings> load_email_settings(db::Database& db) {
    auto g = db.lock();
    auto row = TRY(g->query_optional(kSelectSettings, db::read_record<EmailSettings>));
    if (!row) return EmailSettings{};
    return std::move(*row);
}

// The key is not needed, as nothing is decrypted here.
Result<EmailSettings> get_email_settings(db::Database& db, const SessionKey&) {
    EmailSettings s = TRY(load_email_settings(db));
    mask_password(s);
    return s;
}

Result<EmailSettings> update_email_settings(db::Database& db, const SessionKey& key, const EmailSettings& in) {
    // The view points into the caller's record, which outlives the checks below.
    auto opt = [](const std::optional<std::string>& v) -> std::optional<std::string_view> {
        if (!v) return std::nullopt;
        return std::string_view(*v);
    };
    TRY(common::validate_port(in.smtp_port, "SMTP port"));
    TRY(common::validate_one_of(in.smtp_encryption, {"none", "ssl", "tls"}, "SMTP encryption"));
    TRY(common::validate_optional_email(opt(in.from_email), "From email"));
    TRY(common::validate_optional_email(opt(in.reply_to_email), "Reply-to email"));
    TRY(common::validate_optional_not_blank(opt(in.smtp_host), "SMTP host"));
    TRY(common::validate_optional_not_blank(opt(in.smtp_username), "SMTP username"));
    // Three cases follow: the marker keeps the stored password, any other text is encrypted and
    // replaces it, and an absent password leaves `password` unset, which clears the column.
    const bool keep_stored = in.smtp_password && *in.smtp_password == kStoredPassword;
    std::optional<std::string> password;
    if (in.smtp_password && !keep_stored) password = TRY(protection::encrypt_credential(db, key, *in.smtp_password));
    {
        auto g = db.lock();
        TRY(db::with_transaction(g.connection(), [&]() -> Status {
            // Read in the same transaction as the update, so no other save can slip in between.
            // The value is already in its stored form and goes back without a second encryption.
            if (keep_stored) {
                auto stored =
                    TRY(g->query_optional("SELECT smtp_password FROM email_settings WHERE id = 1",
                                          [](const db::Row& r) { return r.get<std::optional<std::string>>(0); }));
                // The outer optional is empty when there is no row, the inner one when the column
                // is NULL.
                if (stored) password = *stored;
            }
            // Host, username and sender with the marker over a NULL stored password still give
            // false, which is why this waits for the read above.
            const bool configured = in.smtp_host && in.smtp_username && password && in.from_email;
            EmailSettings row = in;
            row.smtp_password = password;
            row.is_configured = configured;
            TRY(kSettingsWritten.execute(g.connection(), kUpdateSettings, row));
            return {};
        }));
    }
    return get_email_settings(db, key);
}

Result<EmailSettings> settings_for_sending(db::Database& db, const SessionKey& key) {
    EmailSettings s = TRY(load_email_settings(db));
    // Only this copy gets the clear text; the row keeps its stored form.
    if (s.smtp_password) s.smtp_password = TRY(protection::decrypt_credential(db, key, *s.smtp_password));
    return s;
}

Result<EmailTemplate> find_email_template_by_type(db::Database& db, std::string_view template_type) {
    auto g = db.lock();
    return g->query_row("SELECT " + kTemplateColumns + " FROM email_templates WHERE template_type = ?1",
                        template_from_row, template_type);
}

Result<std::vector<EmailTemplate>> list_email_templates(db::Database& db) {
    auto g = db.lock();
    return g->query_all("SELECT " + kTemplateColumns + " FROM email_templates ORDER BY template_type",
                        template_from_row);
}

Status update_email_template(db::Database& db, const EmailTemplate& t) {
    TRY(common::validate_not_empty(t.template_type, "Template type"));
    TRY(common::validate_not_empty(t.subject, "Subject"));
    TRY(common::validate_not_empty(t.body_html, "Body HTML"));
    auto g = db.lock();
    // The extra argument fills the WHERE placeholder that follows the record's own columns.
    TRY(kTemplateWritten.execute(g.connection(), kUpdateTemplate, t, t.template_type));
    return {};
}

Result<std::int64_t> insert_email_log(db::Database& db, const EmailLog& l) {
    auto g = db.lock();
    TRY(kLogWritten.execute(g.connection(), kInsertLog, l));
    // Read under the lock that covered the insert, since the connection remembers only its latest
    // row id.
    return g->last_insert_rowid();
}

Result<std::vector<EmailLog>> list_email_logs(db::Database& db, std::string_view entity_type, std::int64_t entity_id) {
    auto g = db.lock();
    // Newest first; attempts within the same second by their order.
    return g->query_all("SELECT " + db::column_list<EmailLog>() +
                            " FROM email_log WHERE entity_type = ?1 AND entity_id = ?2 ORDER BY sent_at DESC, id DESC",
                        db::read_record<EmailLog>, entity_type, entity_id);
}

}  // namespace corvanta::email
