#pragma once
// A fresh company file for catalog tests, and the rows of other parts of
// the system (invoices, estimates, line items) that the catalog reads.
#include "services/sales/customer_service.hpp"
#include "services/sales/product_service.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string>

namespace corvanta::test {

class CatalogTest : public LedgerTest {
protected:
    // An invoice row as the invoice service stores it (numbered by its id).
    std::int64_t insert_invoice(std::int64_t customer_id, const std::string& status, double balance_due) {
        auto g = db->lock();
        auto n = g->query_value<std::int64_t>("SELECT COUNT(*) FROM invoices");
        EXPECT_TRUE(g->execute("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
                               "total, balance_due) VALUES (?1, ?2, '2025-03-01', '2025-03-31', ?3, ?4, ?4)",
                               fmt::format("INV-T{:05}", n.value_or(0) + 1), customer_id, status, balance_due));
        return g->last_insert_rowid();
    }
    std::int64_t insert_estimate(std::int64_t customer_id) {
        auto g = db->lock();
        auto n = g->query_value<std::int64_t>("SELECT COUNT(*) FROM estimates");
        EXPECT_TRUE(g->execute("INSERT INTO estimates (estimate_number, customer_id, estimate_date) "
                               "VALUES (?1, ?2, '2025-03-01')",
                               fmt::format("EST-T{:05}", n.value_or(0) + 1), customer_id));
        return g->last_insert_rowid();
    }

    // A customer with just a company name, made through the service.
    std::int64_t company(const std::string& name) {
        Customer c;
        c.company_name = name;
        auto id = sales::insert_customer(*db, c);
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }
    std::int64_t product(const std::string& name, double on_hand = 0, double reorder_point = 0, bool tracked = true) {
        Product p;
        p.name = name;
        p.quantity_on_hand = on_hand;
        p.reorder_point = reorder_point;
        p.track_inventory = tracked;
        auto id = sales::insert_product(*db, p);
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }

    // `command` with the record under `key`, as the page sends it.
    Reply send(const std::string& command, const std::string& key, const std::string& record) {
        return call(command, "{\"" + key + "\": " + record + "}");
    }
    json::Value sent(const std::string& command, const std::string& key, const std::string& record) {
        Reply r = send(command, key, record);
        EXPECT_TRUE(r.ok) << command << " " << record << ": " << r.text;
        return r.ok ? json::Value::parse(r.text) : json::Value();
    }
    // The values of `key` over the rows a list command gives for `filter`.
    std::vector<std::string> listed(const std::string& command, const std::string& filter, const std::string& key) {
        return texts(call_ok(command, R"({"filter": )" + filter + "}"), key);
    }

    // The values of one key over a list reply, in order.
    static std::vector<std::string> texts(const json::Value& list, const std::string& key) {
        std::vector<std::string> out;
        for (const auto& row : list) out.push_back(row[key].is_null() ? "null" : row[key].get<std::string>());
        return out;
    }
};

}  // namespace corvanta::test
