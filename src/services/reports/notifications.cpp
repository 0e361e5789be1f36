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
        s.pending_receipts = TRY(documents::count_pending_receipts(db));
    }
    // The bell answers as the day's turn will leave the invoices; one piece
    // of the turn follows (a day's invoices fallen due, usually all), and
    // the invoice list does the rest before it reads. A failed piece
    // leaves the invoices as stored.
    (void)sales::turn_overdue_piece(db, today);
    return s;
}

}  // namespace corvanta::reports
