// Services of the catalog.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/sales/service_items.hpp"

namespace corvanta::commands {

// Adds the catalog's service commands to the caller's table. Each handler forwards its arguments
// unchanged and returns what the sales function returns, errors included.
void register_service_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");

    t.add(command(
        "get_services", Mode::Async, [](Database& d, ServiceFilter f) { return sales::list_services(d, f); }, db,
        arg<ServiceFilter>("filter")));
    t.add(command(
        "get_service", Mode::Async, [](Database& d, std::int64_t id) { return sales::load_service(d, id); }, db,
        arg<std::int64_t>("id")));
    // Looks the service up by its text code, so the argument is a string under "code"; get_service
    // takes the numeric id.
    t.add(command(
        "get_service_by_code", Mode::Async,
        [](Database& d, std::string code) { return sales::find_service_by_code(d, code); }, db,
        arg<std::string>("code")));
    t.add(command(
        "create_service", Mode::Async, [](Database& d, Service s) { return sales::create_service(d, s); }, db,
        arg<Service>("service")));
    // Takes the same "service" record as create_service, so the record itself must identify the
    // service to change.
    t.add(command(
        "update_service", Mode::Async, [](Database& d, Service s) { return sales::update_service(d, s); }, db,
        arg<Service>("service")));
    t.add(command(
        "delete_service", Mode::Async, [](Database& d, std::int64_t id) { return sales::delete_service(d, id); }, db,
        arg<std::int64_t>("id")));
}

}  // namespace corvanta::commands
