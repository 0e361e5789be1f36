// Budgets with their items and alerts, their actuals and alerts fired.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/budgets/budget_actuals.hpp"
#include "services/budgets/budget_service.hpp"
#include "services/common/validators.hpp"

namespace corvanta::commands {

// Registers the commands for budgets, their items and alerts, and the figures compared with them.
// Every one is registered as Mode::Sync and hands its arguments to the budgets service on the
// shared database. Only the last handler does work of its own, checking a period before it asks
// for an account's actual.
void register_budget_commands(CommandTable& t) {
    using db::Database;
    using std::int64_t;
    using std::string;
    namespace b = budgets;
    const auto db = state<Database>("db");
    // One name serves several kinds of record: for the budget commands it is a budget's id, but
    // for delete_budget_item and delete_budget_alert it is the id of that item or alert.
    const auto id = arg<int64_t>("id");
    // Names the parent budget where a command works on what belongs to it: the lists of items and
    // alerts, the refresh and the comparison with actuals.
    const auto budget_id = arg<int64_t>("budgetId");

    t.add(command(
        "get_budgets", Mode::Sync, [](Database& d, const BudgetFilter& f) { return b::list_budgets(d, f); }, db,
        arg<BudgetFilter>("filter")));
    t.add(command("get_budget", Mode::Sync, [](Database& d, int64_t i) { return b::load_budget(d, i); }, db, id));
    t.add(command(
        "get_budget_with_items", Mode::Sync, [](Database& d, int64_t i) { return b::load_budget_with_items(d, i); }, db,
        id));
    t.add(command(
        "create_budget", Mode::Sync, [](Database& d, const Budget& x) { return b::create_budget(d, x); }, db,
        arg<Budget>("budget")));
    t.add(command(
        "update_budget", Mode::Sync, [](Database& d, const Budget& x) { return b::update_budget(d, x); }, db,
        arg<Budget>("budget")));
    t.add(command("delete_budget", Mode::Sync, [](Database& d, int64_t i) { return b::delete_budget(d, i); }, db, id));

    t.add(command(
        "get_budget_items", Mode::Sync, [](Database& d, int64_t i) { return b::list_budget_items(d, i); }, db,
        budget_id));
    t.add(command(
        "create_budget_item", Mode::Sync, [](Database& d, const BudgetItem& x) { return b::create_budget_item(d, x); },
        db, arg<BudgetItem>("item")));
    // The item arrives whole and without a separate id, so the service can tell which one to
    // change only from the object.
    t.add(command(
        "update_budget_item", Mode::Sync, [](Database& d, const BudgetItem& x) { return b::update_budget_item(d, x); },
        db, arg<BudgetItem>("item")));
    t.add(command(
        "delete_budget_item", Mode::Sync, [](Database& d, int64_t i) { return b::delete_budget_item(d, i); }, db, id));

    t.add(command(
        "get_budget_alerts", Mode::Sync, [](Database& d, int64_t i) { return b::list_budget_alerts(d, i); }, db,
        budget_id));
    t.add(command(
        "create_budget_alert", Mode::Sync,
        [](Database& d, const BudgetAlert& x) { return b::create_budget_alert(d, x); }, db, arg<BudgetAlert>("alert")));
    t.add(command(
        "update_budget_alert", Mode::Sync,
        [](Database& d, const BudgetAlert& x) { return b::update_budget_alert(d, x); }, db, arg<BudgetAlert>("alert")));
    t.add(command(
        "delete_budget_alert", Mode::Sync, [](Database& d, int64_t i) { return b::delete_budget_alert(d, i); }, db,
        id));
    t.add(command("get_budget_fiscal_years", Mode::Sync, [](Database& d) { return b::list_fiscal_years(d); }, db));

    // A command of its own, so a caller can ask for the refresh apart from the comparison below.
    t.add(command(
        "refresh_budget_actuals", Mode::Sync, [](Database& d, int64_t i) { return b::refresh_budget_actuals(d, i); },
        db, budget_id));
    t.add(command(
        "get_budget_vs_actual", Mode::Sync, [](Database& d, int64_t i) { return b::budget_vs_actual(d, i); }, db,
        budget_id));
    t.add(command("get_triggered_alerts", Mode::Sync, [](Database& d) { return b::triggered_alerts(d); }, db));
    // Works on an account and two dates, with no budget among its arguments; the answer is the
    // account's actual for that period as Money. The return type is spelled out because the
    // handler can leave with either an error or an amount.
    t.add(command(
        "calculate_budget_variance", Mode::Sync,
        [](Database& d, int64_t account, const string& start, const string& end) -> Result<Money> {
            // A refused period returns its error from here, before any figure is computed.
            TRY(common::validate_period(start, end));
            return b::compute_account_actual(d, account, start, end);
        },
        db, arg<int64_t>("accountId"), arg<string>("startDate"), arg<string>("endDate")));
}

}  // namespace corvanta::commands
