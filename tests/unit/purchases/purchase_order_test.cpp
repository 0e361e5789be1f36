// Purchase orders through their commands: numbering, storing and editing
// as one unit, the list, deletes, status changes, and the conversion of
// what was received into a posted bill.
#include "unit/purchases/purchases_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

// Sends purchase order commands as JSON text and checks both the replies and the rows they leave
// behind. A typical test builds a record with order_record, stores it with new_order, books goods
// with receive or received, and bills them with convert. Receipts name lines by the ids the
// service gave them, so received first reads the order back through line_ids; an edit replaces
// those ids, so they have to be read again after one. Helpers returning a Reply let a test inspect
// a refusal, while those built on call_ok expect success. SetUp provides the vendor that
// order_record puts on its orders.
class PurchaseOrderTest : public test::PurchasesTest {
protected:
    // The base fixture is set up first because new_vendor already works on what it prepares.
    void SetUp() override {
        PurchasesTest::SetUp();
        acme = new_vendor("Acme");
    }
    // Cases fill this by position, so {10, 3, 5, "Bolts"} is 10 pieces at 3 with 5 received, and
    // reordering the members would silently change them. The received value is merely sent with
    // the order, and creation stores 0 in its place. A test that wants goods received passes the
    // quantity to received, or writes it to the table itself.
    struct PoLine {
        double quantity;
        double unit_price;
        double received = 0;
        std::string description = "Part";
        std::optional<std::int64_t> product;
    };
    // Subtotal and total are added up from the lines in plain doubles: {10, 3} and {5, 2} with tax
    // 4 give 40 and 44. Nothing is rounded here, so a test with fractional prices has to overwrite
    // the sums with whole cents. Tests also overwrite single fields afterwards to send a header
    // that disagrees with its lines.
    json::Value order_record(const std::string& number, const std::string& date, const std::vector<PoLine>& lines,
                             double tax = 0, const std::string& status = "draft") {
        json::Value items = json::Value::array();
        double sum = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& l = lines[i];
            sum += l.quantity * l.unit_price;
            // A line without a product still carries the field, as an explicit null.
            items.push_back({{"product_id", l.product ? json::Value(*l.product) : json::Value(nullptr)},
                             {"description", l.description},
                             {"quantity", l.quantity},
                             {"unit_price", l.unit_price},
                             {"received_quantity", l.received},
                             {"line_total", l.quantity * l.unit_price},
                             {"line_order", static_cast<int>(i)}});
        }
        return {{"po_number", number}, {"vendor_id", acme}, {"order_date", date}, {"status", status},
                {"subtotal", sum},     {"tax_amount", tax}, {"total", sum + tax}, {"line_items", items}};
    }
    std::int64_t new_order(const json::Value& order) {
        return call_ok("create_purchase_order", json::to_text({{"order", order}})).get<std::int64_t>();
    }
    json::Value get_order(std::int64_t id) { return call_ok("get_purchase_order", fmt::format(R"({{"id": {}}})", id)); }
    // The text in extra is pasted directly behind the due date, inside the request object, so it
    // has to begin with a comma. Both dates are fixed; a test of the date checks builds its own
    // request.
    Reply convert(std::int64_t order, const std::string& extra = "") {
        return call("convert_purchase_order_to_bill",
                    fmt::format(R"({{"request": {{"purchase_order_id": {}, "bill_date": "2025-06-01", )"
                                R"("due_date": "2025-07-01"{}}}}})",
                                order, extra));
    }
    // receive_purchase_order_items with one entry per (line index, quantity).
    Reply receive(std::int64_t order, const std::vector<std::pair<std::int64_t, double>>& entries,
                  const std::string& date = "2025-03-02") {
        json::Value items = json::Value::array();
        for (auto [line, q] : entries) items.push_back({{"line_item_id", line}, {"quantity_received", q}});
        json::Value r = {{"purchase_order_id", order}, {"receipt_date", date}, {"items", items}};
        return call("receive_purchase_order_items", json::to_text({{"request", r}}));
    }
    // Ids come back in the order of the lines, so position i here is the line at position i of the
    // record that was sent.
    std::vector<std::int64_t> line_ids(std::int64_t order) {
        std::vector<std::int64_t> ids;
        json::Value o = get_order(order);
        for (const auto& l : o["line_items"]) ids.push_back(l["id"].get<std::int64_t>());
        return ids;
    }
    // A goods receipt dated `date`, one quantity per line of the order.
    std::int64_t received(std::int64_t order, const std::string& date, const std::vector<double>& per_line) {
        // Quantities are matched to lines by position, so per_line may be shorter than the order
        // but not longer. A 0 is sent as an entry of its own: {4, 0} makes a receipt with two
        // items.
        auto ids = line_ids(order);
        std::vector<std::pair<std::int64_t, double>> entries;
        entries.reserve(per_line.size());
        for (std::size_t i = 0; i < per_line.size(); ++i) entries.emplace_back(ids[i], per_line[i]);
        Reply r = receive(order, entries, date);
        // An ASSERT cannot be used in a function that returns a value, so a failed receipt is
        // recorded here and the caller goes on with the id 0. On success the reply text is the new
        // receipt's id.
        EXPECT_TRUE(r.ok) << r.text;
        return r.ok ? std::stoll(r.text) : 0;
    }
    // Filled anew for each test by SetUp, and the vendor of every record order_record builds
    // unless the test replaces it.
    std::int64_t acme = 0;
};

TEST_F(PurchaseOrderTest, NumberSeries) {
    struct Case {
        std::vector<std::string> numbers;
        const char* next;
    };
    // The next number is one above the highest after the prefix, padded to at least four digits.
    // PO-12345 beats PO-0009 by value, PO-7A counts as 7, a lower-case prefix counts too, and
    // ORD-50 is no part of the series.
    const Case cases[] = {
        {{}, "PO-0001"},        {{"PO-0009"}, "PO-0010"}, {{"PO-0009", "PO-12345"}, "PO-12346"},
        {{"PO-7A"}, "PO-0008"}, {{"ORD-50"}, "PO-0001"},  {{"po-0003"}, "PO-0004"},
    };
    for (const auto& c : cases) {
        // Each case needs an empty table, since a high number left by an earlier one would decide
        // the result.
        exec("DELETE FROM purchase_orders");
        for (const auto& n : c.numbers) new_order(order_record(n, "2025-01-01", {}));
        EXPECT_EQ(call_ok("get_next_po_number"), c.next);
    }
    // The highest deleted gives its number back.
    exec("DELETE FROM purchase_orders");
    // With PO-0010 gone the highest left is PO-0009, so 10 is handed out a second time. The number
    // is worked out from the orders that exist, not from a counter that moves on.
    new_order(order_record("PO-0009", "2025-01-01", {}));
    std::int64_t ten = new_order(order_record("PO-0010", "2025-01-01", {}));
    call_ok("delete_purchase_order", fmt::format(R"({{"id": {}}})", ten));
    EXPECT_EQ(call_ok("get_next_po_number"), "PO-0010");
}

TEST_F(PurchaseOrderTest, StoredAsOneUnitAndEditedWhole) {
    json::Value rec = order_record("PO-0001", "2025-02-01", {{10, 3, 5, "Bolts"}, {2, 4}, {1, 1}}, 1.5);
    // The positions sent are 7, 3 and 9. Sorting by them would put the second line first, but
    // Bolts stays in front and the stored positions become 0, 1, 2: the place in the array
    // decides.
    rec["line_items"][0]["line_order"] = 7;
    rec["line_items"][1]["line_order"] = 3;
    rec["line_items"][2]["line_order"] = 9;
    std::int64_t id = new_order(rec);
    json::Value o = get_order(id);
    // The field counts here and for a line below pin the shape of the reply, so adding or dropping
    // a field fails this test until the number is changed with it.
    EXPECT_EQ(o.size(), 19u);
    EXPECT_EQ(o["vendor_name"], "Acme");
    ASSERT_EQ(o["line_items"].size(), 3u);
    EXPECT_EQ(o["line_items"][0]["description"], "Bolts");
    EXPECT_EQ(o["line_items"][0]["received_quantity"], 0.0);  // a new order has received nothing
    for (int i = 0; i < 3; ++i) EXPECT_EQ(o["line_items"][i]["line_order"], i);
    EXPECT_EQ(o["line_items"][0].size(), 10u);
    EXPECT_EQ(count("audit_log"), 1);  // the vendor's only: orders write none

    // Three fields of one edit meet different rules: the number sent is ignored and PO-0001 stays,
    // the received quantity is ignored as well, and the status is taken over.
    o["po_number"] = "PO-9999";
    o["line_items"][0]["received_quantity"] = 5;
    o["status"] = "partial";
    ASSERT_TRUE(call("update_purchase_order", json::to_text({{"order", o}})).ok);
    json::Value after = get_order(id);
    EXPECT_EQ(after["po_number"], "PO-0001");
    EXPECT_EQ(after["status"], "partial");
    // What a line received comes from goods receipts only, never the form.
    EXPECT_EQ(after["line_items"][0]["received_quantity"], 0.0);
    EXPECT_NE(after["line_items"][0]["id"], o["line_items"][0]["id"]);  // lines are replaced

    // A line naming no product fails the edit, and the header stays as it was.
    after["notes"] = "changed";
    // The faulty line is the second of three, and the notes changed with it. Reading the order
    // again has to show null notes and all three lines, which proves that header and lines are
    // written together or not at all.
    after["line_items"][1]["product_id"] = 999;
    EXPECT_EQ(call("update_purchase_order", json::to_text({{"order", after}})).text,
              "Not found: Product 999 not found");
    EXPECT_TRUE(get_order(id)["notes"].is_null());
    EXPECT_EQ(get_order(id)["line_items"].size(), 3u);
    json::Value bad = order_record("PO-0002", "2025-02-01", {{1, 1}});
    bad["line_items"][0]["product_id"] = 999;
    EXPECT_EQ(call("create_purchase_order", json::to_text({{"order", bad}})).text, "Not found: Product 999 not found");
    // The refused order must not leave a header without lines, so the count still shows the first
    // order alone.
    EXPECT_EQ(count("purchase_orders"), 1);

    // Without an id the edit cannot tell which order is meant, and it is refused rather than
    // treated as a new order.
    after.erase("id");
    EXPECT_EQ(call("update_purchase_order", json::to_text({{"order", after}})).text,
              "Validation error: Purchase order ID required");
    EXPECT_EQ(call("get_purchase_order", R"({"id": 77})").text, "Not found: Purchase order 77 not found");
    EXPECT_EQ(call("create_purchase_order", json::to_text({{"order", order_record("PO-0001", "2025-02-01", {})}})).text,
              "Database error: UNIQUE constraint failed: purchase_orders.po_number");
}

TEST_F(PurchaseOrderTest, ListStatusAndOpenOrders) {
    std::int64_t a = new_order(order_record("PO-1", "2025-03-01", {{3, 1}, {2, 1}}, 0, "sent"));
    std::int64_t b = new_order(order_record("PO-2", "2025-03-05", {}, 0, "draft"));
    std::int64_t c = new_order(order_record("PO-3", "2025-03-05", {{1, 1}}, 0, "partial"));
    std::int64_t d = new_order(order_record("PO-4", "2025-01-01", {{1, 1}}, 0, "cancelled"));
    // Written straight to the table because a real receipt would also move the order from sent to
    // partial, and the filter on sent below relies on its status.
    exec(fmt::format("UPDATE purchase_order_line_items SET received_quantity = 1 WHERE id = {}", line_ids(a)[0]));
    // The filter is pasted in as JSON text. The ids are kept in reply order, so the checks below
    // cover the sorting as well as the selection.
    auto ids = [&](const std::string& filter) {
        std::vector<std::int64_t> out;
        for (const auto& r : call_ok("get_purchase_orders", R"({"filter": )" + filter + "}"))
            out.push_back(r["id"].get<std::int64_t>());
        return out;
    };
    // Newest order date first, and of two orders on the same day the one created later comes
    // first. That puts c before b, then a, and d from January at the end.
    EXPECT_THAT(ids("{}"), ElementsAre(c, b, a, d));
    EXPECT_THAT(ids(R"({"status": "sent"})"), ElementsAre(a));
    EXPECT_THAT(ids(R"({"date_from": "2025-03-05", "date_to": "2025-03-05"})"), ElementsAre(c, b));
    EXPECT_THAT(ids(R"({"date_to": ""})"), ElementsAre());
    EXPECT_THAT(ids(fmt::format(R"({{"vendor_id": {}}})", acme)), ElementsAre(c, b, a, d));

    // With the order c, b, a, d from above, row 1 is the order without lines and row 2 is a. Its
    // lines of 3 and 2 make 5 ordered, of which 1 was set as received. An order without lines
    // reports 0, not null.
    auto rows = call_ok("get_purchase_orders", R"({"filter": {}})");
    EXPECT_EQ(rows[1]["items_ordered"], 0.0);  // no lines
    EXPECT_EQ(rows[1]["items_received"], 0.0);
    EXPECT_TRUE(rows[1]["expected_date"].is_null());
    EXPECT_EQ(rows[2]["items_ordered"], 5.0);
    EXPECT_EQ(rows[2]["items_received"], 1.0);

    // Sent and partial orders count as open; the draft and the cancelled one are left out. The
    // sorting is that of the full list.
    std::vector<std::int64_t> open;
    for (const auto& r : call_ok("get_open_purchase_orders")) open.push_back(r["id"].get<std::int64_t>());
    EXPECT_THAT(open, ElementsAre(c, a));

    struct Case {
        const char* sent;
        const char* stored;
    };
    // Case is folded before storing, and a word that is no known status is stored as draft instead
    // of being refused.
    for (const Case& s :
         {Case{"SENT", "sent"}, Case{"void", "draft"}, Case{"Cancelled", "cancelled"}, Case{"", "draft"}}) {
        ASSERT_TRUE(call("update_purchase_order_status", fmt::format(R"({{"id": {}, "status": "{}"}})", b, s.sent)).ok);
        EXPECT_EQ(value<std::string>("SELECT status FROM purchase_orders WHERE id = ?1", b), s.stored) << s.sent;
    }
    // An id that matches no order is no error here: the command succeeds and changes nothing.
    EXPECT_TRUE(call("update_purchase_order_status", R"({"id": 999, "status": "sent"})").ok);
    // The same reading of the status applies to what is already in the table. Received comes back
    // in lower case and closed, which is no known status, as draft.
    exec(fmt::format("UPDATE purchase_orders SET status = 'Received' WHERE id = {}", d));
    EXPECT_EQ(get_order(d)["status"], "received");
    exec(fmt::format("UPDATE purchase_orders SET status = 'closed' WHERE id = {}", d));
    EXPECT_EQ(get_order(d)["status"], "draft");
}

TEST_F(PurchaseOrderTest, DeletesOnlyWithoutReceipts) {
    std::int64_t kept = new_order(order_record("PO-1", "2025-03-01", {{3, 1}}));
    std::int64_t gone = new_order(order_record("PO-2", "2025-03-01", {{3, 1}, {1, 2}}));
    // One of three pieces is enough to block the delete; the order need not be complete.
    received(kept, "2025-03-02", {1});
    EXPECT_EQ(
        call("delete_purchase_order", fmt::format(R"({{"id": {}}})", kept)).text,
        "Business rule violation: Cannot delete purchase order with existing receipts. Mark as cancelled instead.");
    EXPECT_EQ(call("delete_purchase_order", fmt::format(R"({{"id": {}}})", gone)).text, "null");
    // Deleting an order that does not exist gives the same reply as a real delete, so the command
    // can be repeated without an error.
    EXPECT_EQ(call("delete_purchase_order", R"({"id": 999})").text, "null");
    EXPECT_EQ(count("purchase_orders"), 1);
    // The deleted order had two lines and the kept one has one. A count of 1 shows that the lines
    // went with their order.
    EXPECT_EQ(count("purchase_order_line_items"), 1);
    // A received line cannot be replaced by an edit.
    json::Value o = get_order(kept);
    // The order is sent back exactly as it was read. It is the receipt that blocks the edit, not a
    // particular change; replacing the lines would give them new ids while receipt items refer to
    // the old ones.
    EXPECT_EQ(call("update_purchase_order", json::to_text({{"order", o}})).text,
              "Business rule violation: Cannot edit purchase order with existing receipts.");
}

TEST_F(PurchaseOrderTest, ReceiptsNewestFirstWithTheirLines) {
    std::int64_t po = new_order(order_record("PO-1", "2025-03-01", {{10, 1, 0, "Bolts"}, {5, 1, 0, "Nuts"}}));
    // The second line is received with 0 in the early receipt and 2 in the late one, so a mix-up
    // of the two receipts would show in the quantities.
    std::int64_t early = received(po, "2025-03-02", {4, 0});
    std::int64_t late = received(po, "2025-03-09", {1, 2});
    auto receipts = call_ok("get_purchase_order_receipts", fmt::format(R"({{"poId": {}}})", po));
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(receipts[0]["id"], late);
    EXPECT_EQ(receipts[1]["id"], early);
    EXPECT_EQ(receipts[0].size(), 8u);
    // The items follow the order's lines here, so position 1 is Nuts, with the 2 pieces of the
    // late receipt and no total over both.
    ASSERT_EQ(receipts[0]["items"].size(), 2u);
    EXPECT_EQ(receipts[0]["items"][1]["description"], "Nuts");
    EXPECT_EQ(receipts[0]["items"][1]["quantity_received"], 2.0);
    // Null until a conversion has billed the receipt.
    EXPECT_TRUE(receipts[0]["bill_id"].is_null());
    // An unknown order gives an empty list, where get_purchase_order would answer with an error.
    EXPECT_EQ(call_ok("get_purchase_order_receipts", R"({"poId": 999})"), json::Value::array());
}

TEST_F(PurchaseOrderTest, ReceivingChecksEachEntryAgainstWhatItsLineHasLeft) {
    // Entries name line 0 or 1 of a fresh order (10 with `already` received,
    // and 6), 2 for a line of another order, 3 for no line at all.
    struct Case {
        double already;
        std::vector<std::pair<int, double>> entries;
        const char* refusal;  // nullptr: received
        // Read for accepted entries alone, so a case with a refusal leaves it out. It holds the
        // totals of both lines afterwards, including what had already been received.
        std::vector<double> received_after = {};
    };
    const Case cases[] = {
        {4, {{0, 6}}, nullptr, {10, 0}},
        {4, {{0, 7}}, "Validation error: Cannot receive 7 items. Only 6 remaining to receive."},
        {2.5, {{0, 8}}, "Validation error: Cannot receive 8 items. Only 7.5 remaining to receive."},
        // Two entries of one line share what it has left.
        {0, {{1, 6}, {1, 6}}, "Validation error: Cannot receive 6 items. Only 0 remaining to receive."},
        {0, {{1, 2}, {1, 4}}, nullptr, {0, 6}},
        // A negative entry is refused; entries of 0 take nothing.
        {0, {{1, 1}, {1, -5}}, "Validation error: Quantity received cannot be negative"},
        {0, {{0, 0}, {1, 0}}, nullptr, {0, 0}},
        // Stored to the millionth: 1.0000004 is received as 1.
        {0, {{1, 1.0000004}}, nullptr, {0, 1}},
        // A refusal of a later entry writes nothing of the earlier ones.
        {0, {{0, 1}, {1, 7}}, "Validation error: Cannot receive 7 items. Only 6 remaining to receive."},
        // Whole millionths: 0.1 and 0.2 fill what 9.7 left.
        {9.7, {{0, 0.1}, {0, 0.2}}, nullptr, {10, 0}},
        // Another order's line is refused before its quantity is looked at.
        {0, {{2, 1000}}, "Validation error: Line item {other} is not on purchase order {order}"},
        {0, {{0, 1}, {3, 1}}, "Validation error: Line item 999999 is not on purchase order {order}"},
    };
    // This line exists, but on another order. It shows that a valid line id is not enough: the
    // line has to belong to the order named in the request.
    std::int64_t other = new_order(order_record("PO-X", "2025-03-01", {{5, 1}}));
    std::int64_t other_line = line_ids(other)[0];
    int n = 0;
    for (const auto& c : cases) {
        std::int64_t po = new_order(order_record(fmt::format("PO-{}", ++n), "2025-03-01", {{10, 1}, {6, 1}}));
        auto ids = line_ids(po);
        // Set in the table because creating an order stores 0, and a real receipt would move the
        // status away from the draft that the refused cases expect.
        exec(fmt::format("UPDATE purchase_order_line_items SET received_quantity = {} WHERE id = {}", c.already,
                         ids[0]));
        std::vector<std::pair<std::int64_t, double>> entries;
        entries.reserve(c.entries.size());
        for (auto [which, q] : c.entries)
            entries.emplace_back(which < 2 ? ids[which] : which == 2 ? other_line : 999999, q);
        // Accepted cases leave their receipts behind, so each case compares with the counts taken
        // just before it and not with 0.
        std::int64_t receipts = count("purchase_order_receipts"), items = count("purchase_order_receipt_items");
        Reply r = receive(po, entries);
        auto got = get_order(po);
        if (c.refusal) {
            std::string text = c.refusal;
            // The text with {other} also contains {order}, so it has to be tested first; the other
            // way round it would be filled with the wrong line id.
            if (text.find("{other}") != std::string::npos)
                text = fmt::format("Validation error: Line item {} is not on purchase order {}", other_line, po);
            else if (text.find("{order}") != std::string::npos)
                text = fmt::format("Validation error: Line item 999999 is not on purchase order {}", po);
            EXPECT_EQ(r.text, text) << n;
            EXPECT_EQ(count("purchase_order_receipts"), receipts) << n;
            EXPECT_EQ(count("purchase_order_receipt_items"), items) << n;
            EXPECT_EQ(got["line_items"][0]["received_quantity"], c.already) << n;
            EXPECT_EQ(got["line_items"][1]["received_quantity"], 0.0) << n;
            EXPECT_EQ(got["status"], "draft") << n;
        } else {
            ASSERT_TRUE(r.ok) << n << ": " << r.text;
            EXPECT_EQ(count("purchase_order_receipts"), receipts + 1) << n;
            // Compared with a tolerance because fractions such as 0.1 and 0.2 have no exact
            // double.
            for (std::size_t i = 0; i < 2; ++i)
                EXPECT_NEAR(got["line_items"][i]["received_quantity"].get<double>(), c.received_after[i], 1e-9) << n;
        }
    }
    EXPECT_EQ(count("stock_adjustments"), 0);  // no line names a product
    // A request naming no order fails on the receipt's reference.
    EXPECT_EQ(receive(999999, {}).text, "Not found: Purchase order 999999 not found");
}

TEST_F(PurchaseOrderTest, ReceivingMovesTheStatusAndTheStock) {
    std::int64_t widget =
        call_ok("create_product", R"({"product": {"name": "Widget", "quantity_on_hand": 3}})")["id"].get<std::int64_t>();
    // The order starts as cancelled to show that a receipt moves the status even from there. It
    // mixes a line that names the product with one that names none, 15 pieces in all.
    std::int64_t po =
        new_order(order_record("PO-1", "2025-03-01", {{10, 2, 0, "Widgets", widget}, {5, 1}}, 0, "cancelled"));
    auto stock = [&] { return value<double>("SELECT quantity_on_hand FROM products WHERE id = ?1", widget); };
    // 10 of 15 pieces make the order partial, and the stock goes from 3 to 13.
    received(po, "2025-03-02", {10, 0});
    EXPECT_EQ(get_order(po)["status"], "partial");  // from any status
    EXPECT_EQ(stock(), 13);
    // Joins the columns of the single stock movement into one text to compare them at once. The
    // dash stands for null notes, since joining a null in SQL would turn the whole text into null.
    EXPECT_EQ(value<std::string>("SELECT adjustment_type || ' ' || quantity_change || ' ' || reference_type || ' ' || "
                                 "reference_id || ' ' || COALESCE(notes, '-') FROM stock_adjustments"),
              fmt::format("purchase 10.0 purchase_order {} -", po));
    received(po, "2025-03-03", {0, 5});  // a line without a product moves no stock
    EXPECT_EQ(get_order(po)["status"], "received");
    // Still the one movement: the Widget entry of 0 in the second receipt has not written another.
    EXPECT_EQ(count("stock_adjustments"), 1);

    // An order whose lines add up to nothing ordered is received by any receipt.
    std::int64_t empty = new_order(order_record("PO-2", "2025-03-01", {}, 0, "sent"));
    // Nothing ordered and nothing received counts as complete, so a receipt without any entries is
    // enough.
    received(empty, "2025-03-02", {});
    EXPECT_EQ(get_order(empty)["status"], "received");
    // Receiving nothing leaves a sent order's status alone.
    std::int64_t sent = new_order(order_record("PO-3", "2025-03-01", {{1, 1}}, 0, "sent"));
    received(sent, "2025-03-02", {0});
    EXPECT_EQ(get_order(sent)["status"], "sent");

    // An unknown product fails the stock movement, and the whole receipt with it.
    std::int64_t ghost = new_order(order_record("PO-4", "2025-03-01", {{1, 1, 0, "Ghost", widget}}));
    exec(fmt::format("PRAGMA foreign_keys = OFF; UPDATE purchase_order_line_items SET product_id = 424242 "
                     "WHERE purchase_order_id = {}; PRAGMA foreign_keys = ON",
                     ghost));
    std::int64_t receipts = count("purchase_order_receipts");
    EXPECT_EQ(receive(ghost, {{line_ids(ghost)[0], 1}}).text, "Not found: Product 424242 not found");
    // Receipt, line quantity and status all have to be as before, although the failure comes from
    // the stock movement.
    EXPECT_EQ(count("purchase_order_receipts"), receipts);
    EXPECT_EQ(get_order(ghost)["line_items"][0]["received_quantity"], 0.0);
    EXPECT_EQ(get_order(ghost)["status"], "draft");
}

TEST_F(PurchaseOrderTest, ConversionBillsWhatWasReceived) {
    json::Value rec = order_record("PO-0003", "2025-03-01", {{10, 3, 0, "Bolts"}, {5, 2}}, 4);
    rec["notes"] = "Rush";
    std::int64_t po = new_order(rec);
    // Bolts arrive as 3 and then 1. Two receipts share a date and the last one books zeros, so the
    // links checked below cannot depend on the date alone or on a receipt having brought goods.
    std::int64_t older = received(po, "2025-03-02", {3, 0});
    std::int64_t tie_low = received(po, "2025-03-04", {1, 0});
    std::int64_t tie_high = received(po, "2025-03-04", {0, 0});
    Reply r = convert(po, R"(, "reference_number": "PO PO-0003")");
    ASSERT_TRUE(r.ok) << r.text;
    std::int64_t bill = std::stoll(r.text);
    json::Value b = get_bill(bill);
    EXPECT_EQ(b["bill_number"], "BILL-0001");
    EXPECT_EQ(b["status"], "unpaid");
    // 4 bolts at 3.00 make 12.00. The order's tax of 4.00 is shared out by value: 12 / 40 x 4.00 =
    // 1.20, so the total is 13.20.
    EXPECT_EQ(b["subtotal"], 12.0);
    EXPECT_EQ(b["tax_amount"], 1.2);
    EXPECT_EQ(b["total"], 13.2);
    EXPECT_EQ(b["balance_due"], 13.2);
    EXPECT_EQ(b["notes"], "From PO PO-0003: Rush");
    EXPECT_EQ(b["reference_number"], "PO PO-0003");
    EXPECT_EQ(b["due_date"], "2025-07-01");
    // The second line has received nothing and gets no line on the bill, not even one with
    // quantity 0.
    ASSERT_EQ(b["line_items"].size(), 1u);
    EXPECT_EQ(b["line_items"][0]["quantity"], 4.0);
    EXPECT_EQ(b["line_items"][0]["line_total"], 12.0);
    EXPECT_EQ(b["line_items"][0]["account_name"], "Cost of Goods Sold");
    EXPECT_FALSE(b["journal_entry_id"].is_null());
    // The expense account takes the tax along with the goods: 12.00 + 1.20.
    EXPECT_EQ(balance("5000"), 13.2);

    // 4 of 15 received: the order still awaits the rest.
    EXPECT_EQ(get_order(po)["status"], "partial");
    // Read as optional because the column is null for a receipt that no bill covers.
    auto linked = [&](std::int64_t receipt) {
        return value<std::optional<std::int64_t>>("SELECT bill_id FROM purchase_order_receipts WHERE id = ?1", receipt);
    };
    // Every receipt the bill covers carries it.
    EXPECT_EQ(linked(tie_high), bill);
    EXPECT_EQ(linked(tie_low), bill);
    EXPECT_EQ(linked(older), bill);
    EXPECT_EQ(convert(po).text, "Business rule violation: This purchase order has already been converted to a bill.");
    EXPECT_EQ(convert(999).text, "Not found: Purchase order 999 not found");
}

TEST_F(PurchaseOrderTest, ConversionAccountsTaxAndNotes) {
    std::int64_t rent = account("6200");
    // This vendor brings an expense account of its own, which the conversion prefers to Cost of
    // Goods Sold. Acme has none and falls back to 5000.
    std::int64_t supplier = new_vendor("Supplier", fmt::format(R"({{"default_expense_account_id": {}}})", rent));
    struct Case {
        std::int64_t vendor;
        double subtotal, tax;
        std::vector<PoLine> lines;
        std::optional<std::string> notes;
        double bill_tax, bill_total;
        const char* account;
        std::optional<std::string> bill_notes;
    };
    // The supplier case receives 1 and 2 pieces at 5.00, so 15.00 of a subtotal of 20.00, and the
    // tax is 15 / 20 x 2.00 = 1.50. An order that sends no notes leaves the bill's notes null,
    // without the prefix.
    const Case cases[] = {
        // Subtotal 0: no tax, whatever the order says.
        {acme, 0, 9, {{2, 5, 2}}, "", 0, 10, "Cost of Goods Sold", "From PO PO-1: "},
        // The vendor's own expense account on every line.
        {supplier, 20, 2, {{2, 5, 1}, {2, 5, 2}}, std::nullopt, 1.5, 16.5, "Rent Expense", std::nullopt},
    };
    deactivate("5000");  // taken by its number, active or not
    int n = 0;
    for (const auto& c : cases) {
        json::Value rec = order_record(fmt::format("PO-{}", ++n), "2025-03-01", c.lines);
        rec["vendor_id"] = c.vendor;
        // The header is set apart from the lines on purpose. In the first case the lines come to
        // 10.00 while the subtotal says 0, so there is nothing to share the tax by and the bill
        // carries none.
        rec["subtotal"] = c.subtotal;
        rec["tax_amount"] = c.tax;
        if (c.notes) rec["notes"] = *c.notes;
        std::int64_t po = new_order(rec);
        std::vector<double> per_line;
        per_line.reserve(c.lines.size());
        // Here the received value of a case is what the receipt books, since the one sent with the
        // order is not stored.
        for (const auto& l : c.lines) per_line.push_back(l.received);
        received(po, "2025-03-02", per_line);
        Reply r = convert(po);
        ASSERT_TRUE(r.ok) << n << ": " << r.text;
        json::Value b = get_bill(std::stoll(r.text));
        EXPECT_EQ(b["tax_amount"], c.bill_tax) << n;
        EXPECT_EQ(b["total"], c.bill_total) << n;
        EXPECT_EQ(b["notes"].is_null() ? std::optional<std::string>() : b["notes"].get<std::string>(), c.bill_notes)
            << n;
        if (c.account)
            for (const auto& l : b["line_items"]) EXPECT_EQ(l["account_name"], c.account) << n;
        else EXPECT_TRUE(b["line_items"].empty()) << n;
        EXPECT_EQ(b["journal_entry_id"].is_null(), c.bill_total == 0) << n;
        // The receipt now carries the bill, and nothing came since.
        EXPECT_EQ(convert(po).text, "Business rule violation: This purchase order has already been converted to a bill.")
            << n;
    }
    // Without receipts there is nothing to bill, however often it is asked.
    std::int64_t none = new_order(order_record("PO-9", "2025-03-01", {{2, 5}}));
    // Counted after the cases above, which have created bills of their own.
    const std::int64_t bills = count("bills");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(convert(none).text, "Business rule violation: Nothing on this purchase order has been received yet.");
    EXPECT_EQ(count("bills"), bills);
}

TEST_F(PurchaseOrderTest, EachReceivedUnitIsBilledOnce) {
    // 10 bolts at 3.00 and 5 nuts at 2.00: subtotal 40.00, tax 4.00, total 44.00.
    std::int64_t po = new_order(order_record("PO-0001", "2025-03-01", {{10, 3, 0, "Bolts"}, {5, 2, 0, "Nuts"}}, 4));
    // The balance before any bill. Later checks take the difference, so whatever the account held
    // at the start does not matter.
    const Money payables = balance_cents("2000");
    // The ASSERT leaves this lambda alone. After a failed conversion the test carries on with its
    // next step.
    auto billed = [&](const Reply& r, std::size_t lines, double subtotal, double tax) {
        ASSERT_TRUE(r.ok) << r.text;
        json::Value b = get_bill(std::stoll(r.text));
        EXPECT_EQ(b["line_items"].size(), lines);
        EXPECT_EQ(b["subtotal"], subtotal);
        EXPECT_EQ(b["tax_amount"], tax);
    };
    const char* converted = "Business rule violation: This purchase order has already been converted to a bill.";

    // 4 bolts: 4 x 3.00 = 12.00, tax 12 / 40 x 4.00 = 1.20.
    std::int64_t first = received(po, "2025-03-02", {4, 0});
    billed(convert(po), 1, 12, 1.2);
    EXPECT_EQ(convert(po).text, converted);
    EXPECT_EQ(get_order(po)["status"], "partial");  // the rest may still come
    // The rest arrives later and is billed on its own: 6 x 3.00 + 5 x 2.00 =
    // 28.00, tax 28 / 40 x 4.00 = 2.80.
    received(po, "2025-03-09", {6, 0});
    received(po, "2025-03-10", {0, 5});
    // One conversion gathers both receipts that came after the first bill, the 6 bolts and the 5
    // nuts, into a single bill with two lines.
    billed(convert(po), 2, 28, 2.8);
    EXPECT_EQ(get_order(po)["status"], "received");
    EXPECT_EQ(convert(po).text, converted);
    // Payables hold the order's 44.00 once: 13.20 + 30.80.
    EXPECT_EQ(payables - balance_cents("2000"), Money::from_cents(4400));  // a credit balance
    EXPECT_EQ(count("bills"), 2);

    // A file whose conversion linked only the newest of the receipts it
    // billed: the older ones are not billed again.
    exec(fmt::format("UPDATE purchase_order_receipts SET bill_id = NULL WHERE id = {}", first));
    // The first receipt has lost its link while the later ones keep theirs. An empty link by
    // itself therefore does not make a receipt billable again.
    EXPECT_EQ(convert(po).text, converted);

    // An edit cannot make an order look received: 5 sent on a line of 2 is
    // stored as nothing received, and the conversion bills nothing.
    std::int64_t edited = new_order(order_record("PO-0002", "2025-03-01", {{2, 5}}));
    // This order has no receipt yet, so the edit is allowed. The 5 sent with it would exceed the 2
    // ordered, but it is dropped and not checked.
    json::Value o = get_order(edited);
    o["line_items"][0]["received_quantity"] = 5;
    ASSERT_TRUE(call("update_purchase_order", json::to_text({{"order", o}})).ok);
    EXPECT_EQ(get_order(edited)["line_items"][0]["received_quantity"], 0.0);
    EXPECT_EQ(convert(edited).text, "Business rule violation: Nothing on this purchase order has been received yet.");
    // The refused conversion has posted nothing: payables and the number of bills are those of the
    // first order.
    EXPECT_EQ(payables - balance_cents("2000"), Money::from_cents(4400));
    EXPECT_EQ(count("bills"), 2);
}

TEST_F(PurchaseOrderTest, AFailedConversionLeavesNothing) {
    std::int64_t po = new_order(order_record("PO-1", "2025-03-01", {{2, 5}}, 0, "sent"));
    received(po, "2025-03-02", {1});
    // The trigger lets the conversion get as far as linking its receipts and then aborts that
    // update. Whatever was written before it, the bill, its lines and its journal entry, has to be
    // taken back.
    exec("CREATE TRIGGER no_links BEFORE UPDATE OF bill_id ON purchase_order_receipts "
         "BEGIN SELECT RAISE(ABORT, 'links are closed'); END");
    // Counted after the receipt and before the conversion, so any difference would come from the
    // conversion.
    std::int64_t bills = count("bills"), entries = count("journal_entries");
    EXPECT_EQ(convert(po).text, "Database error: links are closed");
    EXPECT_EQ(count("bills"), bills);
    EXPECT_EQ(count("bill_line_items"), 0);
    EXPECT_EQ(count("journal_entries"), entries);
    // Partial comes from the receipt of 1 out of 2, which was completed earlier and has to survive
    // the failed conversion.
    EXPECT_EQ(get_order(po)["status"], "partial");

    // No Cost of Goods Sold and no default account: the lookup's no-row error.
    exec("DROP TRIGGER no_links; UPDATE accounts SET account_number = '5000-old' WHERE account_number = '5000'");
    EXPECT_EQ(convert(po).text, "Database error: Query returned no rows");
}

}  // namespace

namespace {

TEST_F(PurchaseOrderTest, DatesQuantitiesAndPricesAreCheckedAndLinesPricedByTheService) {
    // The order's line total is its quantity times its price, to the cent.
    json::Value sent = order_record("PO-1", "2025-03-01", {{0.333, 33.335}});
    // 0.333 x 33.335 is 11.100555, stored as 11.10. The line total sent is 0.125, not even whole
    // cents, and is neither refused nor kept.
    sent["line_items"][0]["line_total"] = 0.125;
    // order_record would have put 11.100555 into both sums, and amounts in the header have to be
    // whole cents.
    sent["subtotal"] = sent["total"] = 11.1;
    std::int64_t po = new_order(sent);
    EXPECT_EQ(get_order(po)["line_items"][0]["line_total"], 11.1);

    // Starts from a valid order of 2 x 5.00 and applies one change, so each refusal can be traced
    // to a single field.
    auto with = [&](auto change) {
        json::Value r = order_record("PO-2", "2025-03-01", {{2, 5}});
        change(r);
        return json::to_text({{"order", r}});
    };
    struct Case {
        std::string order;
        const char* error;
    };
    // Dates fail in two ways with different messages: 31/12/2026 has the wrong form, while
    // 2026-02-30 has the right form but names a day that does not exist. A total of 10.005 falls
    // between two cents and is refused, not rounded.
    const Case cases[] = {
        {with([](json::Value& r) { r["order_date"] = "31/12/2026"; }),
         "Validation error: Order date must be in YYYY-MM-DD format"},
        {with([](json::Value& r) { r["expected_date"] = "2026-02-30"; }),
         "Validation error: Expected date must be a valid date in YYYY-MM-DD format"},
        {with([](json::Value& r) { r["line_items"][0]["quantity"] = -1; }),
         "Validation error: Quantity cannot be negative"},
        {with([](json::Value& r) { r["line_items"][0]["unit_price"] = -0.01; }),
         "Validation error: Unit price cannot be negative"},
        {with([](json::Value& r) { r["total"] = 10.005; }), "Validation error: Total must be in whole cents"},
    };
    const std::int64_t orders = count("purchase_orders");
    for (const auto& c : cases) EXPECT_EQ(call("create_purchase_order", c.order).text, c.error);
    EXPECT_EQ(count("purchase_orders"), orders);

    // Receipts and conversions check their dates as bills do.
    const std::int64_t line = line_ids(po)[0];
    // Month 13 has the right form but is no date. The quantity of 0.1 would fit on the line, so
    // the date alone causes the refusal.
    EXPECT_EQ(receive(po, {{line, 0.1}}, "2025-13-01").text,
              "Validation error: Receipt date must be a valid date in YYYY-MM-DD format");
    // Takes the whole line. Had the refused receipt counted, 0.233 would be left and this one
    // would fail.
    ASSERT_TRUE(receive(po, {{line, 0.333}}).ok);
    const std::int64_t bills = count("bills");
    for (const auto& [field, date, error] :
         {std::tuple{"bill_date", "31/12/2026", "Validation error: Bill date must be in YYYY-MM-DD format"},
          std::tuple{"due_date", "2026-02-30",
                     "Validation error: Due date must be a valid date in YYYY-MM-DD format"}}) {
        // Both dates start out valid and the loop replaces one of them, so the message has to name
        // the field that was changed.
        json::Value r = {{"purchase_order_id", po}, {"bill_date", "2025-06-01"}, {"due_date", "2025-07-01"}};
        r[field] = date;
        EXPECT_EQ(call("convert_purchase_order_to_bill", json::to_text({{"request", r}})).text, error);
    }
    EXPECT_EQ(count("bills"), bills);
    // A refusal would put a message where the id is expected, and stoll would throw and fail the
    // test. That the conversion works now also shows that the two refused ones linked no receipt.
    std::int64_t bill = std::stoll(convert(po).text);
    json::Value b = call_ok("get_bill", fmt::format(R"({{"id": {}}})", bill));
    // The bill reaches the same 11.10 from the received quantity and the price. The order has no
    // tax, so the total equals the line.
    EXPECT_EQ(b["line_items"][0]["line_total"], 11.1);
    EXPECT_EQ(b["total"], 11.1);
}

}  // namespace
