// Late fees, payment reminders, payment settings and links, and recurring
// invoices. Dates of fees, reminders and generated invoices are the local
// calendar's.
#include "commands/registry.hpp"
#include "core/dates.hpp"
#include "core/states.hpp"
#include "db/connection.hpp"
#include "services/collections/payment_service.hpp"
#include "services/collections/recurring_invoice_service.hpp"
#include "services/collections/reminder_service.hpp"

namespace corvanta::commands {

// Registers the commands for late fees, reminders, payment settings and links, and recurring
// invoices, all as Mode::Async. The handlers pass the shared database to the collections service,
// some with the session key or today's date. Fees, reminders and recurring invoices each have
// commands to list candidates, to treat one invoice or schedule, and to process what is pending in
// one go.
void register_collections_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");
    // The SessionKey that setup_app registers at start-up, shared by the commands that change
    // payment settings and generate invoices.
    const auto session = state<SessionKey>("sessionKey");
    // A function rather than a stored date: registration happens once, so a date kept here would
    // go stale when the program runs past midnight. It captures nothing, so the handlers can hold
    // copies of it after this function returns.
    const auto today = [] { return dates::local_today_iso(); };

    t.add(command(
        "get_invoices_needing_late_fees", Mode::Async,
        [today](Database& d) { return collections::list_late_fee_candidates(d, today()); }, db));
    t.add(command(
        "apply_invoice_late_fee", Mode::Async,
        [today](Database& d, std::int64_t id) { return collections::apply_late_fee(d, id, today()); }, db,
        arg<std::int64_t>("invoiceId")));
    // Takes no invoice id; the service is given only the database and the date, where
    // apply_invoice_late_fee handles the one invoice named.
    t.add(command(
        "process_pending_late_fees", Mode::Async,
        [today](Database& d) { return collections::process_pending_late_fees(d, today()); }, db));
    t.add(command(
        "get_invoices_needing_reminders", Mode::Async,
        [today](Database& d) { return collections::list_reminder_candidates(d, today()); }, db));
    // Calls record_reminder with the invoice and today's date, so the day of the reminder is the
    // day of this call.
    t.add(command(
        "send_payment_reminder", Mode::Async,
        [today](Database& d, std::int64_t id) { return collections::record_reminder(d, id, today()); }, db,
        arg<std::int64_t>("invoiceId")));
    t.add(command(
        "process_pending_reminders", Mode::Async,
        [today](Database& d) { return collections::process_pending_reminders(d, today()); }, db));

    t.add(command(
        "get_payment_settings", Mode::Async,
        [](Database& d, const SessionKey&) { return collections::get_payment_settings(d); }, db, session));
    // The handler owns its copy of the settings and moves it on to the service, together with the
    // session key.
    t.add(command(
        "update_payment_settings", Mode::Async,
        [](Database& d, const SessionKey& k, PaymentSettings s) {
            return collections::update_payment_settings(d, k, std::move(s));
        },
        db, session, arg<PaymentSettings>("settings")));
    t.add(command(
        "create_payment_link", Mode::Async,
        [](Database& d, std::int64_t id, std::string url, double amount) {
            return collections::create_payment_link(d, id, url, amount);
        },
        db, arg<std::int64_t>("invoiceId"), arg<std::string>("linkUrl"), arg<double>("amount")));
    t.add(command(
        "get_active_payment_link", Mode::Async,
        [](Database& d, std::int64_t id) { return collections::get_active_payment_link(d, id); }, db,
        arg<std::int64_t>("invoiceId")));
    t.add(command(
        "get_invoice_payment_links", Mode::Async,
        [](Database& d, std::int64_t id) { return collections::get_invoice_payment_links(d, id); }, db,
        arg<std::int64_t>("invoiceId")));
    // Names the link by its own id, whereas the other link commands take the invoice's.
    t.add(command(
        "update_payment_link_status", Mode::Async,
        [](Database& d, std::int64_t id, std::string status) {
            return collections::update_payment_link_status(d, id, status);
        },
        db, arg<std::int64_t>("linkId"), arg<std::string>("status")));

    t.add(command(
        "get_recurring_invoices", Mode::Async,
        [](Database& d, RecurringInvoiceFilter f) { return collections::list_recurring_invoices(d, f); }, db,
        arg<RecurringInvoiceFilter>("filter")));
    // Runs the same query as get_recurring_invoices with a filter fixed here, so the caller sends
    // no arguments.
    t.add(command(
        "get_due_recurring_invoices", Mode::Async,
        [](Database& d) {
            RecurringInvoiceFilter f;
            // Both conditions are set, so a schedule that is due but switched off is not asked
            // for. The remaining fields keep the filter's defaults.
            f.is_active = true;
            f.due_only = true;
            return collections::list_recurring_invoices(d, f);
        },
        db));
    t.add(command(
        "get_recurring_invoice", Mode::Async,
        [](Database& d, std::int64_t id) { return collections::load_recurring_invoice(d, id); }, db,
        arg<std::int64_t>("id")));
    t.add(command(
        "create_recurring_invoice", Mode::Async,
        [](Database& d, RecurringInvoice r) { return collections::create_recurring_invoice(d, r); }, db,
        arg<RecurringInvoice>("recurring")));
    t.add(command(
        "update_recurring_invoice", Mode::Async,
        [](Database& d, RecurringInvoice r) { return collections::update_recurring_invoice(d, r); }, db,
        arg<RecurringInvoice>("recurring")));
    t.add(command(
        "delete_recurring_invoice", Mode::Async,
        [](Database& d, std::int64_t id) { return collections::delete_recurring_invoice(d, id); }, db,
        arg<std::int64_t>("id")));
    // Takes the date as generating does, but no session key.
    t.add(command(
        "preview_recurring_invoice", Mode::Async,
        [today](Database& d, std::int64_t id) { return collections::preview_recurring_invoice(d, id, today()); }, db,
        arg<std::int64_t>("id")));
    // Generates from the one schedule named by id, dated by the local day of the call. The session
    // key goes along by non-const reference, so the service may change the shared object.
    t.add(command(
        "generate_single_recurring_invoice", Mode::Async,
        [today](Database& d, SessionKey& k, std::int64_t id) {
            return collections::generate_single_recurring_invoice(d, k, id, today());
        },
        db, session, arg<std::int64_t>("id")));
    // The counterpart without an id: the service gets the database, the key and one date, read
    // once, so a run that crosses midnight keeps the day it began with.
    t.add(command(
        "process_recurring_invoices", Mode::Async,
        [today](Database& d, SessionKey& k) { return collections::process_recurring_invoices(d, k, today()); }, db,
        session));
}

}  // namespace corvanta::commands
