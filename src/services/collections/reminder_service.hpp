#pragma once
// Late fees and payment reminders on open invoices. Each application or
// recording reads the invoice, checks it and writes it in one transaction
// under the lock, so runs beside each other never charge or count twice.
// `today` is the local calendar date, "YYYY-MM-DD".
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/collections.hpp"
#include "models/sales.hpp"
#include "models/settings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::collections {

// Open issued invoices without a fee whose due date plus the grace days
// lies before today, by due date.
Result<std::vector<Invoice>> list_late_fee_candidates(db::Database& db, const std::string& today);
// The fee on the balance due: a percentage rounded to the cent, or the flat
// amount; none for another type.
std::optional<Money> late_fee_for(const CompanySettings& settings, Money balance_due);
// Stores the fee on the invoice (total and balance grow) and posts 1100 to
// 4200, or changes nothing.
Result<LateFeeResult> apply_late_fee(db::Database& db, std::int64_t invoice_id, const std::string& today);
Result<LateFeeRunResult> process_pending_late_fees(db::Database& db, const std::string& today);

// Open issued invoices whose next reminder date is none or has come.
Result<std::vector<Invoice>> list_reminder_candidates(db::Database& db, const std::string& today);
// The date of the reminder after one recorded today on an invoice with
// `count_before` reminders; none when the schedule is used up.
std::optional<std::string> next_reminder_date(const CompanySettings& settings, const std::string& due_date,
                                              std::int32_t count_before, const std::string& today);
// Records a reminder on any invoice. `recheck` (a run's) first requires the
// invoice to be a candidate still.
Result<ReminderResult> record_reminder(db::Database& db, std::int64_t invoice_id, const std::string& today,
                                       bool recheck = false);
Result<ReminderRunResult> process_pending_reminders(db::Database& db, const std::string& today);

}  // namespace corvanta::collections
