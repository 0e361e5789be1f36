/*
 * Mails invoices and estimates, and a test message, over the stored SMTP account. For a document,
 * the record, its customer, the company and the template are loaded and merged into one message,
 * and an invoice may get its PDF. All of that comes before the send, so a failure there mails
 * nothing and logs nothing. After the send the outcome is logged, and only then is a draft moved
 * to sent. The one lock this code takes itself belongs to that last step, so it is not held while
 * the mail goes out.
 */
#include "services/email/document_email.hpp"

#include "db/transaction.hpp"
#include "services/common/validators.hpp"
#include "services/company/settings_service.hpp"
#include "services/documents/invoice_pdf.hpp"
#include "services/email/email_settings.hpp"
#include "services/email/smtp_mail.hpp"
#include "services/sales/customer_service.hpp"
#include "services/sales/estimate_service.hpp"
#include "services/sales/invoice_posting.hpp"
#include "services/sales/invoice_store.hpp"

#include <fmt/format.h>

namespace corvanta::email {

namespace {

std::string dollars(Money m) { return "$" + m.text(); }

// The name a letter greets: the company name when there is one (even
// empty), else the first and last names, or the one of them there is.
std::string greeting_name(const Customer& c) {
    if (c.company_name) return *c.company_name;
    if (c.first_name && c.last_name) return *c.first_name + " " + *c.last_name;
    if (c.first_name) return *c.first_name;
    if (c.last_name) return *c.last_name;
    return {};
}

// What one mail says once the request's texts and the template are merged; text stays unset when
// neither of them has a plain version.
struct Message {
    std::string subject;
    std::string html;
    std::optional<std::string> text;
};

// The request's own texts stand as given; the template's are filled in,
// the HTML escaped and the plain texts not.
Message compose(const SendEmailRequest& r, const EmailTemplate& t, const TemplateData& data) {
    Message m;
    // Each part is chosen on its own: a request with a subject but no body_html gets its subject
    // over the template's rendered body. Presence decides, not content, so an empty subject in the
    // request also replaces the template's.
    m.subject = r.subject ? *r.subject : render_email_template(t.subject, data, Escaping::none);
    m.html = r.body_html ? *r.body_html : render_email_template(t.body_html, data, Escaping::html);
    if (r.body_text) m.text = *r.body_text;
    else if (t.body_text) m.text = render_email_template(*t.body_text, data, Escaping::none);
    return m;
}

// A draft leaves draft once its message went out. An invoice is issued as
// "Mark Sent" issues it: status, sales entry and tax rows in one
// transaction, so a failed posting leaves it a draft with nothing posted.
Status issue_sent_draft(db::Database& db, const std::string& entity_type, std::int64_t id) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        if (entity_type == "estimate") {
            // The draft condition makes this change nothing for an estimate that has already left
            // draft, and COALESCE keeps a sent_at that was set earlier.
            TRY(g->execute("UPDATE estimates SET status = 'sent', sent_at = COALESCE(sent_at, datetime('now')), "
                           "updated_at = datetime('now') WHERE id = ?1 AND status = 'draft'",
                           id));
            return {};
        }
        const std::int64_t moved =
            TRY(g->execute("UPDATE invoices SET status = 'sent', sent_at = COALESCE(sent_at, datetime('now')), "
                           "updated_at = datetime('now') WHERE id = ?1 AND status = 'draft'",
                           id));
        // moved is the number of rows changed: 1 for a draft issued just now, 0 when the invoice
        // had already left draft. Mailing an issued invoice a second time therefore gives 0 and
        // skips the books.
        if (moved == 1) TRY(sales::sync_invoice_books(db, id));
        return {};
    });
}

}  // namespace

// The keys are the names the stored templates refer to, so renaming one here leaves those
// templates without its value.
TemplateData invoice_template_data(const Invoice& inv, const Customer& customer, const CompanySettings& company) {
    return {{"invoice_number", inv.invoice_number},    {"customer_name", greeting_name(customer)},
            {"total_amount", dollars(inv.total)},      {"due_date", inv.due_date},
            {"balance_due", dollars(inv.balance_due)}, {"company_name", company.company_name},
            {"invoice_date", inv.invoice_date}};
}

TemplateData estimate_template_data(const Estimate& est, const Customer& customer, const CompanySettings& company) {
    // A missing expiry date becomes empty text, so the key is present for every estimate.
    return {{"estimate_number", est.estimate_number}, {"customer_name", greeting_name(customer)},
            {"total_amount", dollars(est.total)},     {"expiry_date", est.expiry_date.value_or("")},
            {"company_name", company.company_name},   {"estimate_date", est.estimate_date}};
}

Result<EmailSendResult> send_document_email(db::Database& db, const SendEmailRequest& r,
                                            const EmailSettings& settings) {
    // Reported as a result, not an error, and without a log id, since no attempt was made.
    if (!settings.is_configured)
        return EmailSendResult{false, "Email is not configured. Please configure SMTP settings first.", std::nullopt};
    Message message;
    OutgoingMail mail;
    if (r.entity_type == "estimate") {
        Estimate est = TRY(sales::load_estimate(db, r.entity_id));
        Customer customer = TRY(sales::load_customer(db, est.customer_id));
        CompanySettings company = TRY(company::load_company_settings(db));
        EmailTemplate t = TRY(find_email_template_by_type(db, "estimate"));
        message = compose(r, t, estimate_template_data(est, customer, company));
    } else if (r.entity_type == "invoice") {
        Invoice inv = TRY(sales::load_invoice(db, r.entity_id));
        Customer customer = TRY(sales::load_customer(db, inv.customer_id));
        CompanySettings company = TRY(company::load_company_settings(db));
        EmailTemplate t = TRY(find_email_template_by_type(db, "invoice"));
        message = compose(r, t, invoice_template_data(inv, customer, company));
        if (r.attach_pdf) {
            // A draft goes out as sent (the send issues it), and says so.
            const auto shown = inv.status == InvoiceStatus::draft ? std::optional(InvoiceStatus::sent) : std::nullopt;
            // shown changes the status for the PDF only: a draft is passed as sent, any other
            // status as nullopt. The stored invoice is still a draft at this point and remains one
            // if the send fails.
            mail.attachment = TRY(documents::build_invoice_pdf(db, r.entity_id, shown));
            mail.attachment_name = fmt::format("invoice_{}.pdf", inv.invoice_number);
        }
    } else {
        // send_entity_email has already refused other types; this covers callers that come
        // straight to send_document_email.
        return fail(AppError::validation(fmt::format("Unsupported entity type: {}", r.entity_type)));
    }
    mail.to_address = r.recipient_email;
    mail.to_name = r.recipient_name;
    mail.subject = message.subject;
    mail.body_html = message.html;
    mail.body_text = message.text;

    // The status is kept instead of going through TRY, because a failed send must still reach the
    // log below.
    Status sent = send_email(settings, mail);
    EmailLog log;
    log.entity_type = r.entity_type;
    log.entity_id = r.entity_id;
    log.recipient_email = r.recipient_email;
    log.recipient_name = r.recipient_name;
    log.subject = message.subject;
    log.template_type = r.entity_type;
    log.status = sent ? "sent" : "failed";
    if (!sent) log.error_message = sent.error().display();
    // A failed log write returns here as an error, before the draft is issued.
    const std::int64_t log_id = TRY(insert_email_log(db, log));
    if (!sent) return EmailSendResult{false, "Failed to send email: " + sent.error().display(), log_id};

    // The mail is already out, so a failed posting cannot turn the result into a failure: success
    // stays true and the message says why the invoice is still a draft.
    if (Status issued = issue_sent_draft(db, r.entity_type, r.entity_id); !issued && r.entity_type == "invoice")
        return EmailSendResult{true,
                               fmt::format("Email sent successfully to {}; the invoice stays a draft: {}",
                                           r.recipient_email, issued.error().display()),
                               log_id};
    return EmailSendResult{true, fmt::format("Email sent successfully to {}", r.recipient_email), log_id};
}

Result<EmailSendResult> send_entity_email(db::Database& db, const SessionKey& key, const SendEmailRequest& r) {
    // Both checks run before the settings are read, so a bad request returns without any password
    // being decrypted.
    TRY(common::validate_email(r.recipient_email, "Recipient email"));
    TRY(common::validate_one_of(r.entity_type, {"invoice", "estimate"}, "Entity type"));
    EmailSettings settings = TRY(settings_for_sending(db, key));
    return send_document_email(db, r, settings);
}

Result<EmailSendResult> test_email_settings(db::Database& db, const SessionKey& key, const TestEmailRequest& r) {
    TRY(common::validate_email(r.recipient_email, "Recipient email"));
    // is_configured is not consulted here; the outcome the page sees comes from the send itself.
    EmailSettings settings = TRY(settings_for_sending(db, key));
    CompanySettings company = TRY(company::load_company_settings(db));
    const std::string& name = company.company_name;
    OutgoingMail mail;
    mail.to_address = r.recipient_email;
    mail.subject = fmt::format("Test Email from {}", name);
    mail.body_html = fmt::format(
        "<h2>Test Email</h2><p>This is a test email from {}.</p><p>If you received this email, your SMTP settings are "
        "configured correctly.</p>",
        name);
    mail.body_text = fmt::format(
        "Test Email\n\nThis is a test email from {}.\n\nIf you received this email, your SMTP settings are configured "
        "correctly.",
        name);
    if (Status sent = send_email(settings, mail); !sent)
        return EmailSendResult{false, "Failed to send test email: " + sent.error().display(), std::nullopt};
    return EmailSendResult{true, fmt::format("Test email sent successfully to {}", r.recipient_email), std::nullopt};
}

}  // namespace corvanta::email
