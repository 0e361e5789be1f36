/*
 * Builds the fixture for tests of sales taxed by two jurisdictions at once. SetUp creates the
 * jurisdictions first, then the two single rates that point at them, then the combined rate from
 * the ids of those two. A test puts a rate on a line with at(), stores the invoice with sale(),
 * and reads the outcome as text through tax_rows() and filing(). agree() then checks that three
 * separately obtained totals of the same tax match.
 */
#pragma once
// A Denver shop's books: Colorado's 2.9 % and Denver's 4.81 % on the same
// sales through the combined rate 7.71 % (the default rate), each also a
// rate of its own, and the sales-tax figures read back to the cent.
#include "services/company/combined_rates.hpp"
#include "services/sales_tax/sales_tax_reports.hpp"
#include "unit/collections/collections_test_support.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace corvanta::test {

class CombinedRatesTest : public CollectionsTest {
protected:
    void SetUp() override {
        CollectionsTest::SetUp();
        colorado = exec("INSERT INTO tax_jurisdictions (name, jurisdiction_type, state_code, tax_rate) VALUES "
                        "('Colorado', 'state', 'CO', 2.9)");
        denver = exec("INSERT INTO tax_jurisdictions (name, jurisdiction_type, state_code, tax_rate) VALUES "
                      "('Denver', 'city', 'CO', 4.81)");
        co_rate = rate("Colorado 2.9%", 2.9, colorado);
        denver_rate = rate("Denver 4.81%", 4.81, denver);
        // The percent goes in as 0 and the component ids carry the rate: 2.9 + 4.81 = 7.71.
        combined =
            rate("Denver combined 7.71%", 0, std::nullopt, std::vector<std::int64_t>{co_rate, denver_rate}, true);
    }
    // A failed create is reported and gives 0, so the test runs on with an id of 0.
    std::int64_t rate(const std::string& name, double percent, std::optional<std::int64_t> jurisdiction,
                      std::optional<std::vector<std::int64_t>> components = std::nullopt, bool is_default = false) {
        TaxRate r;
        r.name = name;
        r.rate = percent;
        r.jurisdiction_id = jurisdiction;
        r.is_default = is_default;
        r.component_ids = std::move(components);
        auto id = company::create_tax_rate(*db, r);
        EXPECT_TRUE(id) << id.error().display();
        return id.value_or(0);
    }
    // The quantity is 1, so the price is also the line's amount before any discount.
    InvoiceLineItem at(std::int64_t rate_id, const std::string& description, double price) {
        InvoiceLineItem l = line(description, 1, price);
        l.tax_rate_id = rate_id;
        return l;
    }
    Invoice sale(std::int64_t customer, std::vector<InvoiceLineItem> lines, const std::string& date,
                 double discount = 0) {
        Invoice inv = invoice(InvoiceStatus::sent, std::move(lines), discount, date);
        inv.customer_id = customer;
        return created(inv);
    }
    // "jurisdiction:taxable:tax" per row of an invoice.
    std::vector<std::string> tax_rows(std::int64_t invoice_id) {
        auto g = db->lock();
        auto r = g->query_all(
            "SELECT tj.name || ':' || printf('%.2f', taxable_amount) || ':' || printf('%.2f', tax_amount) FROM "
            "sales_tax_collected stc JOIN tax_jurisdictions tj ON tj.id = stc.jurisdiction_id WHERE invoice_id = ?1 "
            "ORDER BY tj.name",
            [](const db::Row& row) { return row.get<std::string>(0); }, invoice_id);
        EXPECT_TRUE(r);
        return r.value_or(std::vector<std::string>{});
    }
    // "gross|taxable|exempt|tax" of a jurisdiction's drafted filing.
    std::string filing(std::int64_t jurisdiction, const std::string& start, const std::string& end) {
        auto f = sales_tax::compute_sales_tax_filing(*db, jurisdiction, start, end);
        EXPECT_TRUE(f) << f.error().display();
        // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
        // recorded above and f is left before it is dereferenced.
        if (!f) return "";
        return fmt::format("{:.2f}|{:.2f}|{:.2f}|{:.2f}", f->gross_sales.units(), f->taxable_sales.units(),
                           f->exempt_sales.units(), f->tax_collected.units());
    }
    // The ledger, the report and the filings agree on the period's tax.
    void agree(const std::string& start, const std::string& end) {
        auto rep = sales_tax::sales_tax_report(*db, start, end);
        ASSERT_TRUE(rep) << rep.error().display();
        Money filed;
        for (std::int64_t j : {colorado, denver})
            filed += sales_tax::compute_sales_tax_filing(*db, j, start, end).value().tax_collected;
        EXPECT_EQ(rep->total_tax_collected, filed);
        // The balance is negated because tax owed stands in 2200 as a credit, which is negative
        // here. It is asked for without dates, so the period passed in must cover everything
        // posted to the account.
        EXPECT_EQ(-balance_cents("2200"), rep->total_tax_collected);
    }

    std::int64_t colorado = 0, denver = 0, co_rate = 0, denver_rate = 0, combined = 0;
};

}  // namespace corvanta::test
