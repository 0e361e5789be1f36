// Customers.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/sales/customer_service.hpp"

namespace corvanta::commands {

// Listing, loading, creating, updating and deleting customers are each a thin lambda over the
// sales service. The database reaches the lambda as shared state and the rest as named arguments,
// in parameter order.
void register_customer_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");

    t.add(command(
        "get_customers", Mode::Async, [](Database& d, CustomerFilter f) { return sales::list_customers(d, f); }, db,
        arg<CustomerFilter>("filter")));
    t.add(command(
        "get_customer", Mode::Async, [](Database& d, std::int64_t id) { return sales::load_customer(d, id); }, db,
        arg<std::int64_t>("id")));
    // Create and update both expect the whole record under the name customer; load and delete take
    // just its id.
    t.add(command(
        "create_customer", Mode::Async, [](Database& d, Customer c) { return sales::create_customer(d, c); }, db,
        arg<Customer>("customer")));
    t.add(command(
        "update_customer", Mode::Async, [](Database& d, Customer c) { return sales::update_customer(d, c); }, db,
        arg<Customer>("customer")));
    t.add(command(
        "delete_customer", Mode::Async, [](Database& d, std::int64_t id) { return sales::delete_customer(d, id); }, db,
        arg<std::int64_t>("id")));
}

}  // namespace corvanta::commands
