// The data import: reading a CSV export of another program, the importable
// kinds with their fields and presets, and the import run.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/data_import/data_import_service.hpp"
#include "services/data_import/import_csv.hpp"
#include "services/data_import/import_vocabulary.hpp"

#include <fmt/format.h>

namespace corvanta::commands {

// Offers the steps of an import as separate commands: parse the text, ask for kinds, fields and
// templates, then run with the chosen column mappings. Nothing is kept here between these calls,
// so the run receives the file's text again rather than a handle to an earlier parse.
void register_data_import_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");
    const auto content = arg<std::string>("content");
    const auto entity_type = arg<std::string>("entityType");

    t.add(command(
        "parse_import_file", Mode::Async, [](std::string text) { return data_import::parse_import_file(text); },
        content));
    // Needs no descriptors, since the list depends on neither the database nor an argument.
    t.add(command("get_import_entity_types", Mode::Async,
                  []() -> Result<std::vector<ImportEntityType>> { return data_import::entity_types(); }));
    // Its refusal is a plain text, without a kind's prefix.
    t.add(command(
        "get_import_target_fields", Mode::Async,
        [](std::string type) -> Result<std::vector<ImportTargetField>> {
            // A type with known fields is answered here; any other falls through to the refusal,
            // so type foo gives "Unknown entity type: foo".
            if (auto fields = data_import::target_fields(type)) return std::move(*fields);
            return fail(AppError::validation(fmt::format("Unknown entity type: {}", type)).as_bare());
        },
        entity_type));
    t.add(command("get_import_templates", Mode::Async,
                  []() -> Result<std::vector<ImportTemplate>> { return data_import::templates(); }));
    t.add(command(
        "execute_import", Mode::Async,
        [](Database& d, std::string type, std::string text, std::vector<ColumnMapping> mappings,
           std::optional<std::int64_t> from, std::optional<std::int64_t> count) {
            // A missing fromRow becomes 0, while a missing rowCount stays empty and is left for
            // run_import to interpret.
            return data_import::run_import(d, type, text, mappings, {from.value_or(0), count});
        },
        db, entity_type, content, arg<std::vector<ColumnMapping>>("mappings"), opt_arg<std::int64_t>("fromRow"),
        opt_arg<std::int64_t>("rowCount")));
}

}  // namespace corvanta::commands
