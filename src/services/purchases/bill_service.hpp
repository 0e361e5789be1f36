#pragma once
// Bills: their checks, numbers, storage and the commands' work, and bill
// payments. Their postings book them (bill_posting.hpp: post_bill,
// sync_bill_entry, post_bill_payment, post_bill_void); this decides when.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/purchases.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::purchases {

// The first failed check; "Bill must have at least one line item" is bare
// text.
Status validate_bill(const Bill& bill);
// Stores the bill and its lines (line_order = position) without posting.
Result<std::int64_t> insert_bill(db::Database& db, const Bill& bill);
// How a new bill's line totals are found: quantity times price, or as the
// caller gives them (an imported line states its amount, whatever its
// quantity).
enum class LineTotals { priced, as_given };

// Stores and posts in one transaction (joining the caller's): unless it is
// void or its total is within half a cent of zero.
Result<std::int64_t> create_bill_transaction(db::Database& db, Bill bill, LineTotals totals = LineTotals::priced);
// With the vendor's name and the lines' account names; "Bill {} not found".
Result<Bill> load_bill(db::Database& db, std::int64_t id);

// One page (50 bills unless the filter says), newest bill date first, the
// id breaking ties.
Result<std::vector<BillListItem>> list_bills(db::Database& db, const BillFilter& filter);
// The figures of every bill the filter matches, its page aside, on the day
// `today` ("YYYY-MM-DD").
Result<BillListTotals> bill_list_totals(db::Database& db, const BillFilter& filter, std::string_view today);
// The open bills due before `today`: their count and the first `limit` in
// the list's order.
Result<OverdueBills> overdue_bills(db::Database& db, std::string_view today, std::int64_t limit);
Result<std::int64_t> create_bill(db::Database& db, const Bill& bill);
// Stores the edit as sent and brings its posting in line.
Status update_bill(db::Database& db, const Bill& bill);
Status delete_bill(db::Database& db, std::int64_t id);
// A paid bill's refund is dated `refund_date`, the local today when none
// is given.
Status void_bill(db::Database& db, std::int64_t id, const std::optional<std::string>& refund_date = std::nullopt);

Result<std::int64_t> record_bill_payment(db::Database& db, const BillPayment& payment);
// Latest payment first.
Result<std::vector<BillPayment>> list_bill_payments(db::Database& db, std::int64_t bill_id);

}  // namespace corvanta::purchases
