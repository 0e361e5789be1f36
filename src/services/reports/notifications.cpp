/*
 * Gathers overdue invoices, overdue bills and the pending receipt count from their own services
 * into one summary; the first part to fail fails the whole, so no partly filled summary is
 * returned.
 */
#include "services/reports/notifications.hpp"

#include "services/documents/receipt_service.hpp"
#include "services/purchases/bill_service.hpp"
#include "services/sales/invoice_service.hpp"

#include <fmt/format.h>

namespace corvanta::reports {

Result<NotificationSummary> notification_summary(db::Database& db, std::string_view today, std::int32_t limit) {
    if (limit < 0 || limit > kNotificationItemsMax)
        return fail(AppError::validation(fmt::format("Limit must be between 0 and {}", kNotificationItemsMax)));
    NotificationSummary s;
    {
        auto g = db.lock();
        s.overdue_invoices = TRY(sales::overdue_invoices(db, today, limit));
        s.overdue_bills = TRY(purchases::overdue_bills(db, today, limit));
        // The limit plays no part here: receipts come as a bare count.
        s.pending_receipts = TRY(documents::count_pending_receipts(db));
    }
    return s;
}

}  // namespace corvanta::reports
