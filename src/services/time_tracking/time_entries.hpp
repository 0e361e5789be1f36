#pragma once
// Time entries: work done on one day, made by hand or by stopping a timer,
// and billed at most once, by the invoice that takes them.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/time_tracking.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvanta::time_tracking {

// The entry with the names of its project, customer and employee joined.
const std::string& time_entry_select();

// The date, a duration not below 0 (a bare refusal) and a rate not below 0.
Status validate_time_entry(const TimeEntry& entry);

// One page, newest date first, then newest id; 50 by default.
Result<std::vector<TimeEntry>> list_time_entries(db::Database& db, const TimeEntryFilter& filter);
Result<TimeEntry> load_time_entry(db::Database& db, std::int64_t id);
Result<TimeEntry> create_time_entry(db::Database& db, const TimeEntry& entry);
// The billed flag of an entry an invoice bills stays as it is.
Result<TimeEntry> update_time_entry(db::Database& db, const TimeEntry& entry);
Status delete_time_entry(db::Database& db, std::int64_t id);

// An entry as an invoice bills it: its minutes at its own rate (0 without
// one), which is what the line made from it is worth.
struct BilledTime {
    std::int32_t minutes = 0;
    double rate = 0;
};

// Inside the invoice's transaction, before the invoice is written: each
// entry exists, is billable and is not another customer's (an entry without
// a customer may go on any invoice). Refusals: "Time entry {} is not
// billable", "Time entry {} belongs to another customer".
Result<std::vector<BilledTime>> billable_time(db::Database& db, std::int64_t customer_id,
                                              std::span<const std::int64_t> entry_ids);
// The entries an invoice bills, by id.
Result<std::vector<BilledTime>> billed_time(db::Database& db, std::int64_t invoice_id);

// Inside the invoice's transaction: marks each entry billed by the
// invoice, provided no invoice bills it yet; otherwise the whole invoice is
// refused ("Time entry {} is already billed").
Status bill_time_entries(db::Database& db, std::int64_t invoice_id, std::span<const std::int64_t> entry_ids);
// Inside the transaction that voids or deletes the invoice: its entries
// are unbilled again.
Status unbill_time_entries(db::Database& db, std::int64_t invoice_id);

}  // namespace corvanta::time_tracking
