#pragma once
// The dashboard: the headline figures, the cash-flow projection, the
// recent activity and the charts.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/dashboard.hpp"
#include "models/reports.hpp"
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvanta::reports {

// The year's figures (the local today's year when none is given) and the open
// documents' balances and counts.
Result<DashboardStats> dashboard_stats(db::Database& db, std::optional<std::int32_t> year);

// Open balances due from the local today to 30, 60 and 90 days on.
Result<std::vector<CashFlowProjectionPeriod>> cash_flow_projection(db::Database& db);

// The newest invoices and bills, latest document date first; a negative
// limit lists them all. A failed statement fails with the engine's words.
Result<std::vector<RecentActivity>> recent_activity(db::Database& db, std::int32_t limit);

// The three parts; one that fails is written to stderr and sent as null.
DashboardData dashboard_data(db::Database& db);

// Twelve months of revenue and expenses, and the aging of all open
// documents on the local date.
Result<DashboardChartData> dashboard_chart(db::Database& db);

}  // namespace corvanta::reports
