// Estimates and their conversion into invoices.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/sales/estimate_service.hpp"

namespace corvanta::commands {

// Covers an estimate's life from creation to its conversion into an invoice, each step handed to
// the sales service with the database first. Whatever the service returns, value or error, becomes
// the command's result unchanged.
void register_estimate_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");

    t.add(command(
        "get_estimates", Mode::Async, [](Database& d, EstimateFilter f) { return sales::list_estimates(d, f); }, db,
        arg<EstimateFilter>("filter")));
    t.add(command(
        "get_estimate", Mode::Async, [](Database& d, std::int64_t id) { return sales::load_estimate(d, id); }, db,
        arg<std::int64_t>("id")));
    // The lambda takes the estimate by value and so owns it, which lets it move the record into
    // the service without another copy.
    t.add(command(
        "create_estimate", Mode::Async, [](Database& d, Estimate e) { return sales::create_estimate(d, std::move(e)); },
        db, arg<Estimate>("estimate")));
    t.add(command(
        "update_estimate", Mode::Async, [](Database& d, Estimate e) { return sales::update_estimate(d, std::move(e)); },
        db, arg<Estimate>("estimate")));
    t.add(command(
        "delete_estimate", Mode::Async, [](Database& d, std::int64_t id) { return sales::delete_estimate(d, id); }, db,
        arg<std::int64_t>("id")));
    // The id arrives as estimateId, unlike the plain id of load and delete above, so a caller that
    // sends id would not match this descriptor.
    t.add(command(
        "convert_to_invoice", Mode::Async,
        [](Database& d, std::int64_t id) { return sales::convert_to_invoice(d, id); }, db,
        arg<std::int64_t>("estimateId")));
}

}  // namespace corvanta::commands
