// Purchase orders, goods receipts and their conversion into bills.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/common/numbering.hpp"
#include "services/purchases/purchase_order_service.hpp"

namespace corvanta::commands {

// Adds the purchase order commands to the caller's table. Each one is Sync, so they take their
// turn in arrival order instead of overlapping; switching one to Async would let it run beside the
// others.
void register_purchase_order_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");
    // Shared by the three commands that name their order "id"; get_purchase_order_receipts expects
    // "poId" instead.
    const auto id = arg<std::int64_t>("id");

    t.add(command(
        "get_purchase_orders", Mode::Sync,
        [](Database& d, PurchaseOrderFilter f) { return purchases::list_purchase_orders(d, f); }, db,
        arg<PurchaseOrderFilter>("filter")));
    t.add(command(
        "get_purchase_order", Mode::Sync,
        [](Database& d, std::int64_t i) { return purchases::load_purchase_order(d, i); }, db, id));
    t.add(command(
        "create_purchase_order", Mode::Sync,
        [](Database& d, PurchaseOrder o) { return purchases::create_purchase_order(d, o); }, db,
        arg<PurchaseOrder>("order")));
    t.add(command(
        "update_purchase_order", Mode::Sync,
        [](Database& d, PurchaseOrder o) { return purchases::update_purchase_order(d, o); }, db,
        arg<PurchaseOrder>("order")));
    t.add(command(
        "delete_purchase_order", Mode::Sync,
        [](Database& d, std::int64_t i) { return purchases::delete_purchase_order(d, i); }, db, id));
    // The database is the only input, and the number comes from numbering and not from purchases.
    t.add(command("get_next_po_number", Mode::Sync, [](Database& d) { return numbering::next_po_number(d); }, db));
    t.add(command(
        "get_open_purchase_orders", Mode::Sync, [](Database& d) { return purchases::list_open_purchase_orders(d); },
        db));
    // The id comes before the status in both the lambda and the descriptors. The status is
    // forwarded as plain text, with no check of its value here.
    t.add(command(
        "update_purchase_order_status", Mode::Sync,
        [](Database& d, std::int64_t i, std::string s) { return purchases::update_purchase_order_status(d, i, s); }, db,
        id, arg<std::string>("status")));
    // The whole receipt travels in one request record, so a new field in it needs no further
    // descriptor here.
    t.add(command(
        "receive_purchase_order_items", Mode::Sync,
        [](Database& d, ReceiveItemsRequest r) { return purchases::receive_purchase_order_items(d, r); }, db,
        arg<ReceiveItemsRequest>("request")));
    t.add(command(
        "get_purchase_order_receipts", Mode::Sync,
        [](Database& d, std::int64_t order) { return purchases::list_purchase_order_receipts(d, order); }, db,
        arg<std::int64_t>("poId")));
    // Like the receiving of goods, this takes a single record under "request", but of another
    // type: a payload made for one command does not fit the other.
    t.add(command(
        "convert_purchase_order_to_bill", Mode::Sync,
        [](Database& d, ConvertToBillRequest r) { return purchases::convert_purchase_order_to_bill(d, r); }, db,
        arg<ConvertToBillRequest>("request")));
}

}  // namespace corvanta::commands
