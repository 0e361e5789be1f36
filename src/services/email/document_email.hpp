#pragma once
// Sending an invoice or an estimate to its customer: the stored template
// filled with the document's data, the invoice PDF attached when asked, one
// e-mail log row per attempt that reaches the wire, and a draft issued once
// the server has accepted the message. Used by send_entity_email and by
// anything else that mails documents (recurring invoices), which load the
// settings with settings_for_sending first.
#include "core/error.hpp"
#include "core/states.hpp"
#include "db/connection.hpp"
#include "models/email.hpp"
#include "models/sales.hpp"
#include "models/settings.hpp"
#include "services/email/email_template.hpp"

namespace corvanta::email {

// The values a template of each kind is filled with; every value a text.
TemplateData invoice_template_data(const Invoice& invoice, const Customer& customer, const CompanySettings& company);
TemplateData estimate_template_data(const Estimate& estimate, const Customer& customer, const CompanySettings& company);

// `settings` holds the password in clear (settings_for_sending). A failed
// send is a result (success false) with its log row; only a bad request, a
// failed load, a failed PDF or a failed log write is an error.
Result<EmailSendResult> send_document_email(db::Database& db, const SendEmailRequest& request,
                                            const EmailSettings& settings);

// The command: checks the request, loads and decrypts the settings, sends.
Result<EmailSendResult> send_entity_email(db::Database& db, const SessionKey& key, const SendEmailRequest& request);

// A fixed message with the stored settings; never logged.
Result<EmailSendResult> test_email_settings(db::Database& db, const SessionKey& key, const TestEmailRequest& request);

}  // namespace corvanta::email
