// Company settings, application settings and sales-tax rates.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/company/settings_service.hpp"

namespace corvanta::commands {

// Adds the settings and tax rate commands to the caller's table. The handlers only forward to
// company, so checks on the values belong there.
void register_settings_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");

    t.add(command(
        "get_company_settings", Mode::Async, [](Database& d) { return company::load_company_settings(d); }, db));
    t.add(command(
        "update_company_settings", Mode::Async,
        [](Database& d, CompanySettings s) { return company::update_company_settings(d, s); }, db,
        arg<CompanySettings>("settings")));
    t.add(command("get_tax_rates", Mode::Async, [](Database& d) { return company::list_active_tax_rates(d); }, db));
    t.add(command(
        "create_tax_rate", Mode::Async, [](Database& d, TaxRate r) { return company::create_tax_rate(d, r); }, db,
        arg<TaxRate>("rate")));
    // Takes the same "rate" record as create_tax_rate, and no id beside it.
    t.add(command(
        "update_tax_rate", Mode::Async, [](Database& d, TaxRate r) { return company::update_tax_rate(d, r); }, db,
        arg<TaxRate>("rate")));
    t.add(command("get_app_settings", Mode::Async, [](Database& d) { return company::load_app_settings(d); }, db));
    // The key "settings" is also used by update_company_settings, but the type differs:
    // AppSettings here, CompanySettings there. A payload sent to the wrong command is read as the
    // other type.
    t.add(command(
        "update_app_settings", Mode::Async,
        [](Database& d, AppSettings s) { return company::update_app_settings(d, s); }, db,
        arg<AppSettings>("settings")));
}

}  // namespace corvanta::commands
