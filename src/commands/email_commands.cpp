// Invoice delivery: the SMTP settings and templates, sending documents and
// test messages, the e-mail log, and the invoice PDF.
#include "commands/registry.hpp"
#include "core/json_write.hpp"
#include "db/connection.hpp"
#include "services/documents/invoice_pdf.hpp"
#include "services/email/document_email.hpp"
#include "services/email/email_settings.hpp"

namespace corvanta::commands {

namespace {

// One number per byte, written in one pass.
Result<RawJson> pdf_bytes_reply(Result<std::vector<std::uint8_t>> bytes) {
    // A failed build passes its own error on, and no JSON is started for it.
    if (!bytes) return fail(std::move(bytes.error()));
    RawJson out;
    // The opening bytes of a PDF, %PDF, go out as the numbers 37, 80, 68, 70.
    json::append_byte_array(out.text, *bytes);
    return out;
}

}  // namespace

// Wires the e-mail and invoice PDF services to named commands. Those that read, change or use the
// SMTP settings receive the session key beside the database; templates, the log and the PDF
// commands work from the database alone. Parameters are filled by position, so state comes before
// the request's arguments.
void register_email_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");
    // The key is application state and not an argument, so a request never carries it. The
    // handlers get it by reference and share the one object with the encryption commands, which
    // ask for the same name.
    const auto key = state<SessionKey>("sessionKey");

    t.add(command(
        "get_email_settings", Mode::Async, [](Database& d, SessionKey& k) { return email::get_email_settings(d, k); },
        db, key));
    t.add(command(
        "update_email_settings", Mode::Async,
        [](Database& d, SessionKey& k, EmailSettings s) { return email::update_email_settings(d, k, s); }, db, key,
        arg<EmailSettings>("settings")));
    t.add(command("get_email_templates", Mode::Async, [](Database& d) { return email::list_email_templates(d); }, db));
    t.add(command(
        "get_email_template", Mode::Async,
        [](Database& d, std::string type) { return email::find_email_template_by_type(d, type); }, db,
        arg<std::string>("templateType")));
    t.add(command(
        "update_email_template", Mode::Async,
        [](Database& d, EmailTemplate tpl) { return email::update_email_template(d, tpl); }, db,
        arg<EmailTemplate>("template")));
    t.add(command(
        "send_entity_email", Mode::Async,
        [](Database& d, SessionKey& k, SendEmailRequest r) { return email::send_entity_email(d, k, r); }, db, key,
        arg<SendEmailRequest>("request")));
    t.add(command(
        "test_email_settings", Mode::Async,
        [](Database& d, SessionKey& k, TestEmailRequest r) { return email::test_email_settings(d, k, r); }, db, key,
        arg<TestEmailRequest>("request")));
    t.add(command(
        "get_email_logs", Mode::Async,
        [](Database& d, std::string type, std::int64_t id) { return email::list_email_logs(d, type, id); }, db,
        arg<std::string>("entityType"), arg<std::int64_t>("entityId")));
    // Returns the document's bytes in the reply, which is why the result goes through
    // pdf_bytes_reply. The next command hands a path to the service instead.
    t.add(command(
        "generate_invoice_pdf", Mode::Async,
        [](Database& d, std::int64_t id) { return pdf_bytes_reply(documents::build_invoice_pdf(d, id)); }, db,
        arg<std::int64_t>("invoiceId")));
    // The argument is named invoiceId here, not id as in the invoice commands.
    t.add(command(
        "save_invoice_pdf", Mode::Async,
        [](Database& d, std::int64_t id, std::string path) { return documents::save_invoice_pdf(d, id, path); }, db,
        arg<std::int64_t>("invoiceId"), arg<std::string>("filePath")));
}

}  // namespace corvanta::commands
