// State income-tax tables, their brackets, the SUTA tables, reading tax-table
// files, templates and the built-in tables. All synchronous.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/payroll_tax/state_tax_import.hpp"
#include "services/payroll_tax/state_tax_pdf.hpp"
#include "services/payroll_tax/state_tax_seed.hpp"
#include "services/payroll_tax/state_tax_tables.hpp"
#include "services/payroll_tax/state_tax_workbook.hpp"

namespace corvanta::commands {

// Binds the page's command names to the payroll_tax functions. The sources after a handler fill
// its parameters by position, so adding or moving a parameter means changing both lists together.
// Handlers that take a Database work on the shared state; the file parsers and the template
// command take none.
void register_state_tax_commands(CommandTable& t) {
    using db::Database;
    using Text = std::string;
    using Bytes = std::vector<std::uint8_t>;
    namespace st = payroll_tax;
    const auto db = state<Database>("db");
    // The quoted names are the keys the page sends, so renaming one here breaks its callers while
    // the code still compiles. These three sources are shared, and a change to one reaches every
    // command that lists it.
    const auto state_code = arg<Text>("stateCode");
    // The year is read as 32 bits and the ids as 64, matching the handler parameters they fill.
    const auto tax_year = arg<std::int32_t>("taxYear");
    const auto table_id = arg<std::int64_t>("tableId");

    // ---- tables and brackets
    t.add(command("get_state_tax_tables", Mode::Sync, [](Database& d) { return st::list_state_tax_tables(d); }, db));
    // Looks a table up by state and year together; the active-table command below takes the state
    // alone and leaves the choice of year to the service.
    t.add(command(
        "get_state_tax_table", Mode::Sync,
        [](Database& d, const Text& code, std::int32_t year) {
            return st::find_state_tax_table_by_state_year(d, code, year);
        },
        db, state_code, tax_year));
    t.add(command(
        "get_active_state_tax_table", Mode::Sync,
        [](Database& d, const Text& code) { return st::find_active_state_tax_table(d, code); }, db, state_code));
    t.add(command(
        "create_state_tax_table", Mode::Sync,
        [](Database& d, const StateTaxTable& table) { return st::insert_state_tax_table(d, table); }, db,
        arg<StateTaxTable>("table")));
    // Takes the same whole StateTaxTable under "table" as the create command; the command name
    // alone decides between insert and update.
    t.add(command(
        "update_state_tax_table", Mode::Sync,
        [](Database& d, const StateTaxTable& table) { return st::update_state_tax_table_record(d, table); }, db,
        arg<StateTaxTable>("table")));
    // The table's id is read from "id" here, while the bracket commands read it from "tableId".
    // The page has to use the matching name for each.
    t.add(command(
        "delete_state_tax_table", Mode::Sync,
        [](Database& d, std::int64_t id) { return st::delete_state_tax_table(d, id); }, db, arg<std::int64_t>("id")));
    t.add(command(
        "get_states_with_tax_tables", Mode::Sync, [](Database& d) { return st::list_states_with_tax_tables(d); }, db));
    t.add(command(
        "get_tax_years_for_state", Mode::Sync,
        [](Database& d, const Text& code) { return st::list_tax_years_for_state(d, code); }, db, state_code));
    t.add(command(
        "get_state_tax_brackets", Mode::Sync,
        [](Database& d, std::int64_t id) { return st::list_state_tax_brackets(d, id); }, db, table_id));
    // Adds the filing status to the table id of the command above, as a plain string passed on
    // unchanged.
    t.add(command(
        "get_state_tax_brackets_by_status", Mode::Sync,
        [](Database& d, std::int64_t id, const Text& status) {
            return st::list_state_tax_brackets_by_status(d, id, status);
        },
        db, table_id, arg<Text>("filingStatus")));
    // The page sends the full bracket list for one table, and it goes to the replace function in a
    // single call rather than bracket by bracket.
    t.add(command(
        "save_state_tax_brackets", Mode::Sync,
        [](Database& d, std::int64_t id, const std::vector<StateTaxBracket>& brackets) {
            return st::replace_state_tax_brackets(d, id, brackets);
        },
        db, table_id, arg<std::vector<StateTaxBracket>>("brackets")));

    // ---- unemployment (SUTA) tables
    t.add(command("get_state_suta_tables", Mode::Sync, [](Database& d) { return st::list_state_suta_tables(d); }, db));
    t.add(command(
        "get_active_state_suta", Mode::Sync,
        [](Database& d, const Text& code) { return st::find_active_state_suta(d, code); }, db, state_code));
    // A single save command covers SUTA tables, where the income-tax tables have separate create
    // and update commands.
    t.add(command(
        "save_state_suta_table", Mode::Sync,
        [](Database& d, const StateSutaTable& table) { return st::save_state_suta_table(d, table); }, db,
        arg<StateSutaTable>("table")));

    // ---- files, templates, the built-in tables
    t.add(command(
        "parse_state_tax_file", Mode::Sync,
        [](const Text& content, const Text& filename, const Text& code, std::int32_t year) {
            // Content, filename and state code are all strings, so two swapped sources would still
            // compile and hand the parser the wrong text. Keep the list below in this order.
            return st::parse_state_tax_file(content, filename, code, year);
        },
        arg<Text>("content"), arg<Text>("filename"), state_code, tax_year));
    // The workbook arrives as raw bytes and not as text, since it is a binary format. No filename
    // is passed, unlike the text parser above.
    t.add(command(
        "parse_state_tax_excel_bytes", Mode::Sync,
        [](const Bytes& bytes, const Text& code, std::int32_t year) -> Result<ParsedTaxTableFile> {
            return st::parse_state_tax_workbook(bytes, code, year);
        },
        arg<Bytes>("bytes"), state_code, tax_year));
    t.add(command(
        "parse_state_tax_pdf_bytes", Mode::Sync,
        [](const Bytes& bytes, const Text& code, std::int32_t year) -> Result<ParsedTaxTableFile> {
            return st::parse_state_tax_pdf_text(bytes, code, year);
        },
        arg<Bytes>("bytes"), state_code, tax_year));
    // Takes a ParsedTaxTableFile, the type both byte parsers return, so a parse result can come
    // back from the page to be imported. Parsing gets no database; this step does.
    t.add(command(
        "import_state_tax_table", Mode::Sync,
        [](Database& d, const ParsedTaxTableFile& parsed) { return st::import_state_tax_table(d, parsed); }, db,
        arg<ParsedTaxTableFile>("parsed")));
    t.add(command(
        "get_tax_table_template", Mode::Sync,
        [](const Text& type) -> Result<Text> { return st::tax_table_template(type); }, arg<Text>("taxType")));
    // Needs nothing from the page, only the database, and answers with a list of strings.
    t.add(command(
        "import_default_state_tables", Mode::Sync,
        [](Database& d) -> Result<std::vector<Text>> { return st::import_default_state_tables(d); }, db));
}

}  // namespace corvanta::commands
