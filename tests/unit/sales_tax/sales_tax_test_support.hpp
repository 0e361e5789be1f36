/*
 * Gives sales-tax tests a fixture whose helpers each make or fetch one thing, so that a test can
 * chain them by id: a jurisdiction, an invoice, the tax collected on it, then a filing or report
 * over a period. Jurisdictions, collected tax and filings go through their commands and so meet
 * the same checks as the page's calls. A customer and an invoice counter are kept for the life of
 * the fixture object.
 */
#pragma once
// Sales-tax tests through the command table, as the page calls it, on a
// fresh company file; invoices are written by SQL where only their date,
// status and figures matter.
#include "core/json_write.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace corvanta::test {

class SalesTaxTest : public LedgerTest {
protected:
    // A jurisdiction made by create_tax_jurisdiction; `extra` overrides keys.
    std::int64_t jurisdiction(const std::string& name, const std::string& extra = "{}") {
        json::Value j = {{"name", name},
                         {"jurisdiction_type", "state"},
                         {"tax_rate", 8.25},
                         {"is_active", true},
                         {"filing_frequency", "monthly"}};
        // Merged after the defaults, so `{"tax_rate": 5}` changes the rate and leaves the other
        // four keys as they are.
        j.update(json::Value::parse(extra));
        return call_ok("create_tax_jurisdiction", json::to_text({{"jurisdiction", j}})).get<std::int64_t>();
    }
    std::int64_t customer() {
        // Inserted on first use and then shared by the test's invoices; 0 means not made yet.
        if (!customer_id) customer_id = exec("INSERT INTO customers (company_name) VALUES ('Acme')");
        return customer_id;
    }
    // An invoice row with its figures as given.
    std::int64_t invoice(const std::string& date, const std::string& status, double subtotal, double total) {
        auto g = db->lock();
        // ?3 is bound once and fills both dates, so an invoice falls due on the day it is dated.
        // The counter is raised before use: INV-1, INV-2 and so on.
        EXPECT_TRUE(g->execute("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
                               "subtotal, total) VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6)",
                               fmt::format("INV-{}", ++invoices_made), customer(), date, status, subtotal, total));
        return g->last_insert_rowid();
    }
    // Hands back the raw reply without checking it, so a test can expect a refusal as well as a
    // success.
    Reply record(std::int64_t invoice_id, std::int64_t jurisdiction_id, double taxable, double tax,
                 const std::string& date) {
        json::Value c = {{"invoice_id", invoice_id},
                         {"jurisdiction_id", jurisdiction_id},
                         {"taxable_amount", taxable},
                         {"tax_amount", tax},
                         {"invoice_date", date}};
        return call("record_sales_tax_collected", json::to_text({{"collected", c}}));
    }
    // Builds the JSON without sending it, so a test can change a field first. The figures agree
    // with each other: 80 taxable and 20 exempt make the 100 gross, and with no adjustments the
    // tax due equals the tax collected.
    json::Value filing_record(std::int64_t jurisdiction_id, const std::string& start, const std::string& end,
                              const std::string& status = "draft", double tax = 10) {
        return {{"jurisdiction_id", jurisdiction_id},
                {"period_start", start},
                {"period_end", end},
                {"gross_sales", 100},
                {"taxable_sales", 80},
                {"exempt_sales", 20},
                {"tax_collected", tax},
                {"tax_due", tax},
                {"adjustments", 0},
                {"status", status}};
    }
    // Passes no tax figure, so the filing has the default 10 collected and due.
    std::int64_t filing(std::int64_t jurisdiction_id, const std::string& start, const std::string& end,
                        const std::string& status = "draft") {
        return call_ok("create_sales_tax_filing",
                       json::to_text({{"filing", filing_record(jurisdiction_id, start, end, status)}}))
            .get<std::int64_t>();
    }
    json::Value report(const std::string& start, const std::string& end) {
        return call_ok("get_sales_tax_report", json::to_text({{"periodStart", start}, {"periodEnd", end}}));
    }
    json::Value draft(std::int64_t jurisdiction_id, const std::string& start, const std::string& end) {
        return call_ok(
            "generate_sales_tax_filing_report",
            json::to_text({{"jurisdictionId", jurisdiction_id}, {"periodStart", start}, {"periodEnd", end}}));
    }

    std::int64_t customer_id = 0;
    int invoices_made = 0;
};

}  // namespace corvanta::test
