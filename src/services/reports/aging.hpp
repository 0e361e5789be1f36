#pragma once
// Receivable and payable aging: open invoices and bills in their age
// buckets, by customer or vendor.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/dashboard.hpp"
#include "models/reports.hpp"
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvanta::reports {

// Open balances per customer or vendor by days past due on the date,
// largest total first. A date before `today` ("YYYY-MM-DD") gives the
// books of that date, so the totals are the receivables' (1100) or the
// payables' (2000) balance then; today and later, today's open documents.
Result<AgingReport> receivable_aging(db::Database& db, std::string_view as_of_date, std::string_view today);

Result<AgingReport> payable_aging(db::Database& db, std::string_view as_of_date, std::string_view today);

// The same buckets over all open invoices or bills (the caller holds the lock).
Result<AgingBuckets> open_invoice_buckets(db::Connection& c, std::string_view as_of_date);

Result<AgingBuckets> open_bill_buckets(db::Connection& c, std::string_view as_of_date);

}  // namespace corvanta::reports
