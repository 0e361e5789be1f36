/*
 * Builds invoices, lines and payments in memory, saves and reloads invoices through the sales
 * services, and reads stock and journal rows straight from the tables. The builders write nothing,
 * so a test can alter a record before passing it on. Setup creates the customer that new invoices
 * point to, so a derived fixture must run it before building any.
 */
#pragma once
// Invoices and estimates as the page builds them, on a fresh company file.
#include "services/sales/invoice_posting.hpp"
#include "services/sales/invoice_service.hpp"
#include "services/sales/invoice_store.hpp"
#include "unit/sales/catalog_test_support.hpp"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace corvanta::test {

class InvoiceTest : public CatalogTest {
protected:
    void SetUp() override {
        CatalogTest::SetUp();
        customer_id = company("Acme Supply");
    }

    // The tax is an amount for the whole line, not a rate, and is taken as given.
    static InvoiceLineItem line(const std::string& description, double quantity, double price, double tax = 0,
                                std::optional<std::int64_t> product_id = std::nullopt) {
        InvoiceLineItem l;
        l.description = description;
        l.quantity = quantity;
        l.unit_price = price;
        l.tax_amount = Money::from_input(tax);
        l.product_id = product_id;
        return l;
    }
    Invoice invoice(InvoiceStatus status, std::vector<InvoiceLineItem> lines, double discount_percent = 0,
                    const std::string& date = "2025-03-01") const {
        Invoice inv;
        inv.customer_id = customer_id;
        inv.invoice_date = date;
        // A date far ahead keeps the invoice from falling overdue whenever the tests run.
        inv.due_date = "2099-12-31";
        inv.status = status;
        inv.discount_percent = discount_percent;
        // Lines are numbered from 1 in the order given, replacing any numbers they had.
        for (size_t i = 0; i < lines.size(); ++i) lines[i].line_order = static_cast<std::int32_t>(i + 1);
        inv.line_items = std::move(lines);
        return inv;
    }
    // A refusal marks the test failed but does not stop it: the caller carries on with a blank
    // invoice.
    Invoice created(const Invoice& inv) {
        auto r = sales::create_invoice(*db, inv);
        EXPECT_TRUE(r) << r.error().display();
        return r.value_or(Invoice{});
    }
    Invoice stored(std::int64_t id) {
        auto r = sales::load_invoice(*db, id);
        EXPECT_TRUE(r) << r.error().display();
        return r.value_or(Invoice{});
    }
    Payment payment(std::int64_t invoice_id, double amount, const std::string& date = "2025-03-10") const {
        Payment p;
        p.invoice_id = invoice_id;
        p.amount = Money::from_input(amount);
        p.payment_date = date;
        p.payment_method = "check";
        return p;
    }
    double on_hand(std::int64_t product_id) {
        return value<double>("SELECT quantity_on_hand FROM products WHERE id = ?1", product_id);
    }
    // "description|date" of every entry, oldest first.
    std::vector<std::string> entries() {
        // The guard is held until the rows have been copied out.
        auto g = db->lock();
        auto r = g->query_all("SELECT description || '|' || entry_date FROM journal_entries ORDER BY id",
                              [](const db::Row& row) { return row.get<std::string>(0); });
        EXPECT_TRUE(r);
        return r.value_or(std::vector<std::string>{});
    }
    std::int64_t last_entry() { return value<std::int64_t>("SELECT MAX(id) FROM journal_entries"); }

    // Zero until SetUp has stored the customer.
    std::int64_t customer_id = 0;
};

}  // namespace corvanta::test
