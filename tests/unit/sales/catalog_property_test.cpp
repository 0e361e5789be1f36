// Random runs against the catalog. Stock: hand adjustments, movements of
// other parts (some inside a caller's transaction that is then rolled
// back) and product saves that write a quantity; after every step each
// quantity on hand and each history row must agree with what was done.
// Customers: the list's open balances against a plain sum of the invoices.
#include "core/money.hpp"
#include "db/document_status.hpp"
#include "db/transaction.hpp"
#include "services/inventory/stock_service.hpp"
#include "unit/sales/catalog_test_support.hpp"

#include <fmt/format.h>

#include <map>
#include <random>

using namespace corvanta;
using json::Value;

namespace {

class CatalogPropertyTest : public test::CatalogTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        CatalogTest::SetUp();
        rng.seed(GetParam());
    }
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    double quantity() { return uniform(-50000, 50000) / 100.0; }

    std::mt19937 rng;
};

// What the test did to one product: its quantity on hand (the last written
// quantity plus the movements since) and, for each history row, the
// quantity it must start from (the previous row's result, or what a save
// wrote in between).
struct StockModel {
    double on_hand = 0;
    std::map<std::int64_t, double> expected_before;  // history row id -> quantity before
};

TEST_P(CatalogPropertyTest, StockHistoryChainsWithTheBalance) {
    constexpr int kProducts = 4;
    std::vector<std::int64_t> ids;
    std::map<std::int64_t, StockModel> model;
    for (int i = 0; i < kProducts; ++i) {
        double start = quantity();
        ids.push_back(product(fmt::format("Item {}", i), start));
        model[ids.back()].on_hand = start;
    }
    auto last_row = [&]() { return value<std::int64_t>("SELECT COALESCE(MAX(id), 0) FROM stock_adjustments"); };

    for (int step = 0; step < 120; ++step) {
        std::int64_t id = ids[uniform(0, kProducts - 1)];
        StockModel& m = model[id];
        double change = quantity();
        int pick = uniform(0, 99);
        SCOPED_TRACE(fmt::format("step {} pick {} product {} change {}", step, pick, id, change));
        if (pick < 35) {
            Reply r =
                call("adjust_stock",
                     fmt::format(R"({{"productId": {}, "quantityChange": {}, "adjustmentType": "{}",
                "notes": null}})",
                                 id, json::format_number(change), change < 0 ? "adjustment_remove" : "adjustment_add"));
            if (change == 0) {
                EXPECT_EQ(r.text, "Validation error: Quantity change cannot be zero");
                continue;
            }
            ASSERT_TRUE(r.ok) << r.text;
            m.expected_before[last_row()] = m.on_hand;
            m.on_hand = m.on_hand + change;
        } else if (pick < 65) {
            ASSERT_TRUE(inventory::change_product_stock(*db, id, change, "sale", "invoice", step, std::nullopt));
            m.expected_before[last_row()] = m.on_hand;
            m.on_hand = m.on_hand + change;
        } else if (pick < 80) {
            // A caller's transaction that fails after the movement: the
            // movement goes with it.
            auto g = db->lock();
            auto r = db::with_transaction(g.connection(), [&]() -> Status {
                TRY(inventory::change_product_stock(*db, id, change, "void", "invoice", step, std::nullopt));
                return fail(AppError::database("later step failed"));
            });
            ASSERT_FALSE(r);
        } else if (pick < 90) {
            double written = quantity();
            auto p = sales::load_product(*db, id);
            ASSERT_TRUE(p);
            Value record = json::Value::parse(json::to_json_text(*p));
            record["quantity_on_hand"] = written;
            Reply r = call("update_product", Value{{"product", record}}.dump());
            ASSERT_TRUE(r.ok) << r.text;
            // A new quantity is an adjustment movement from the old one.
            if (written != m.on_hand) {
                m.expected_before[last_row()] = m.on_hand;
                m.on_hand = m.on_hand + (written - m.on_hand);
            }
        } else {
            EXPECT_EQ(call("adjust_stock", R"({"productId": 9999, "quantityChange": 1, "adjustmentType": "x"})").text,
                      "Not found: Product 9999 not found");
        }

        for (std::int64_t pid : ids) {
            const StockModel& pm = model[pid];
            ASSERT_DOUBLE_EQ(value<double>("SELECT quantity_on_hand FROM products WHERE id = ?1", pid), pm.on_hand);
            auto g = db->lock();
            auto rows = g->query_all(
                "SELECT id, quantity_before, quantity_change, quantity_after FROM "
                "stock_adjustments WHERE product_id = ?1 ORDER BY id",
                [](const db::Row& r) -> Result<std::array<double, 4>> {
                    return std::array<double, 4>{double(TRY(r.get<std::int64_t>(0))), TRY(r.get<double>(1)),
                                                 TRY(r.get<double>(2)), TRY(r.get<double>(3))};
                },
                pid);
            ASSERT_TRUE(rows);
            ASSERT_EQ(rows->size(), pm.expected_before.size());
            for (const auto& row : *rows) {
                auto id_of = static_cast<std::int64_t>(row[0]);
                ASSERT_DOUBLE_EQ(row[1], pm.expected_before.at(id_of)) << "row " << id_of;
                ASSERT_DOUBLE_EQ(row[3], row[1] + row[2]) << "row " << id_of;
            }
        }
    }
    // Every successful hand adjustment was audited, and nothing else under
    // stock_adjustments.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM audit_log WHERE table_name = 'stock_adjustments'"),
              value<std::int64_t>("SELECT COUNT(*) FROM stock_adjustments WHERE reference_type = 'manual'"));
}

TEST_P(CatalogPropertyTest, CustomerBalancesEqualTheSumOfOpenInvoices) {
    const char* statuses[] = {"draft", "sent", "viewed", "partial", "paid", "overdue", "void"};
    std::vector<std::int64_t> ids;
    ids.reserve(12);
    for (int i = 0; i < 12; ++i) ids.push_back(company(fmt::format("Customer {:02}", i)));
    for (int i = 0; i < 300; ++i)
        insert_invoice(ids[uniform(0, 11)], statuses[uniform(0, 6)], uniform(0, 500000) / 100.0);

    json::Value list = call_ok("get_customers", R"({"filter": {}})");
    ASSERT_EQ(list.size(), ids.size());
    for (const auto& row : list) {
        double expected = value<double>("SELECT COALESCE(SUM(balance_due), 0) FROM invoices WHERE customer_id = ?1 "
                                        "AND " +
                                            document_status::kOpenInvoice.of("status"),
                                        row["id"].get<std::int64_t>());
        EXPECT_EQ(row["balance_due"].get<double>(), Money::round(expected).units()) << row["display_name"];
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CatalogPropertyTest, ::testing::Values(1u, 2u, 3u));

}  // namespace
