#include "services/purchases/purchase_order_service.hpp"

#include "core/money.hpp"
#include "core/text.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/common/numbering.hpp"
#include "services/common/validators.hpp"
#include "services/inventory/stock_service.hpp"
#include "services/ledger/fixed_accounts.hpp"
#include "services/purchases/bill_service.hpp"
#include "services/purchases/vendor_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace corvanta::purchases {

namespace {

const std::string kSelectOrder = "SELECT " + db::column_list<PurchaseOrder>("po") +
                                 ", v.company_name AS vendor_name FROM purchase_orders po "
                                 "JOIN vendors v ON v.id = po.vendor_id WHERE po.id = ?1";
const std::string kSelectOrderLines = "SELECT " + db::column_list<PurchaseOrderLineItem>("poli") +
                                      ", p.name AS product_name FROM purchase_order_line_items poli "
                                      "LEFT JOIN products p ON p.id = poli.product_id "
                                      "WHERE poli.purchase_order_id = ?1 ORDER BY poli.line_order, poli.id";

const db::WrittenColumns<PurchaseOrder> kPurchaseOrderInserted({"id", "created_at", "updated_at"});
const std::string kInsertOrder = kPurchaseOrderInserted.insert_into("purchase_orders");
const db::WrittenColumns<PurchaseOrder> kPurchaseOrderUpdated({"id", "po_number", "created_at", "updated_at"});
const std::string kUpdateOrder = kPurchaseOrderUpdated.update_by_id("purchase_orders", "updated_at = datetime('now')");
const db::WrittenColumns<PurchaseOrderLineItem> kPurchaseOrderLineItemWritten({"id"});
const std::string kInsertPurchaseOrderLineItem = kPurchaseOrderLineItemWritten.insert_into("purchase_order_line_items");

// A quantity in whole millionths, saturating far beyond any real count, so
// 0.1 and 0.2 received fill a line of 0.3.
std::int64_t millionths(double q) {
    constexpr double kLimit = 9.0e18;
    const double m = q * 1e6;
    if (!(m < kLimit)) return m <= -kLimit ? -INT64_MAX : INT64_MAX;
    if (m <= -kLimit) return -INT64_MAX;
    return std::llround(m);
}

// A received quantity as it is stored: to the millionth, so a long run of
// receipts adds up to what was ordered.
double to_millionth(double q) { return std::isfinite(q) ? std::round(q * 1e6) / 1e6 : q; }

// Each line at its position in the list. What a line has received comes
// from goods receipts alone, and a line with receipt items cannot be
// replaced, so a line written here has received nothing, whatever was sent.
Status insert_order_lines(db::Connection& c, std::int64_t order_id, const std::vector<PurchaseOrderLineItem>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        PurchaseOrderLineItem row = lines[i];
        row.purchase_order_id = order_id;
        row.received_quantity = 0.0;
        row.line_total = Money::round(row.quantity * row.unit_price);
        row.line_order = static_cast<decltype(row.line_order)>(i);
        TRY(kPurchaseOrderLineItemWritten.execute(c, kInsertPurchaseOrderLineItem, row));
    }
    return {};
}

// The dates, and each line's quantity and price; a line's total is worked
// out from them when it is stored, whatever the form sent.
Status validate_order(const PurchaseOrder& o) {
    TRY(common::validate_date(o.order_date, "Order date"));
    TRY(common::validate_optional_date(o.expected_date, "Expected date"));
    TRY(common::validate_amount(o.subtotal, "Subtotal"));
    TRY(common::validate_amount(o.tax_amount, "Tax amount"));
    TRY(common::validate_amount(o.total, "Total"));
    for (const auto& l : o.line_items) {
        TRY(common::validate_non_negative(l.quantity, "Quantity"));
        TRY(common::validate_non_negative(l.unit_price, "Unit price"));
        TRY(common::validate_amount(Money::round(l.quantity * l.unit_price), "Line total"));
    }
    return {};
}

// The bill for what an order received and has not been billed for: one line
// per order line with such units (`unbilled`, by line id), the order's tax
// shared out in proportion to the value billed.
// The order's tax in proportion to `value` of its goods, rounded once; none
// on an order of no value.
Money order_tax_share(const PurchaseOrder& po, Money value) {
    if (po.subtotal.is_zero()) return Money{};
    return Money::round_micros(static_cast<__int128>(value.cents()) * po.tax_amount.cents() * 10000 /
                               po.subtotal.cents());
}

Bill bill_for_received(const PurchaseOrder& po, const std::map<std::int64_t, double>& unbilled, std::int64_t account_id,
                       const ConvertToBillRequest& r, std::string bill_number) {
    Bill b;
    for (const auto& l : po.line_items) {
        auto found = l.id ? unbilled.find(*l.id) : unbilled.end();
        if (found == unbilled.end() || !(found->second > 0)) continue;
        const double quantity = found->second;
        BillLineItem item;
        item.account_id = account_id;
        item.description = l.description;
        item.quantity = quantity;
        item.unit_price = l.unit_price;
        item.line_total = Money::round(quantity * l.unit_price);
        item.line_order = l.line_order;
        b.line_items.push_back(std::move(item));
    }
    Money subtotal;
    for (const auto& l : b.line_items) subtotal += l.line_total;
    const Money tax = order_tax_share(po, subtotal);
    b.bill_number = std::move(bill_number);
    b.vendor_id = po.vendor_id;
    b.vendor_name = po.vendor_name;
    b.bill_date = r.bill_date;
    b.due_date = r.due_date;
    b.reference_number = r.reference_number;
    b.status = BillStatus::unpaid;
    b.subtotal = subtotal;
    b.tax_amount = tax;
    b.total = subtotal + tax;
    if (po.notes) b.notes = fmt::format("From PO {}: {}", po.po_number, *po.notes);
    return b;
}

// A quantity in a message: shortest digits, no exponent, whole numbers bare.
std::string quantity_text(double q) { return text::cell_to_string(text::Cell{q}); }

struct OrderLineState {
    std::int64_t purchase_order_id = 0;
    double quantity = 0;
    double received_quantity = 0;
};

// Every entry is checked before anything is written, against what its line
// has left after the entries above it in the same request (entries of 0 or
// take nothing). Quantities are compared in whole millionths.
Result<std::int64_t> order_receipt_count(db::Connection& c, std::int64_t order_id) {
    return c.query_value<std::int64_t>("SELECT COUNT(*) FROM purchase_order_receipts WHERE purchase_order_id = ?1",
                                       order_id);
}

Status check_receive_entries(db::Connection& c, const ReceiveItemsRequest& r) {
    TRY(common::validate_date(r.receipt_date, "Receipt date"));
    if (!TRY(c.query_optional(
            "SELECT 1 FROM purchase_orders WHERE id = ?1", [](const db::Row& row) { return row.get<std::int64_t>(0); },
            r.purchase_order_id)))
        return fail(db::not_found_error("Purchase order", r.purchase_order_id));
    std::map<std::int64_t, std::int64_t> taken;  // line id -> millionths
    for (const auto& e : r.items) {
        TRY(common::validate_non_negative(e.quantity_received, "Quantity received"));
        auto found = TRY(c.query_optional(
            "SELECT purchase_order_id, quantity, received_quantity FROM purchase_order_line_items WHERE id = ?1",
            [](const db::Row& row) -> Result<OrderLineState> {
                return OrderLineState{TRY(row.get<std::int64_t>(0)), TRY(row.get<double>(1)), TRY(row.get<double>(2))};
            },
            e.line_item_id));
        if (!found || found->purchase_order_id != r.purchase_order_id)
            return fail(AppError::validation(
                fmt::format("Line item {} is not on purchase order {}", e.line_item_id, r.purchase_order_id)));
        const OrderLineState& line = *found;
        std::int64_t& before = taken[e.line_item_id];
        std::int64_t remaining = millionths(line.quantity) - millionths(line.received_quantity) - before;
        if (remaining < millionths(e.quantity_received))
            return fail(AppError::validation(fmt::format("Cannot receive {} items. Only {} remaining to receive.",
                                                         quantity_text(e.quantity_received),
                                                         quantity_text(static_cast<double>(remaining) / 1e6))));
        if (e.quantity_received > 0) before += millionths(e.quantity_received);
    }
    return {};
}

}  // namespace

Result<std::vector<PurchaseOrderListItem>> list_purchase_orders(db::Database& db, const PurchaseOrderFilter& f) {
    sql::FilteredQuery q(
        "SELECT po.id, po.po_number, po.vendor_id, v.company_name AS vendor_name, po.order_date, po.expected_date, "
        "po.status, po.total, COALESCE(SUM(poli.received_quantity), 0) AS items_received, "
        "COALESCE(SUM(poli.quantity), 0) AS items_ordered FROM purchase_orders po "
        "JOIN vendors v ON v.id = po.vendor_id "
        "LEFT JOIN purchase_order_line_items poli ON poli.purchase_order_id = po.id WHERE 1=1");
    if (f.vendor_id) q.add(" AND po.vendor_id = ?", *f.vendor_id);
    if (f.status) q.add(" AND po.status = ?", *f.status);
    if (f.date_from) q.add(" AND po.order_date >= ?", *f.date_from);
    if (f.date_to) q.add(" AND po.order_date <= ?", *f.date_to);
    q.append(" GROUP BY po.id ORDER BY po.order_date DESC, po.id DESC");
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<PurchaseOrderListItem>);
}

Result<std::vector<PurchaseOrderListItem>> list_open_purchase_orders(db::Database& db) {
    auto rows = TRY(list_purchase_orders(db, {}));
    std::erase_if(rows, [](const PurchaseOrderListItem& r) {
        return r.status != PurchaseOrderStatus::sent && r.status != PurchaseOrderStatus::partial;
    });
    return rows;
}

Result<PurchaseOrder> load_purchase_order(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    PurchaseOrder order = TRY(db::load_or_not_found<PurchaseOrder>(g.connection(), kSelectOrder, "Purchase order", id));
    order.line_items = TRY(g->query_all(kSelectOrderLines, db::read_record<PurchaseOrderLineItem>, id));
    return order;
}

Result<std::int64_t> create_purchase_order(db::Database& db, const PurchaseOrder& o) {
    TRY(validate_order(o));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        TRY(kPurchaseOrderInserted.execute(g.connection(), kInsertOrder, o));
        std::int64_t id = g->last_insert_rowid();
        TRY(insert_order_lines(g.connection(), id, o.line_items));
        return id;
    });
}

Status update_purchase_order(db::Database& db, const PurchaseOrder& o) {
    TRY(db::require_id(o.id, "Purchase order"));
    TRY(validate_order(o));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        TRY(load_purchase_order(db, *o.id));
        // The received quantities and the receipts stand on the order's lines.
        if (TRY(order_receipt_count(g.connection(), *o.id)) > 0)
            return fail(AppError::business_rule("Cannot edit purchase order with existing receipts."));
        // The number is fixed at creation.
        TRY(kPurchaseOrderUpdated.execute(g.connection(), kUpdateOrder, o, *o.id));
        TRY(g->execute("DELETE FROM purchase_order_line_items WHERE purchase_order_id = ?1", *o.id));
        TRY(insert_order_lines(g.connection(), *o.id, o.line_items));
        return {};
    });
}

Status delete_purchase_order(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        if (TRY(order_receipt_count(g.connection(), id)) > 0)
            return fail(AppError::business_rule(
                "Cannot delete purchase order with existing receipts. Mark as cancelled instead."));
        TRY(g->execute("DELETE FROM purchase_order_line_items WHERE purchase_order_id = ?1", id));
        TRY(g->execute("DELETE FROM purchase_orders WHERE id = ?1", id));
        return {};
    });
}

Status update_purchase_order_status(db::Database& db, std::int64_t id, std::string_view status) {
    auto s = json::EnumTraits<PurchaseOrderStatus>::from_stored(status);
    auto g = db.lock();
    TRY(g->execute("UPDATE purchase_orders SET status = ?1, updated_at = datetime('now') WHERE id = ?2", enum_text(s),
                   id));
    return {};
}

Result<std::vector<PurchaseOrderReceipt>> list_purchase_order_receipts(db::Database& db, std::int64_t order_id) {
    static const std::string receipts_sql = "SELECT " + db::column_list<PurchaseOrderReceipt>() +
                                            " FROM purchase_order_receipts WHERE purchase_order_id = ?1 "
                                            "ORDER BY receipt_date DESC, id DESC";
    static const std::string items_sql = "SELECT " + db::column_list<PurchaseOrderReceiptItem>("pori") +
                                         ", poli.description FROM purchase_order_receipt_items pori "
                                         "JOIN purchase_order_line_items poli ON poli.id = pori.line_item_id "
                                         "WHERE pori.receipt_id = ?1 ORDER BY pori.id";
    auto g = db.lock();
    auto receipts = TRY(g->query_all(receipts_sql, db::read_record<PurchaseOrderReceipt>, order_id));
    for (auto& r : receipts) r.items = TRY(g->query_all(items_sql, db::read_record<PurchaseOrderReceiptItem>, r.id));
    return receipts;
}

Result<std::int64_t> receive_purchase_order_items(db::Database& db, const ReceiveItemsRequest& r) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        TRY(check_receive_entries(g.connection(), r));
        TRY(g->execute("INSERT INTO purchase_order_receipts (purchase_order_id, receipt_date, received_by, notes) "
                       "VALUES (?1, ?2, ?3, ?4)",
                       r.purchase_order_id, r.receipt_date, r.received_by, r.notes));
        std::int64_t receipt_id = g->last_insert_rowid();
        std::vector<std::pair<std::int64_t, double>> stock;  // product, quantity; in entry order
        for (const auto& entry : r.items) {
            ReceiveItemEntry e = entry;
            e.quantity_received = to_millionth(e.quantity_received);
            if (!(e.quantity_received > 0)) continue;
            TRY(g->execute("INSERT INTO purchase_order_receipt_items (receipt_id, line_item_id, quantity_received) "
                           "VALUES (?1, ?2, ?3)",
                           receipt_id, e.line_item_id, e.quantity_received));
            TRY(g->execute("UPDATE purchase_order_line_items SET received_quantity = received_quantity + ?1 "
                           "WHERE id = ?2",
                           e.quantity_received, e.line_item_id));
            auto product = TRY(g->query_value<std::optional<std::int64_t>>(
                "SELECT product_id FROM purchase_order_line_items WHERE id = ?1", e.line_item_id));
            if (product) stock.emplace_back(*product, e.quantity_received);
        }
        auto [ordered, received] = TRY(g->query_row(
            "SELECT COALESCE(SUM(quantity), 0), COALESCE(SUM(received_quantity), 0) "
            "FROM purchase_order_line_items WHERE purchase_order_id = ?1",
            [](const db::Row& row) -> Result<std::pair<double, double>> {
                return std::pair{TRY(row.get<double>(0)), TRY(row.get<double>(1))};
            },
            r.purchase_order_id));
        // Judged in millionths, as the entries were checked.
        const char* status = millionths(received) >= millionths(ordered) ? "received"
                             : millionths(received) > 0                  ? "partial"
                                                                         : nullptr;
        if (status)
            TRY(g->execute("UPDATE purchase_orders SET status = ?1, updated_at = datetime('now') WHERE id = ?2",
                           std::string_view(status), r.purchase_order_id));
        for (const auto& [product, quantity] : stock)
            TRY(inventory::change_product_stock(db, product, quantity, "purchase", "purchase_order",
                                                r.purchase_order_id, std::nullopt));
        return receipt_id;
    });
}

// The receipts a conversion has yet to bill: those after the order's last
// billed receipt. Every conversion links each of them, so none before it is
// unbilled (a file from before that linked only the newest receipt of the
// ones it billed).
#define UNBILLED_RECEIPT                                                                         \
    "r.purchase_order_id = ?1 AND r.bill_id IS NULL AND r.id > COALESCE((SELECT MAX(b.id) FROM " \
    "purchase_order_receipts b WHERE b.purchase_order_id = ?1 AND b.bill_id IS NOT NULL), 0)"

Result<std::int64_t> convert_purchase_order_to_bill(db::Database& db, const ConvertToBillRequest& r) {
    TRY(common::validate_date(r.bill_date, "Bill date"));
    TRY(common::validate_date(r.due_date, "Due date"));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        PurchaseOrder po = TRY(load_purchase_order(db, r.purchase_order_id));
        // Each received unit is billed once: the units of the receipts not
        // yet billed, per order line, read inside the conversion's own
        // transaction.
        std::map<std::int64_t, double> unbilled;
        TRY(g->query_each(
            "SELECT i.line_item_id, SUM(i.quantity_received) FROM purchase_order_receipt_items i "
            "JOIN purchase_order_receipts r ON r.id = i.receipt_id WHERE " UNBILLED_RECEIPT " GROUP BY i.line_item_id",
            [&](const db::Row& row) -> Status {
                unbilled[TRY(row.get<std::int64_t>(0))] = to_millionth(TRY(row.get<double>(1)));
                return {};
            },
            po.id.value()));
        std::erase_if(unbilled, [](const auto& line) { return !(line.second > 0); });
        // Once a receipt is billed, a conversion needs goods received since;
        // before any, goods received at all: a bill of nothing bills nothing.
        if (unbilled.empty()) {
            if (TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM purchase_order_receipts "
                                                 "WHERE purchase_order_id = ?1 AND bill_id IS NOT NULL",
                                                 po.id.value())) > 0)
                return fail(AppError::business_rule("This purchase order has already been converted to a bill."));
            return fail(AppError::business_rule("Nothing on this purchase order has been received yet."));
        }
        Vendor vendor = TRY(load_vendor(db, po.vendor_id));
        // Cost of Goods Sold is taken by its number, active or not.
        std::int64_t account =
            vendor.default_expense_account_id
                ? *vendor.default_expense_account_id
                : TRY(g->query_value<std::int64_t>("SELECT id FROM accounts WHERE account_number = ?1",
                                                   fixed_accounts::kCostOfGoodsSold));
        Bill bill = bill_for_received(po, unbilled, account, r, TRY(numbering::next_bill_number(db)));
        // Each bill takes the order's tax on all that is billed with it, less
        // what the bills before took on theirs: the shares, each rounded once,
        // add up to the order's tax, the last taking what is left.
        Money before, through;
        for (const auto& l : po.line_items) {
            const auto pending = l.id ? unbilled.find(*l.id) : unbilled.end();
            const double now = pending == unbilled.end() ? 0 : pending->second;
            before += Money::round((l.received_quantity - now) * l.unit_price);
            through += Money::round(l.received_quantity * l.unit_price);
        }
        bill.tax_amount = order_tax_share(po, through) - order_tax_share(po, before);
        bill.total = bill.subtotal + bill.tax_amount;
        std::int64_t bill_id = TRY(create_bill_transaction(db, std::move(bill)));
        // The status stays as receiving left it: an order partly received
        // and billed still awaits the rest, which a later conversion bills.
        // Every receipt the bill covers carries it.
        TRY(g->execute("UPDATE purchase_order_receipts SET bill_id = ?2 WHERE id IN (SELECT r.id FROM "
                       "purchase_order_receipts r WHERE " UNBILLED_RECEIPT ")",
                       *po.id, bill_id));
        return bill_id;
    });
}

#undef UNBILLED_RECEIPT

}  // namespace corvanta::purchases
