// Products and stock movements through the real command table and the
// stock service other parts call.
#include "services/inventory/stock_service.hpp"
#include "unit/sales/catalog_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using json::Value;
using ::testing::ElementsAre;

namespace {

// Checks that a product's balance, its stock history and the audit trail stay in step while
// products are created, listed, edited, deleted and counted. The tests store their rows first, act
// through a command or the stock service, then compare both the reply and what the database holds.
// Refusals are matched by their full text, often followed by a count or balance showing that
// nothing moved. Several tests use literal ids such as 1, so the order of the creating calls is
// part of the setup.
class ProductTest : public test::CatalogTest {
protected:
    // Gives back the whole reply, so a test can read the text of a refusal; created is for
    // products that must be accepted.
    Reply create(const std::string& product) { return send("create_product", "product", product); }
    Value created(const std::string& product) { return sent("create_product", "product", product); }
    std::vector<std::string> names(const std::string& filter) { return listed("get_products", filter, "name"); }
    // The notes are pasted in as raw JSON: the default becomes a JSON null, and a text has to
    // bring its own quotes, as "recount" does below. The type gets its quotes here.
    Reply adjust(std::int64_t id, double change, const std::string& type, const std::string& notes = "null") {
        return call("adjust_stock", fmt::format(R"({{"productId": {}, "quantityChange": {}, "adjustmentType": "{}",
            "notes": {}}})",
                                                id, change, type, notes));
    }
    // Reads the column itself, so a balance is checked independently of what a command replies.
    double on_hand(std::int64_t id) { return value<double>("SELECT quantity_on_hand FROM products WHERE id = ?1", id); }
};

TEST_F(ProductTest, CreateTakesDefaultsAndWritesNoHistory) {
    Value p = created(R"({"name": "Widget", "quantity_on_hand": 12, "vendor_id": null})");
    ASSERT_EQ(p.size(), 22u);
    EXPECT_EQ(p["unit_of_measure"], "each");
    EXPECT_EQ(p["track_inventory"], true);
    EXPECT_EQ(p["is_taxable"], true);
    EXPECT_EQ(p["is_service"], false);
    EXPECT_EQ(p["quantity_on_hand"], 12.0);
    EXPECT_EQ(p["sku"], nullptr);
    // An opening quantity goes straight onto the product. The history starts from it and holds no
    // row for it.
    EXPECT_EQ(count("stock_adjustments"), 0);
    // A second product without SKU saves too.
    created(R"({"name": "Gadget", "sku": null})");

    // The vendor is stored first so that vendor_id 1 names an existing row.
    exec("INSERT INTO vendors (company_name) VALUES ('Supplier')");
    Value v = created(R"({"name": "From vendor", "vendor_id": 1, "sku": "V-1", "is_active": false})");
    // Comparing whole values ties the reply of the create to the stored row, defaults and time
    // stamps included.
    EXPECT_EQ(call_ok("get_product", fmt::format(R"({{"id": {}}})", v["id"].get<int>())), v);
    EXPECT_EQ(v["vendor_id"], 1);
    EXPECT_EQ(call("get_product", R"({"id": 42})").text, "Not found: Product 42 not found");
    // An audit line reads table, id, action, old values, new values, and for products the values
    // are just name and SKU. The lookups above, found or not, leave no line.
    EXPECT_THAT(audit_rows(), ElementsAre(R"(products|1|INSERT|NULL|{"name":"Widget","sku":null})",
                                          R"(products|2|INSERT|NULL|{"name":"Gadget","sku":null})",
                                          R"(products|3|INSERT|NULL|{"name":"From vendor","sku":"V-1"})"));
}

TEST_F(ProductTest, RefusalsStoreNothing) {
    const std::string fifty(50, 'S');
    // The SKU case adds one more S to the fifty, so it is 51 long. The last case fails while the
    // arguments are read, hence the different wording.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"name": " "})", "Validation error: Product name cannot be empty"},
        {R"({"name": "P", "unit_price": -1})", "Validation error: Unit price cannot be negative"},
        {R"({"name": "P", "cost_price": -0.5})", "Validation error: Cost price cannot be negative"},
        {R"({"name": "P", "unit_price": 5, "cost_price": 1e13})", "Validation error: Cost price is out of range"},
        {R"({"name": "P", "sku": ")" + fifty + R"(S"})", "Validation error: SKU cannot exceed 50 characters"},
        {R"({"name": "P", "income_account_id": 999})", "Not found: Account 999 not found"},
        {R"({"sku": "X"})", "invalid args `product` for command `create_product`: missing field `name`"},
    };
    for (const auto& [product, text] : cases) EXPECT_EQ(create(product).text, text);
    EXPECT_EQ(count("products"), 0);
    EXPECT_EQ(count("audit_log"), 0);

    // Fifty characters pass; quantities and reorder points may be negative.
    created(R"({"name": "P", "sku": ")" + fifty + R"(", "quantity_on_hand": -3, "reorder_point": -1})");
    // The same SKU again passes validation and is stopped by the table's UNIQUE constraint, so the
    // text is the database's own.
    EXPECT_EQ(create(R"({"name": "Q", "sku": ")" + fifty + R"("})").text,
              "Database error: UNIQUE constraint failed: products.sku");
    EXPECT_EQ(count("products"), 1);
}

TEST_F(ProductTest, ListOrdersNaturallyAndFilters) {
    created(R"({"name": "Widget 10", "sku": "W-10"})");
    created(R"({"name": "widget 2", "description": "small ab part"})");
    created(R"({"name": "Gear", "quantity_on_hand": 0, "reorder_point": 0})");
    created(R"({"name": "Low", "quantity_on_hand": 3, "reorder_point": 5})");
    created(R"({"name": "Plenty", "quantity_on_hand": 9, "reorder_point": 5})");
    created(R"({"name": "Untracked", "track_inventory": false, "quantity_on_hand": -4})");
    created(R"({"name": "Old", "is_active": false, "sku": "AB-1"})");

    // Natural order ignores case and compares digits as numbers, so 2 comes before 10. Without a
    // filter the inactive product is listed too.
    EXPECT_THAT(names("{}"), ElementsAre("Gear", "Low", "Old", "Plenty", "Untracked", "widget 2", "Widget 10"));
    // Low means tracked and at or below the reorder point: Gear has 0 against 0, Low 3 against 5,
    // and Plenty's 9 is above 5. Untracked stays out in spite of its -4.
    EXPECT_THAT(names(R"({"low_stock": true})"), ElementsAre("Gear", "Low", "Old", "widget 2", "Widget 10"));
    // False means no filter, not the opposite one: all seven products come back.
    EXPECT_EQ(names(R"({"low_stock": false})").size(), 7u);
    // One search covers several columns without regard to case: Old matches by its SKU AB-1,
    // widget 2 by "ab" in its description.
    EXPECT_THAT(names(R"({"search": "AB"})"), ElementsAre("Old", "widget 2"));
    EXPECT_THAT(names(R"({"search": "w-1"})"), ElementsAre("Widget 10"));
    EXPECT_THAT(names(R"({"is_active": false})"), ElementsAre("Old"));
    exec("INSERT INTO product_categories (name) VALUES ('Gears')");
    exec("UPDATE products SET category_id = 1 WHERE name = 'Gear'");
    EXPECT_THAT(names(R"({"category_id": 1})"), ElementsAre("Gear"));
    // The positional form: search, category, active, low stock, page, per page.
    EXPECT_THAT(names(R"([null, null, true, true, null, null])"), ElementsAre("Gear", "Low", "widget 2", "Widget 10"));
}

TEST_F(ProductTest, UpdateWritesANewQuantityAsAnAdjustment) {
    created(R"({"name": "Widget", "quantity_on_hand": 5})");
    // Brings the balance to 7, so the update below has to measure from the current balance and not
    // from the opening 5.
    ASSERT_TRUE(adjust(1, 2, "adjustment_add").ok);
    // The update carries a target, not a change: 40 against the current 7 is written as a movement
    // of +33.
    Value u = call_ok("update_product", R"({"product": {"id": 1, "name": "Widget Pro", "quantity_on_hand": 40}})");
    EXPECT_EQ(u["quantity_on_hand"], 40.0);
    EXPECT_EQ(u["name"], "Widget Pro");
    // The chain runs on from the opening 5: +2, then +33 to the new 40.
    Value history = call_ok("get_stock_history", R"({"productId": 1})");
    ASSERT_EQ(history.size(), 2u);
    // Newest first, so index 0 is the row the update made.
    EXPECT_EQ(history[0]["adjustment_type"], "adjustment");
    EXPECT_EQ(history[0]["quantity_before"], 7.0);
    EXPECT_EQ(history[0]["quantity_change"], 33.0);
    // Tells a movement made by editing the product from one made through adjust_stock, which is
    // marked "manual".
    EXPECT_EQ(history[0]["reference_type"], "product");
    // The same quantity again moves nothing.
    call_ok("update_product", R"({"product": {"id": 1, "name": "Widget Pro", "quantity_on_hand": 40}})");
    EXPECT_EQ(count("stock_adjustments"), 2);
    EXPECT_EQ(call("update_product", R"({"product": {"id": 1, "name": "Widget Pro", "quantity_on_hand": 2e12}})").text,
              "Validation error: Quantity on hand is out of range");
    EXPECT_EQ(call("update_product", R"({"product": {"name": "No id"}})").text, "Product ID required");
    // An unknown id is refused, yet it leaves an audit line, unlike the missing id and the
    // excessive quantity before it.
    EXPECT_EQ(call("update_product", R"({"product": {"id": 7, "name": "Ghost"}})").text,
              "Not found: Product 7 not found");
    // The manual +2 has its own stock_adjustments line, while the +33 is covered by the product's
    // UPDATE line. The update that changed nothing is recorded as well, and product 7 has an empty
    // old side because there was no row to read.
    EXPECT_THAT(
        audit_rows(),
        ElementsAre(
            R"(products|1|INSERT|NULL|{"name":"Widget","sku":null})",
            R"(stock_adjustments|1|INSERT|NULL|{"adjustment_type":"adjustment_add","product_id":1,"quantity_change":2.0})",
            R"(products|1|UPDATE|{"name":"Widget","sku":null}|{"name":"Widget Pro","sku":null})",
            R"(products|1|UPDATE|{"name":"Widget Pro","sku":null}|{"name":"Widget Pro","sku":null})",
            R"(products|7|UPDATE||{"name":"Ghost","sku":null})"));
}

TEST_F(ProductTest, DeleteIsRefusedOnceAnythingNamesTheProduct) {
    std::int64_t estimated = product("On an estimate");
    std::int64_t est = insert_estimate(company("Acme"));
    exec(fmt::format("INSERT INTO estimate_line_items (estimate_id, product_id, description) VALUES ({}, {}, 'x')", est,
                     estimated));
    // Its balance is back at 0 after +3 and -3, but the two history rows remain, and they alone
    // must block the delete.
    std::int64_t moved = product("Moved and back", 0);
    ASSERT_TRUE(inventory::change_product_stock(*db, moved, 3, "purchase", "purchase_order", 1, std::nullopt));
    ASSERT_TRUE(inventory::change_product_stock(*db, moved, -3, "sale", "invoice", 1, std::nullopt));
    // Stock on hand does not block a delete: these 12 are an opening quantity without history.
    std::int64_t fresh = product("Fresh", 12);

    const std::string refused =
        "Business rule violation: Cannot delete product with existing history. Deactivate it instead.";
    EXPECT_EQ(call("delete_product", fmt::format(R"({{"id": {}}})", estimated)).text, refused);
    EXPECT_EQ(call("delete_product", fmt::format(R"({{"id": {}}})", moved)).text, refused);
    EXPECT_EQ(call_ok("delete_product", fmt::format(R"({{"id": {}}})", fresh)), nullptr);
    // Deleting an id that does not exist succeeds with null, and still leaves an audit line with
    // an empty old side.
    EXPECT_EQ(call_ok("delete_product", R"({"id": 99})"), nullptr);
    EXPECT_EQ(count("products"), 2);
    // Just the two accepted deletes appear. The refused ones wrote nothing, and neither did the
    // direct calls of change_product_stock, so the audit line of an adjustment comes from the
    // command.
    EXPECT_THAT(audit_rows(),
                ElementsAre(fmt::format(R"(products|{}|DELETE|{{"name":"Fresh","sku":null}}|NULL)", fresh),
                            "products|99|DELETE||NULL"));
}

TEST_F(ProductTest, StockMovements) {
    std::int64_t id = product("Widget", 3);
    // Taking 5 from 3 is allowed: a balance may go below zero. The reply is the product with its
    // new balance.
    Reply r = adjust(id, -5, "adjustment_remove");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(Value::parse(r.text)["quantity_on_hand"], -2.0);
    ASSERT_TRUE(adjust(id, 1, "count", R"("recount")").ok);
    // Neither sign nor type is checked.
    ASSERT_TRUE(adjust(id, 3.25, "adjustment_remove").ok);

    Value history = call_ok("get_stock_history", fmt::format(R"({{"productId": {}}})", id));
    ASSERT_EQ(history.size(), 3u);  // all in the same second: newest first by id
    // The whole row is compared, so an added or renamed key fails here. The stamp comes from the
    // clock and is therefore copied from the reply.
    EXPECT_EQ(history[2], Value::parse(fmt::format(R"({{"id":1,"product_id":{},"adjustment_type":"adjustment_remove",
        "quantity_change":-5.0,"quantity_before":3.0,"quantity_after":-2.0,"unit_cost":null,"reference_type":"manual",
        "reference_id":null,"notes":null,"adjusted_by":null,"adjusted_at":{}}})",
                                                   id, history[2]["adjusted_at"].dump())));
    EXPECT_EQ(history[1]["quantity_after"], -1.0);
    EXPECT_EQ(history[1]["notes"], "recount");
    // The chain is 3 - 5 = -2, + 1 = -1, + 3.25 = 2.25. These values are exact in binary, so plain
    // equality holds.
    EXPECT_EQ(history[0]["quantity_after"], 2.25);
    EXPECT_EQ(on_hand(id), 2.25);

    EXPECT_EQ(adjust(999, 1, "adjustment_add").text, "Not found: Product 999 not found");
    // No change, and a result no count could reach, are refused.
    const std::pair<double, const char*> refused[] = {
        {0, "Validation error: Quantity change cannot be zero"},
        {1e308, "Validation error: Quantity on hand is out of range"},
        {-1.1e12, "Validation error: Quantity on hand is out of range"},
    };
    // The limit applies to the resulting balance, in both directions: 2.25 - 1.1e12 is as much out
    // of range as 1e308. The streamed change names the case that failed.
    for (auto [change, text] : refused) EXPECT_EQ(adjust(id, change, "count").text, text) << change;
    EXPECT_EQ(on_hand(id), 2.25);
    // Asking for the history of an unknown product gives an empty list, whereas adjusting it is an
    // error.
    EXPECT_EQ(call_ok("get_stock_history", R"({"productId": 999})"), Value::array());
    EXPECT_EQ(count("stock_adjustments"), 3);
    EXPECT_EQ(audit_rows().size(), 3u);  // the refused adjustment wrote none
}

TEST_F(ProductTest, HistoryShowsTheHundredNewest) {
    std::int64_t id = product("Busy");
    // Older rows carry older stamps; the newest share one second.
    for (int i = 1; i <= 150; ++i)
        ASSERT_TRUE(inventory::change_product_stock(*db, id, 1, "purchase", "purchase_order", i, std::nullopt));
    // Row 1 is moved back 149 minutes and row 100 by 50, while rows 101 to 150 keep their stamps.
    // The order then has to come from the stamp first and from the id among equal stamps.
    exec("UPDATE stock_adjustments SET adjusted_at = datetime('now', '-' || (150 - id) || ' minutes') WHERE id <= 100");
    Value history = call_ok("get_stock_history", fmt::format(R"({{"productId": {}}})", id));
    ASSERT_EQ(history.size(), 100u);
    EXPECT_EQ(history[0]["reference_id"], 150);
    // Of 150 movements the hundred newest are 150 down to 51, so a list cut from the wrong end
    // fails here.
    EXPECT_EQ(history[99]["reference_id"], 51);
    // Going back in time, each older row must end at the balance where the next newer one begins.
    for (size_t i = 1; i < history.size(); ++i)
        EXPECT_EQ(history[i]["quantity_after"], history[i - 1]["quantity_before"]) << i;
}

TEST_F(ProductTest, AFailedHistoryRowUndoesTheBalance) {
    std::int64_t id = product("Widget", 10);
    // A history row that cannot be written (here: refused by a trigger) must
    // not leave the balance changed.
    exec("CREATE TEMP TRIGGER refuse_history BEFORE INSERT ON stock_adjustments "
         "BEGIN SELECT RAISE(ABORT, 'history refused'); END");
    EXPECT_EQ(adjust(id, -4, "adjustment_remove").text, "Database error: history refused");
    EXPECT_EQ(on_hand(id), 10);
    EXPECT_EQ(count("audit_log"), 0);
    // The service called directly gives the bare message; the "Database error" prefix above
    // belongs to the command's reply.
    EXPECT_EQ(inventory::change_product_stock(*db, id, 1, "sale", "invoice", 1, std::nullopt).error().message,
              "history refused");
    EXPECT_EQ(on_hand(id), 10);
}

}  // namespace
