#pragma once
// The SMTP account, the stored templates and the log of sending attempts.
// The account's password is a stored credential: it goes through the
// credential service on every save and every read that hands it out.
#include "core/error.hpp"
#include "core/states.hpp"
#include "db/connection.hpp"
#include "models/email.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::email {

// Row 1 as stored (the password in its stored form); the empty record
// (id 0) when the row is missing.
Result<EmailSettings> load_email_settings(db::Database& db);

// The settings as the page sees them: the password decrypted when the run
// has the encryption password, else in its stored "ENC:" form.
Result<EmailSettings> get_email_settings(db::Database& db, const SessionKey& key);

// Checks, encrypts the password, derives is_configured and stores row 1;
// gives the settings as get_email_settings reads them back. While
// encryption is locked a new password is refused and nothing is written.
Result<EmailSettings> update_email_settings(db::Database& db, const SessionKey& key, const EmailSettings& settings);

// The settings to send with: the password in clear. An "ENC:" password
// the run cannot decrypt is refused before any connection is made.
Result<EmailSettings> settings_for_sending(db::Database& db, const SessionKey& key);

// "Database error: Query returned no rows" when no template has the type.
Result<EmailTemplate> find_email_template_by_type(db::Database& db, std::string_view template_type);
Result<std::vector<EmailTemplate>> list_email_templates(db::Database& db);
// Changes subject, bodies and flag of the template of that type, if any.
Status update_email_template(db::Database& db, const EmailTemplate& tpl);

Result<std::int64_t> insert_email_log(db::Database& db, const EmailLog& log);
// One document's attempts, newest first.
Result<std::vector<EmailLog>> list_email_logs(db::Database& db, std::string_view entity_type, std::int64_t entity_id);

}  // namespace corvanta::email
