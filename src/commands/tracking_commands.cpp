// The class tree and the locations. They run one at a time in the order
// the page calls them.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/tracking/class_tree.hpp"
#include "services/tracking/locations.hpp"

namespace corvanta::commands {

// Classes and locations get the same five commands each: list by filter, load, create, update and
// delete. They are registered as Sync, which is what keeps them in the page's call order; changing
// one to Async would give that up.
void register_tracking_commands(CommandTable& t) {
    using db::Database;
    using std::int64_t;
    namespace tr = tracking;
    const auto db = state<Database>("db");
    // Shared by the load and delete commands of both kinds. An id carries no kind, so a class id
    // sent to a location command is simply read as a location's.
    const auto id = arg<int64_t>("id");

    t.add(command(
        "get_classes", Mode::Sync, [](Database& d, const ClassFilter& f) { return tr::list_classes(d, f); }, db,
        arg<ClassFilter>("filter")));
    t.add(command("get_class", Mode::Sync, [](Database& d, int64_t i) { return tr::load_class(d, i); }, db, id));
    // The word "class" is reserved in C++ but is only a string here: the argument name the page
    // uses for the record.
    t.add(command(
        "create_class", Mode::Sync, [](Database& d, const Class& c) { return tr::create_class(d, c); }, db,
        arg<Class>("class")));
    t.add(command(
        "update_class", Mode::Sync, [](Database& d, const Class& c) { return tr::update_class(d, c); }, db,
        arg<Class>("class")));
    t.add(command("delete_class", Mode::Sync, [](Database& d, int64_t i) { return tr::delete_class(d, i); }, db, id));

    t.add(command(
        "get_locations", Mode::Sync, [](Database& d, const LocationFilter& f) { return tr::list_locations(d, f); }, db,
        arg<LocationFilter>("filter")));
    t.add(command("get_location", Mode::Sync, [](Database& d, int64_t i) { return tr::load_location(d, i); }, db, id));
    // Locations follow the class commands, with the record under "location".
    t.add(command(
        "create_location", Mode::Sync, [](Database& d, const Location& l) { return tr::create_location(d, l); }, db,
        arg<Location>("location")));
    t.add(command(
        "update_location", Mode::Sync, [](Database& d, const Location& l) { return tr::update_location(d, l); }, db,
        arg<Location>("location")));
    t.add(command(
        "delete_location", Mode::Sync, [](Database& d, int64_t i) { return tr::delete_location(d, i); }, db, id));
}

}  // namespace corvanta::commands
