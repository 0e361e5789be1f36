// The dashboard's figures, projection and recent documents, and the
// header's notifications.
#include "commands/registry.hpp"
#include "core/dates.hpp"
#include "db/connection.hpp"
#include "services/reports/dashboard.hpp"
#include "services/reports/notifications.hpp"
#include "services/sales/invoice_service.hpp"

namespace corvanta::commands {

void register_dashboard_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");

    t.add(command(
        "get_dashboard_stats", Mode::Async,
        [](Database& d, std::optional<std::int32_t> year) { return reports::dashboard_stats(d, year); }, db,
        opt_arg<std::int32_t>("year")));
    t.add(command(
        "get_cash_flow_projection", Mode::Async, [](Database& d) { return reports::cash_flow_projection(d); }, db));
    t.add(command(
        "get_recent_activity", Mode::Async,
        [](Database& d, std::optional<std::int32_t> limit) { return reports::recent_activity(d, limit.value_or(10)); },
        db, opt_arg<std::int32_t>("limit")));
    t.add(command(
        "get_dashboard_data", Mode::Async,
        [](Database& d) -> Result<DashboardData> { return reports::dashboard_data(d); }, db));
    // Bills fall due on the local calendar, as the page's dates do.
    auto bell = command(
        "get_notification_summary", Mode::Async,
        [](Database& d, std::optional<std::int32_t> limit) {
            return reports::notification_summary(d, dates::local_today_iso(),
                                                 limit.value_or(reports::kNotificationItemsShown));
        },
        db, opt_arg<std::int32_t>("limit"));
    // The bell answers as the day's turn to overdue will leave the invoices;
    // the turn follows the answer, piece by piece, so the first screen of a
    // day never waits for it (the invoice list finishes what is left).
    bell.handler = [answer = std::move(bell.handler)](CallRequest& req) {
        answer(req);
        req.then = [states = req.states] {
            if (auto d = states ? states->get<Database>() : nullptr) sales::turn_overdue(*d, dates::local_today_iso());
        };
    };
    t.add(std::move(bell));
}

}  // namespace corvanta::commands
