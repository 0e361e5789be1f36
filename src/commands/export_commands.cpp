// Exports of the books, the plain backup to a chosen file and the restore.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/protection/backups.hpp"
#include "services/protection/export_service.hpp"

namespace corvanta::commands {

// Exports come in two forms: some commands return the text in the reply, while the save commands
// pass a path on to the service. Backup and restore also work from a path. The table and file
// descriptors are shared so that the matching commands agree on argument names.
void register_export_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");
    const auto table = arg<std::string>("tableName");
    const auto file = arg<std::string>("filePath");

    t.add(command(
        "get_export_summary", Mode::Async,
        [](Database& d) -> Result<std::vector<TableRowCount>> { return protection::get_export_summary(d); }, db));
    t.add(command(
        "get_exportable_tables", Mode::Async, [](Database& d) { return protection::get_exportable_tables(d); }, db));
    t.add(command(
        "export_table_csv", Mode::Async,
        [](Database& d, std::string name) { return protection::export_table_csv(d, name); }, db, table));
    // Table name and path are both strings; name comes first in the lambda, so table must precede
    // file.
    t.add(command(
        "save_csv_export", Mode::Async,
        [](Database& d, std::string name, std::string path) { return protection::save_csv_export(d, name, path); }, db,
        table, file));
    // The service already delivers JSON text, so it is wrapped in RawJson. A failure leaves
    // through TRY before the wrapper is built.
    t.add(command(
        "export_data_json", Mode::Async,
        [](Database& d) -> Result<RawJson> { return RawJson{TRY(protection::export_all_json(d, false))}; }, db));
    t.add(command(
        "save_json_export", Mode::Async,
        [](Database& d, std::string path) { return protection::save_json_export(d, path); }, db, file));
    t.add(command(
        "create_database_backup", Mode::Async,
        [](Database& d, std::string path) { return protection::create_database_backup(d, path); }, db,
        arg<std::string>("backupPath")));
    // Unlike the backup, the restore also gets the session key by reference, because the service
    // takes it along with the database being replaced.
    t.add(command(
        "restore_database_backup", Mode::Async,
        [](Database& d, SessionKey& k, std::string path) { return protection::restore_database_backup(d, k, path); },
        db, state<SessionKey>("sessionKey"), arg<std::string>("backupPath")));
}

}  // namespace corvanta::commands
