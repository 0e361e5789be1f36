// Verified backups in the data folder, their listing and pruning, and the
// integrity check of the live file.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/protection/backups.hpp"

namespace corvanta::commands {

// Registers the commands that create, list and prune backups and check the database. Creating
// needs both the live database and the data folder, listing and pruning need only the folder, and
// the check only the database.
void register_backup_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");
    const auto dir = state<AppDataDir>("appDataDir");

    t.add(command(
        "create_verified_backup", Mode::Async,
        [](Database& d, AppDataDir& a) { return protection::create_verified_backup(d, a.path); }, db, dir));
    // Looks in "backups" under the data folder, the same subfolder prune_backups works on; the two
    // paths must change together.
    t.add(command(
        "list_backups", Mode::Async, [](AppDataDir& a) { return protection::list_backup_files(a.path / "backups"); },
        dir));
    t.add(command(
        "prune_backups", Mode::Async,
        [](AppDataDir& a, std::uint64_t keep) { return protection::prune_backup_files(a.path / "backups", keep); }, dir,
        arg<std::uint64_t>("keepCount")));
    t.add(command(
        "check_database_integrity", Mode::Async, [](Database& d) { return protection::check_database_integrity(d); },
        db));
}

}  // namespace corvanta::commands
