#pragma once
// Purchase orders: numbers, storage, status, goods receipts into stock and
// the conversion of what was received into a posted bill.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/purchases.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::purchases {

// Newest order date first, unpaged.
Result<std::vector<PurchaseOrderListItem>> list_purchase_orders(db::Database& db, const PurchaseOrderFilter& filter);
// The sent and partial orders of the whole list.
Result<std::vector<PurchaseOrderListItem>> list_open_purchase_orders(db::Database& db);
// With the vendor's name and the lines' product names; "Purchase order {} not found".
Result<PurchaseOrder> load_purchase_order(db::Database& db, std::int64_t id);
// The header and its lines are written as one unit.
Result<std::int64_t> create_purchase_order(db::Database& db, const PurchaseOrder& order);
Status update_purchase_order(db::Database& db, const PurchaseOrder& order);
// Refused once the order has goods receipts.
Status delete_purchase_order(db::Database& db, std::int64_t id);
// Any text: lower-cased, and draft unless it names another status.
Status update_purchase_order_status(db::Database& db, std::int64_t id, std::string_view status);

// A goods receipt: each entry checked against what its line has left, the
// lines raised, the order moved to partial or received, the products'
// stock raised, all in one transaction; gives the receipt's id. A line of
// another order is refused.
Result<std::int64_t> receive_purchase_order_items(db::Database& db, const ReceiveItemsRequest& request);
// Newest receipt date first, each with its items.
Result<std::vector<PurchaseOrderReceipt>> list_purchase_order_receipts(db::Database& db, std::int64_t order_id);
// Bills what was received and not yet billed and links every receipt the
// bill covers, in one transaction; gives the bill's id. The order's status
// stays as receiving set it. Refused once a receipt is billed and nothing
// came since.
Result<std::int64_t> convert_purchase_order_to_bill(db::Database& db, const ConvertToBillRequest& request);

}  // namespace corvanta::purchases
