// Mileage: vehicles, rates, trips and their summaries. All asynchronous.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/mileage/mileage.hpp"

namespace corvanta::commands {

// Vehicles, rates and trips each get list, load, create, update and delete, and trips add two
// status changes and four summaries. The lambdas forward to the mileage service with the database
// first. Where commands differ only in a status or a grouping, that value is fixed in the lambda,
// so the caller picks it by command name and cannot send another.
void register_mileage_commands(CommandTable& t) {
    using db::Database;
    using mileage::MileageGrouping;
    const auto db = state<Database>("db");
    // One argument name serves vehicles, rates and trips. The number alone does not show which is
    // meant: id 5 is a vehicle for get_vehicle and a rate for get_mileage_rate.
    const auto id = arg<std::int64_t>("id");
    // Shared by the trip list and the four summaries, so a page can send the same filter to all of
    // them and ask for figures on the same selection it lists. A change to this descriptor affects
    // all five commands.
    const auto entry_filter = arg<MileageEntryFilter>("filter");

    t.add(command(
        "get_vehicles", Mode::Async, [](Database& d, const VehicleFilter& f) { return mileage::list_vehicles(d, f); },
        db, arg<VehicleFilter>("filter")));
    t.add(command(
        "get_vehicle", Mode::Async, [](Database& d, std::int64_t i) { return mileage::load_vehicle(d, i); }, db, id));
    t.add(command(
        "create_vehicle", Mode::Async, [](Database& d, const Vehicle& v) { return mileage::create_vehicle(d, v); }, db,
        arg<Vehicle>("vehicle")));
    t.add(command(
        "update_vehicle", Mode::Async, [](Database& d, const Vehicle& v) { return mileage::update_vehicle(d, v); }, db,
        arg<Vehicle>("vehicle")));
    t.add(command(
        "delete_vehicle", Mode::Async, [](Database& d, std::int64_t i) { return mileage::delete_vehicle(d, i); }, db,
        id));

    t.add(command(
        "get_mileage_rates", Mode::Async,
        [](Database& d, const MileageRateFilter& f) { return mileage::list_mileage_rates(d, f); }, db,
        arg<MileageRateFilter>("filter")));
    t.add(command(
        "get_mileage_rate", Mode::Async, [](Database& d, std::int64_t i) { return mileage::load_mileage_rate(d, i); },
        db, id));
    // Looks a rate up by date instead of by id; the date comes from the caller and is not filled
    // in with today here.
    t.add(command(
        "get_current_mileage_rate", Mode::Async,
        [](Database& d, const std::string& date) { return mileage::current_mileage_rate(d, date); }, db,
        arg<std::string>("date")));
    t.add(command(
        "create_mileage_rate", Mode::Async,
        [](Database& d, const MileageRate& r) { return mileage::create_mileage_rate(d, r); }, db,
        arg<MileageRate>("rate")));
    t.add(command(
        "update_mileage_rate", Mode::Async,
        [](Database& d, const MileageRate& r) { return mileage::update_mileage_rate(d, r); }, db,
        arg<MileageRate>("rate")));
    t.add(command(
        "delete_mileage_rate", Mode::Async,
        [](Database& d, std::int64_t i) { return mileage::delete_mileage_rate(d, i); }, db, id));

    t.add(command(
        "get_mileage_entries", Mode::Async,
        [](Database& d, const MileageEntryFilter& f) { return mileage::list_mileage_entries(d, f); }, db,
        entry_filter));
    t.add(command(
        "get_mileage_entry", Mode::Async, [](Database& d, std::int64_t i) { return mileage::load_mileage_entry(d, i); },
        db, id));
    t.add(command(
        "create_mileage_entry", Mode::Async,
        [](Database& d, const MileageEntry& e) { return mileage::create_mileage_entry(d, e); }, db,
        arg<MileageEntry>("entry")));
    t.add(command(
        "update_mileage_entry", Mode::Async,
        [](Database& d, const MileageEntry& e) { return mileage::update_mileage_entry(d, e); }, db,
        arg<MileageEntry>("entry")));
    t.add(command(
        "delete_mileage_entry", Mode::Async,
        [](Database& d, std::int64_t i) { return mileage::delete_mileage_entry(d, i); }, db, id));
    // Approving and reimbursing are the same service call with a different fixed status. The
    // lambda does not look at the trip's present status, so any rule about which change may follow
    // which belongs in set_mileage_entry_status.
    t.add(command(
        "approve_mileage_entry", Mode::Async,
        [](Database& d, std::int64_t i) {
            return mileage::set_mileage_entry_status(d, i, MileageEntryStatus::approved);
        },
        db, id));
    t.add(command(
        "reimburse_mileage_entry", Mode::Async,
        [](Database& d, std::int64_t i) {
            // Only the status is passed: no amount or date travels with the request.
            return mileage::set_mileage_entry_status(d, i, MileageEntryStatus::reimbursed);
        },
        db, id));

    // The summary without a grouping has its own service function; the three commands after it
    // share mileage_summary_by.
    t.add(command(
        "get_mileage_summary", Mode::Async,
        [](Database& d, const MileageEntryFilter& f) { return mileage::mileage_summary(d, f); }, db, entry_filter));
    t.add(command(
        "get_mileage_summary_by_vehicle", Mode::Async,
        [](Database& d, const MileageEntryFilter& f) {
            // The grouping is the sole difference between this command and the two that follow. A
            // further grouping would need its own enum value, a lambda like this one and a new
            // command name.
            return mileage::mileage_summary_by(d, f, MileageGrouping::vehicle);
        },
        db, entry_filter));
    t.add(command(
        "get_mileage_summary_by_project", Mode::Async,
        [](Database& d, const MileageEntryFilter& f) {
            return mileage::mileage_summary_by(d, f, MileageGrouping::project);
        },
        db, entry_filter));
    t.add(command(
        "get_mileage_summary_by_customer", Mode::Async,
        [](Database& d, const MileageEntryFilter& f) {
            // Uses the same filter as the other summaries; customer sets how the result is grouped
            // and does not narrow it to one customer.
            return mileage::mileage_summary_by(d, f, MileageGrouping::customer);
        },
        db, entry_filter));
}

}  // namespace corvanta::commands
