// Invoices and customer payments.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/sales/invoice_service.hpp"
#include "services/sales/invoice_store.hpp"

namespace corvanta::commands {

// Invoices and their payments go through one set of thin lambdas over the sales service. Optional
// arguments are settled either here or in the service, depending on the command. Ids of invoices
// and customers are all 64-bit integers, so only the argument names keep them apart.
void register_invoice_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");

    t.add(command(
        "get_invoices", Mode::Async, [](Database& d, InvoiceFilter f) { return sales::list_invoices(d, f); }, db,
        arg<InvoiceFilter>("filter")));
    t.add(command(
        "get_invoice", Mode::Async, [](Database& d, std::int64_t id) { return sales::load_invoice(d, id); }, db,
        arg<std::int64_t>("id")));
    t.add(command(
        "create_invoice", Mode::Async,
        [](Database& d, Invoice i, const std::optional<std::vector<std::int64_t>>& time_entry_ids) {
            // A request without timeEntryIds is treated as one with an empty list, so the service
            // always receives a vector and cannot tell the two cases apart.
            return sales::create_invoice(d, i, time_entry_ids.value_or(std::vector<std::int64_t>{}));
        },
        db, arg<Invoice>("invoice"), opt_arg<std::vector<std::int64_t>>("timeEntryIds")));
    // The invoice is the lambda's own copy, so it can be moved into the service.
    t.add(command(
        "update_invoice", Mode::Async, [](Database& d, Invoice i) { return sales::update_invoice(d, std::move(i)); },
        db, arg<Invoice>("invoice")));
    t.add(command(
        "delete_invoice", Mode::Async, [](Database& d, std::int64_t id) { return sales::delete_invoice(d, id); }, db,
        arg<std::int64_t>("id")));
    t.add(command(
        "void_invoice", Mode::Async,
        [](Database& d, std::int64_t id, const std::optional<std::string>& refund_date) {
            // The optional date is passed on as it is: when refundDate is absent, void_invoice
            // sees an empty optional and decides what that means.
            return sales::void_invoice(d, id, refund_date);
        },
        db, arg<std::int64_t>("id"), opt_arg<std::string>("refundDate")));
    t.add(command(
        "record_payment", Mode::Async, [](Database& d, Payment p) { return sales::record_payment(d, std::move(p)); },
        db, arg<Payment>("payment")));
    t.add(command(
        "get_invoice_payments", Mode::Async,
        [](Database& d, std::int64_t id) { return sales::list_invoice_payments(d, id); }, db,
        arg<std::int64_t>("invoiceId")));
    // Takes a customer's id, whereas the command before it takes an invoice's; the lambdas look
    // alike, so mixing up the two descriptors would compile.
    t.add(command(
        "get_customer_payments", Mode::Async,
        [](Database& d, std::int64_t id) { return sales::list_customer_payments(d, id); }, db,
        arg<std::int64_t>("customerId")));
}

}  // namespace corvanta::commands
