// Currencies, exchange rates, the rate lookup and conversion, on the
// worker pool.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/tracking/currencies.hpp"

namespace corvanta::commands {

// Each command joins a name and Mode::Async to a captureless lambda and to the descriptors that
// fill its parameters by position, database state first and named arguments after. The lambdas
// hold no rules of their own: they hand the values to the tracking services and return what comes
// back, so validation and errors have to be sought there. Descriptors used by several commands are
// built once at the top.
void register_currency_commands(CommandTable& t) {
    using db::Database;
    using std::int64_t;
    using std::string;
    namespace tr = tracking;
    const auto db = state<Database>("db");
    // Shared by the load and delete commands for currencies and for rates, so one argument name
    // carries either kind of id and the type does not tell them apart.
    const auto id = arg<int64_t>("id");

    t.add(command(
        "get_currencies", Mode::Async, [](Database& d, const CurrencyFilter& f) { return tr::list_currencies(d, f); },
        db, arg<CurrencyFilter>("filter")));
    t.add(command("get_currency", Mode::Async, [](Database& d, int64_t i) { return tr::load_currency(d, i); }, db, id));
    t.add(command(
        "get_currency_by_code", Mode::Async,
        [](Database& d, const string& code) { return tr::find_currency_by_code(d, code); }, db, arg<string>("code")));
    t.add(command(
        "create_currency", Mode::Async, [](Database& d, const Currency& c) { return tr::create_currency(d, c); }, db,
        arg<Currency>("currency")));
    t.add(command(
        "update_currency", Mode::Async, [](Database& d, const Currency& c) { return tr::update_currency(d, c); }, db,
        arg<Currency>("currency")));
    t.add(command(
        "delete_currency", Mode::Async, [](Database& d, int64_t i) { return tr::delete_currency(d, i); }, db, id));

    t.add(command(
        "get_exchange_rates", Mode::Async,
        [](Database& d, const ExchangeRateFilter& f) { return tr::list_exchange_rates(d, f); }, db,
        arg<ExchangeRateFilter>("filter")));
    t.add(command(
        "get_exchange_rate", Mode::Async, [](Database& d, int64_t i) { return tr::load_exchange_rate(d, i); }, db, id));
    // All three arguments are strings, so swapping two descriptors would still compile and look up
    // another rate. Keep from, to, date in the same order in the lambda and in the list below it.
    t.add(command(
        "get_exchange_rate_for_date", Mode::Async,
        [](Database& d, const string& from, const string& to, const string& date) {
            return tr::find_exchange_rate(d, from, to, date);
        },
        db, arg<string>("fromCode"), arg<string>("toCode"), arg<string>("date")));
    t.add(command(
        "create_exchange_rate", Mode::Async,
        [](Database& d, const ExchangeRate& r) { return tr::create_exchange_rate(d, r); }, db,
        arg<ExchangeRate>("rate")));
    t.add(command(
        "update_exchange_rate", Mode::Async,
        [](Database& d, const ExchangeRate& r) { return tr::update_exchange_rate(d, r); }, db,
        arg<ExchangeRate>("rate")));
    t.add(command(
        "delete_exchange_rate", Mode::Async, [](Database& d, int64_t i) { return tr::delete_exchange_rate(d, i); }, db,
        id));
    // With fromCode EUR, toCode USD, amount 100 and a date, the service is called as (d, EUR, USD,
    // 100.0, date).
    t.add(command(
        "convert_currency", Mode::Async,
        [](Database& d, const string& from, const string& to, double amount, const string& date) {
            return tr::convert_currency(d, from, to, amount, date);
        },
        db, arg<string>("fromCode"), arg<string>("toCode"), arg<double>("amount"), arg<string>("date")));
}

}  // namespace corvanta::commands
