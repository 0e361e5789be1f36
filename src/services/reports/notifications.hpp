#pragma once
// The header's notification bell: what needs attention, counted and cut to
// the first few items in one call, so the page never reads whole lists.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/dashboard.hpp"

#include <cstdint>
#include <string_view>

namespace corvanta::reports {

// The items of each section the bell shows when the caller names no limit,
// and the most it may ask for.
inline constexpr std::int32_t kNotificationItemsShown = 5;
inline constexpr std::int32_t kNotificationItemsMax = 50;

// The overdue invoices (as the invoice list's status refresh leaves them),
// the open bills due before `today` and the receipts waiting for review,
// each list cut to its first `limit` (0 to kNotificationItemsMax, else
// "Limit must be between 0 and 50"). One hold of the lock, so the parts
// belong together. It reads only: the day's turn to overdue follows the
// command's answer.
Result<NotificationSummary> notification_summary(db::Database& db, std::string_view today, std::int32_t limit);

}  // namespace corvanta::reports
