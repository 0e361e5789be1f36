#pragma once
// Purchase tests go through the command table as the page does: vendors,
// bills and orders are made by their commands, with JSON built here.
#include "core/json_write.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace corvanta::test {

class PurchasesTest : public LedgerTest {
protected:
    // A vendor made by create_vendor; `extra` adds keys to its record.
    std::int64_t new_vendor(const std::string& name, const std::string& extra = "") {
        json::Value v = json::Value::parse(extra.empty() ? "{}" : extra);
        v["company_name"] = name;
        if (!v.contains("is_active")) v["is_active"] = true;
        return call_ok("create_vendor", json::to_text({{"vendor", v}})).get<std::int64_t>();
    }

    struct Line {
        std::string account_number;
        double amount;
        std::string description = "Item";
    };
    // A bill record as the form sends it: lines of quantity 1, the total
    // their sum plus `tax`, nothing paid.
    json::Value bill_record(std::int64_t vendor_id, const std::string& number, const std::string& date,
                            const std::vector<Line>& lines, double tax = 0, const std::string& status = "unpaid") {
        json::Value items = json::Value::array();
        double sum = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            sum += lines[i].amount;
            items.push_back({{"account_id", account(lines[i].account_number)},
                             {"description", lines[i].description},
                             {"quantity", 1},
                             {"unit_price", lines[i].amount},
                             {"line_total", lines[i].amount},
                             {"line_order", static_cast<int>(i)}});
        }
        return {{"bill_number", number}, {"vendor_id", vendor_id},   {"bill_date", date},  {"due_date", date},
                {"status", status},      {"subtotal", sum},          {"tax_amount", tax},  {"total", sum + tax},
                {"amount_paid", 0},      {"balance_due", sum + tax}, {"line_items", items}};
    }
    Reply create_bill(const json::Value& bill) { return call("create_bill", json::to_text({{"bill", bill}})); }
    std::int64_t new_bill(const json::Value& bill) {
        Reply r = create_bill(bill);
        EXPECT_TRUE(r.ok) << r.text;
        return r.ok ? std::stoll(r.text) : 0;
    }
    json::Value get_bill(std::int64_t id) { return call_ok("get_bill", fmt::format(R"({{"id": {}}})", id)); }
    Reply pay(std::int64_t bill_id, double amount, const std::string& date = "2025-04-15") {
        json::Value p = {{"bill_id", bill_id}, {"payment_date", date}, {"amount", amount}};
        return call("record_bill_payment", json::to_text({{"payment", p}}));
    }

    // The newest audit row: "table action old | new".
    std::string last_audit() {
        return value<std::string>(
            "SELECT table_name || ' ' || action || ' ' || COALESCE(old_values, '<none>') || ' | ' || "
            "COALESCE(new_values, '<none>') FROM audit_log ORDER BY id DESC LIMIT 1");
    }
};

}  // namespace corvanta::test
