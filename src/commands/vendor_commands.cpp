// Vendors and the subcontractor summary.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/purchases/vendor_service.hpp"

namespace corvanta::commands {

// Binds the vendor commands to the purchases service. Reading, editing and deleting vendors run as
// Sync; the subcontractor summary is the one Async command here. Record handlers take their filter
// or vendor by value, so each works on its own copy.
void register_vendor_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");

    t.add(command(
        "get_vendors", Mode::Sync, [](Database& d, VendorFilter f) { return purchases::list_vendors(d, f); }, db,
        arg<VendorFilter>("filter")));
    t.add(command(
        "get_vendor", Mode::Sync, [](Database& d, std::int64_t id) { return purchases::load_vendor(d, id); }, db,
        arg<std::int64_t>("id")));
    t.add(command(
        "create_vendor", Mode::Sync, [](Database& d, Vendor v) { return purchases::create_vendor(d, v); }, db,
        arg<Vendor>("vendor")));
    t.add(command(
        "update_vendor", Mode::Sync, [](Database& d, Vendor v) { return purchases::update_vendor(d, v); }, db,
        arg<Vendor>("vendor")));
    t.add(command(
        "delete_vendor", Mode::Sync, [](Database& d, std::int64_t id) { return purchases::delete_vendor(d, id); }, db,
        arg<std::int64_t>("id")));
    t.add(command(
        "get_subcontractor_summary", Mode::Async,
        [](Database& d, std::optional<std::int32_t> year) {
            // A year from the page is used as given: 2023 asks for 2023. Without one,
            // current_year() fills in. value_or evaluates its argument first, so current_year() is
            // called in both cases.
            return purchases::subcontractor_summary(d, year.value_or(purchases::current_year()));
        },
        db, opt_arg<std::int32_t>("year")));
}

}  // namespace corvanta::commands
