// Invoices on the ledger: the sales entry kept in step with the stored
// invoice, sales-tax rows, payments, voids and deletes.
#include "core/dates.hpp"
#include "services/inventory/stock_service.hpp"
#include "unit/sales/invoice_test_support.hpp"

#include <fmt/format.h>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

class InvoiceLedgerTest : public test::InvoiceTest {
protected:
    // INV-1000: 100 less 10 %, plus the 7.20 of tax typed on it.
    Invoice standard(InvoiceStatus status) { return invoice(status, {line("Consulting", 1, 100, 7.20)}, 10); }

    std::int64_t jurisdiction(const std::string& name) {
        return exec(fmt::format("INSERT INTO tax_jurisdictions (name, tax_rate) VALUES ('{}', 8.25)", name));
    }
    std::int64_t rate(const std::string& name, std::optional<std::int64_t> jurisdiction_id, bool is_default = false,
                      double percent = 8.25) {
        auto g = db->lock();
        EXPECT_TRUE(
            g->execute("INSERT INTO tax_rates (name, rate, is_default, jurisdiction_id) VALUES (?1, ?4, ?2, ?3)", name,
                       is_default ? 1 : 0, jurisdiction_id, percent));
        return g->last_insert_rowid();
    }
    // "jurisdiction:taxable:tax" per row.
    std::vector<std::string> tax_rows(std::int64_t invoice_id) {
        auto g = db->lock();
        auto r = g->query_all(
            "SELECT jurisdiction_id || ':' || printf('%.2f', taxable_amount) || ':' || "
            "printf('%.2f', tax_amount) FROM sales_tax_collected WHERE invoice_id = ?1 "
            "ORDER BY jurisdiction_id",
            [](const db::Row& row) { return row.get<std::string>(0); }, invoice_id);
        EXPECT_TRUE(r);
        return r.value_or(std::vector<std::string>{});
    }
};

TEST_F(InvoiceLedgerTest, DraftPostsNothingAndSentPostsTheSalesEntry) {
    Invoice draft = created(standard(InvoiceStatus::draft));
    EXPECT_FALSE(stored(*draft.id).journal_entry_id);
    EXPECT_EQ(count("journal_entries"), 0);

    Invoice sent = created(standard(InvoiceStatus::sent));
    EXPECT_EQ(draft.invoice_number, "INV-1000");
    EXPECT_EQ(sent.invoice_number, "INV-1001");
    EXPECT_EQ(sent.total, 97.20);
    ASSERT_TRUE(sent.journal_entry_id);
    EXPECT_EQ(stored(*sent.id).journal_entry_id, sent.journal_entry_id);
    EXPECT_THAT(lines_of(*sent.journal_entry_id), ElementsAre("1100:97.20:0.00", "4000:0.00:90.00", "2200:0.00:7.20"));
    EXPECT_THAT(entries(), ElementsAre("Invoice INV-1001 - Sales|2025-03-01"));
    EXPECT_EQ(value<std::int64_t>("SELECT MIN(line_order) * 10 + MAX(line_order) FROM journal_entry_lines"), 13);

    // Without tax two lines; with everything discounted nothing to post.
    Invoice untaxed = created(invoice(InvoiceStatus::sent, {line("Consulting", 1, 100)}, 10));
    EXPECT_THAT(lines_of(*untaxed.journal_entry_id), ElementsAre("1100:90.00:0.00", "4000:0.00:90.00"));
    auto free = sales::create_invoice(*db, invoice(InvoiceStatus::sent, {line("Gift", 1, 100)}, 100));
    ASSERT_FALSE(free);
    EXPECT_EQ(free.error().display(), "Validation error: Journal entry must have at least one line");
}

// Every save path (estimate conversion too) runs these before it writes;
// the page's own checks cover only the first two.
TEST_F(InvoiceLedgerTest, SavesRefuseAMissingCustomerOrAnEmptyLine) {
    Invoice no_customer = standard(InvoiceStatus::sent);
    no_customer.customer_id = 0;
    no_customer.line_items.clear();  // the customer is named first
    Invoice no_lines = standard(InvoiceStatus::sent);
    no_lines.line_items.clear();
    struct Case {
        Invoice invoice;
        const char* error;
    };
    const Case cases[] = {
        {no_customer, "Validation error: Customer is required"},
        {no_lines, "Validation error: At least one line item is required"},
        {invoice(InvoiceStatus::sent, {line("Consulting", 1, 100), line("", 1, 5)}),
         "Validation error: Line item description is required"},
        {invoice(InvoiceStatus::sent, {line("Consulting", 0, 100)}),
         "Validation error: Line item quantity must be positive"},
        {invoice(InvoiceStatus::sent, {line("Consulting", -2, 100)}),
         "Validation error: Line item quantity must be positive"},
    };
    const std::int64_t entries = count("journal_entries");
    for (const auto& c : cases) {
        auto r = sales::create_invoice_transaction(*db, c.invoice);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error().display(), c.error);
    }
    EXPECT_EQ(count("invoices"), 0);
    EXPECT_EQ(count("journal_entries"), entries);
}

TEST_F(InvoiceLedgerTest, ALedgerFailureLeavesNoRowMovementOrUsedNumber) {
    std::int64_t bolt = product("Bolt", 10);
    deactivate("2200");
    Invoice inv = standard(InvoiceStatus::sent);
    inv.line_items.push_back(line("Bolts", 3, 2, 0, bolt));
    auto r = sales::create_invoice(*db, inv);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Not found: Account 2200 not found");
    EXPECT_EQ(count("invoices"), 0);
    EXPECT_EQ(count("invoice_line_items"), 0);
    EXPECT_EQ(count("stock_adjustments"), 0);
    EXPECT_EQ(count("audit_log"), 0);
    EXPECT_DOUBLE_EQ(on_hand(bolt), 10);
    EXPECT_EQ(value<std::int64_t>("SELECT next_invoice_number FROM company_settings WHERE id = 1"), 1000);
}

TEST_F(InvoiceLedgerTest, AnEditKeepsAFittingEntryAndRepostsOneThatNoLongerFits) {
    Invoice inv = created(standard(InvoiceStatus::sent));
    const std::int64_t first = *inv.journal_entry_id;
    auto edit = [&](auto change) {
        Invoice e = stored(*inv.id);
        change(e);
        auto r = sales::update_invoice(*db, e);
        EXPECT_TRUE(r) << r.error().display();
        return stored(*inv.id).journal_entry_id.value_or(0);
    };
    // A tax of 7.204 is 7.20 to the half cent.
    EXPECT_EQ(edit([](Invoice& e) { e.line_items[0].tax_amount = Money::from_input(7.204); }), first);
    std::int64_t second = edit([](Invoice& e) { e.line_items[0].tax_amount = Money::from_cents(721); });
    EXPECT_NE(second, first);
    EXPECT_THAT(entries(), ElementsAre("Invoice INV-1000 - Sales|2025-03-01", "Reversal of Invoice INV-1000|2025-03-01",
                                       "Invoice INV-1000 - Sales|2025-03-01"));
    // The same total split otherwise between revenue and tax, or on
    // another date, is booked anew.
    std::int64_t third = edit([](Invoice& e) {
        e.line_items[0].tax_amount = Money{};
        e.line_items[0].unit_price = 100 + 7.21 / 0.9;
    });
    EXPECT_NE(third, second);
    EXPECT_THAT(lines_of(third), ElementsAre("1100:97.21:0.00", "4000:0.00:97.21"));
    std::int64_t fourth = edit([](Invoice& e) { e.invoice_date = "2025-04-02"; });
    EXPECT_NE(fourth, third);
    EXPECT_EQ(entries().back(), "Invoice INV-1000 - Sales|2025-04-02");
    EXPECT_EQ(balance_cents("1100"), 97.21);
    EXPECT_EQ(balance_cents("4000"), -97.21);
    EXPECT_EQ(balance_cents("2200"), 0);
}

TEST_F(InvoiceLedgerTest, BackToDraftReversesUnlessPaymentsRestOnTheEntry) {
    std::int64_t j = jurisdiction("Ohio");
    Invoice inv = standard(InvoiceStatus::sent);
    inv.line_items[0].tax_rate_id = rate("OH", j, false, 8);
    inv = created(inv);
    // Taxable: what was sold, 100.00 less 10 %; 90.00 x 8 % = 7.20.
    EXPECT_THAT(tax_rows(*inv.id), ElementsAre(fmt::format("{}:90.00:7.20", j)));

    Invoice draft = stored(*inv.id);
    draft.status = InvoiceStatus::draft;
    ASSERT_TRUE(sales::update_invoice(*db, draft));
    EXPECT_FALSE(stored(*inv.id).journal_entry_id);
    EXPECT_TRUE(tax_rows(*inv.id).empty());
    EXPECT_EQ(balance_cents("1100"), 0);

    // Once paid, the page's draft is refused and the entry stays.
    Invoice paid = created(standard(InvoiceStatus::sent));
    ASSERT_TRUE(sales::record_payment(*db, payment(*paid.id, 50)));
    Invoice back = stored(*paid.id);
    back.status = InvoiceStatus::draft;
    back.amount_paid = Money{};  // a stale copy
    auto r = sales::update_invoice(*db, back);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "Business rule violation: An invoice with payments can't be set back to draft; void it instead");
    Invoice after = stored(*paid.id);
    EXPECT_EQ(after.status, InvoiceStatus::partial);
    EXPECT_EQ(after.amount_paid, 50);
    EXPECT_EQ(after.balance_due, 47.20);
    EXPECT_TRUE(after.journal_entry_id);
    EXPECT_EQ(balance_cents("1100"), 47.20);
}

// The status follows the payments; one they contradict is refused with a
// text and the invoice stays as it was.
TEST_F(InvoiceLedgerTest, UpdateKeepsWhatWasPaidAndRefusesVoid) {
    struct Case {
        InvoiceStatus sent;
        double paid;
        InvoiceStatus expected;
        const char* refusal;
    };
    const Case cases[] = {
        {InvoiceStatus::paid, 0, InvoiceStatus::sent,
         "An invoice without payments can't be marked paid; record a payment"},
        {InvoiceStatus::partial, 0, InvoiceStatus::sent,
         "An invoice without payments can't be partly paid; record a payment"},
        {InvoiceStatus::overdue, 0, InvoiceStatus::overdue, nullptr},
        {InvoiceStatus::sent, 97.20, InvoiceStatus::paid, nullptr},
        {InvoiceStatus::paid, 20, InvoiceStatus::partial, nullptr},  // 77.20 still due
        {InvoiceStatus::draft, 20, InvoiceStatus::partial,
         "An invoice with payments can't be set back to draft; void it instead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", enum_text(c.sent), c.paid));
        Invoice inv = created(standard(InvoiceStatus::sent));
        if (c.paid > 0) {
            ASSERT_TRUE(sales::record_payment(*db, payment(*inv.id, c.paid)));
        }
        Invoice e = stored(*inv.id);
        e.status = c.sent;
        e.amount_paid = Money{};
        auto r = sales::update_invoice(*db, e);
        if (c.refusal) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().display(), std::string("Business rule violation: ") + c.refusal);
        } else {
            ASSERT_TRUE(r) << r.error().display();
            EXPECT_EQ(r->status, c.expected);
        }
        EXPECT_EQ(stored(*inv.id).status, c.expected);
        EXPECT_EQ(stored(*inv.id).amount_paid, c.paid);
    }
    Invoice inv = created(standard(InvoiceStatus::sent));
    Invoice to_void = stored(*inv.id);
    to_void.status = InvoiceStatus::void_;
    const std::string refusal = "Business rule violation: Void an invoice with Void; a void invoice cannot be edited";
    EXPECT_EQ(sales::update_invoice(*db, to_void).error().display(), refusal);
    ASSERT_TRUE(sales::void_invoice(*db, *inv.id));
    Invoice voided = stored(*inv.id);
    voided.status = InvoiceStatus::sent;
    EXPECT_EQ(sales::update_invoice(*db, voided).error().display(), refusal);
    EXPECT_EQ(stored(*inv.id).status, InvoiceStatus::void_);
}

TEST_F(InvoiceLedgerTest, AnEditBelowWhatWasPaidIsRefused) {
    // A form opened before a payment of 80 and saved at 30 after it.
    Invoice inv = created(invoice(InvoiceStatus::sent, {line("Work", 1, 100)}));
    Invoice stale = stored(*inv.id);
    ASSERT_TRUE(sales::record_payment(*db, payment(*inv.id, 80)));
    stale.line_items[0].unit_price = 30;
    auto r = sales::update_invoice(*db, stale);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Validation error: Total 30.00 is below the 80.00 already paid");
    Invoice kept = stored(*inv.id);
    EXPECT_EQ(kept.total, 100);
    EXPECT_EQ(kept.balance_due, 20);
    EXPECT_EQ(kept.status, InvoiceStatus::partial);
    // Down to exactly what was paid: paid, nothing due, stamped paid.
    EXPECT_FALSE(kept.paid_at);
    stale.line_items[0].unit_price = 80;
    auto edited = sales::update_invoice(*db, stale);
    ASSERT_TRUE(edited) << edited.error().display();
    EXPECT_TRUE(edited->paid_at);
    EXPECT_EQ(stored(*inv.id).status, InvoiceStatus::paid);
    EXPECT_EQ(stored(*inv.id).balance_due, 0);
    EXPECT_TRUE(stored(*inv.id).paid_at);
    // Raised again: partly paid, no longer stamped.
    Invoice raised = stored(*inv.id);
    raised.line_items[0].unit_price = 90;
    ASSERT_TRUE(sales::update_invoice(*db, raised));
    EXPECT_EQ(stored(*inv.id).status, InvoiceStatus::partial);
    EXPECT_FALSE(stored(*inv.id).paid_at);
}

TEST_F(InvoiceLedgerTest, ComputedFiguresAreRoundedOnceToTheCent) {
    struct Case {
        double quantity, price, line_discount, tax, document_discount;
        double line_total, subtotal, discount, total;
    };
    const Case cases[] = {
        // 1.5 x 285.16 less 10 % is 384.966.
        {1.5, 285.16, 10, 0, 0, 384.97, 384.97, 0, 384.97},
        // 12.5 % off 100.01 is 12.50125; a page's tax of 1.005 is 1.01,
        // and stays as typed: 87.51 + 1.01.
        {1, 100.01, 0, 1.005, 12.5, 101.02, 100.01, 12.50, 88.52},
        {3, 0.1, 0, 0, 0, 0.30, 0.30, 0, 0.30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        InvoiceLineItem l = line("Item", c.quantity, c.price, c.tax);
        l.discount_percent = c.line_discount;
        Invoice inv = created(invoice(InvoiceStatus::sent, {l}, c.document_discount));
        Invoice s = stored(*inv.id);
        EXPECT_EQ(s.line_items[0].line_total, c.line_total);
        EXPECT_EQ(s.subtotal, c.subtotal);
        EXPECT_EQ(s.discount_amount, c.discount);
        EXPECT_EQ(s.total, c.total);
        EXPECT_EQ(s.balance_due, c.total);
        EXPECT_EQ(balance_cents("1100"), value<Money>("SELECT MONEY_SUM(total) / 1e6 FROM invoices"));
    }
}

// Tax is owed on the price charged: each taxed line owes its rate on its
// share of the discounted amount, and the tax rows and 2200 hold what the
// invoice charges, each row's taxable what was sold after the discount.
TEST_F(InvoiceLedgerTest, TheInvoiceDiscountComesOffTheTaxToo) {
    const std::int64_t ohio = jurisdiction("Ohio");
    const std::int64_t oh = rate("OH", ohio);
    struct Case {
        double discount_percent;
        double subtotal, discount, tax, total;
        std::vector<std::string> line_taxes;  // on their shares, at 8.25 %
        double taxable;                       // the Ohio row's
    };
    // 240.00 taxed 19.80, 45.50 taxed 3.75375 (3.75), 100.00 untaxed (last).
    const Case cases[] = {
        {0, 385.50, 0, 23.55, 409.05, {"19.80", "3.75", "0.00"}, 285.50},
        // 5 % of 385.50 is 19.275, so 366.22 is sold: 240 x 0.95 = 228.00,
        // 45.50 x 0.95 = 43.225 (43.23), the untaxed line the rest, 94.99.
        // Tax 228.00 x 8.25 % = 18.81 and 43.23 x 8.25 % = 3.566475 (3.57):
        // 22.38, and 271.23 taxable; 366.22 + 22.38 = 388.60.
        {5, 385.50, 19.28, 22.38, 388.60, {"18.81", "3.57", "0.00"}, 271.23},
        {100, 385.50, 385.50, 0, 0, {"0.00", "0.00", "0.00"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.discount_percent);
        // Nothing charged has nothing to post: that one stays a draft.
        Invoice inv = invoice(c.total == 0 ? InvoiceStatus::draft : InvoiceStatus::sent,
                              {line("Design", 2, 120, 19.80), line("Prints", 1, 45.50, 3.75), line("Advice", 1, 100)},
                              c.discount_percent);
        inv.line_items[0].tax_rate_id = oh;
        inv.line_items[1].tax_rate_id = oh;
        Invoice s = stored(*created(inv).id);
        EXPECT_EQ(s.subtotal, c.subtotal);
        EXPECT_EQ(s.discount_amount, c.discount);
        EXPECT_EQ(s.tax_amount, c.tax);
        EXPECT_EQ(s.total, c.total);
        std::vector<std::string> taxes;
        taxes.reserve(s.line_items.size());
        for (const auto& l : s.line_items) taxes.push_back(fmt::format("{:.2f}", l.tax_amount.units()));
        EXPECT_EQ(taxes, c.line_taxes);
        if (c.total == 0) continue;
        EXPECT_THAT(lines_of(*s.journal_entry_id), ElementsAre(fmt::format("1100:{:.2f}:0.00", c.total),
                                                               fmt::format("4000:0.00:{:.2f}", c.subtotal - c.discount),
                                                               fmt::format("2200:0.00:{:.2f}", c.tax)));
        EXPECT_THAT(tax_rows(*s.id), ElementsAre(fmt::format("{}:{:.2f}:{:.2f}", ohio, c.taxable, c.tax)));
        // A save of the stored invoice takes the discount off once, not again.
        ASSERT_TRUE(sales::update_invoice(*db, s));
        EXPECT_EQ(stored(*s.id).total, c.total);
    }
}

// The sales-tax rows hold what was sold: 200.00 less 10 % is 180.00, taxed
// 180.00 x 8.25 % = 14.85; a line naming a rate is taxed at it, not at the
// 37.50 it was sent with (100.00 x 8.25 % = 8.25); an unknown rate or
// service is refused by name and nothing is stored.
TEST_F(InvoiceLedgerTest, TaxRowsHoldTheSalesAfterTheDiscountAtTheLinesRates) {
    const std::int64_t ohio = jurisdiction("Ohio");
    const std::int64_t oh = rate("OH", ohio);
    Invoice discounted = invoice(InvoiceStatus::sent, {line("Chairs", 2, 100)}, 10);
    discounted.line_items[0].tax_rate_id = oh;
    Invoice s = stored(*created(discounted).id);
    EXPECT_EQ(s.line_items[0].tax_amount, 14.85);  // the line's, after its share of the discount
    EXPECT_EQ(s.tax_amount, 14.85);
    EXPECT_EQ(s.total, 194.85);
    EXPECT_THAT(tax_rows(*s.id), ElementsAre(fmt::format("{}:180.00:14.85", ohio)));

    Invoice overtaxed = invoice(InvoiceStatus::sent, {line("Table", 1, 100, 37.50)});
    overtaxed.line_items[0].tax_rate_id = oh;
    Invoice o = stored(*created(overtaxed).id);
    EXPECT_EQ(o.line_items[0].tax_amount, 8.25);
    EXPECT_EQ(o.total, 108.25);
    EXPECT_THAT(lines_of(*o.journal_entry_id), ElementsAre("1100:108.25:0.00", "4000:0.00:100.00", "2200:0.00:8.25"));

    const auto invoices = count("invoices");
    Invoice unknown_rate = invoice(InvoiceStatus::sent, {line("Table", 1, 100)});
    unknown_rate.line_items[0].tax_rate_id = 4242;
    auto r = sales::create_invoice(*db, unknown_rate);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Not found: Tax rate 4242 not found");
    Invoice unknown_service = invoice(InvoiceStatus::sent, {line("Table", 1, 100)});
    unknown_service.line_items[0].service_id = 77;
    r = sales::create_invoice(*db, unknown_service);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Not found: Service 77 not found");
    EXPECT_EQ(count("invoices"), invoices);
}

TEST_F(InvoiceLedgerTest, PaymentsSettleTheReceivable) {
    Invoice inv = created(standard(InvoiceStatus::sent));
    ASSERT_TRUE(sales::record_payment(*db, payment(*inv.id, 50)));
    Invoice part = stored(*inv.id);
    EXPECT_EQ(part.status, InvoiceStatus::partial);
    EXPECT_EQ(part.amount_paid, 50);
    EXPECT_EQ(part.balance_due, 47.20);
    EXPECT_FALSE(part.paid_at);
    EXPECT_THAT(lines_of(last_entry()), ElementsAre("1010:50.00:0.00", "1100:0.00:50.00"));
    EXPECT_EQ(entries().back(), "Payment for Invoice INV-1000|2025-03-10");
    ASSERT_TRUE(sales::record_payment(*db, payment(*inv.id, 47.20, "2025-03-12")));
    Invoice paid = stored(*inv.id);
    EXPECT_EQ(paid.status, InvoiceStatus::paid);
    EXPECT_TRUE(paid.paid_at);
    EXPECT_EQ(balance_cents("1100"), 0);
    EXPECT_EQ(balance_cents("1010"), 97.20);

    // Paid before it was sent: issued first, then the payment.
    Invoice draft = created(standard(InvoiceStatus::draft));
    ASSERT_TRUE(sales::record_payment(*db, payment(*draft.id, 10)));
    auto all = entries();
    EXPECT_THAT(std::vector<std::string>(all.end() - 2, all.end()),
                ElementsAre("Invoice INV-1001 - Sales|2025-03-01", "Payment for Invoice INV-1001|2025-03-10"));
    EXPECT_EQ(stored(*draft.id).status, InvoiceStatus::partial);
}

TEST_F(InvoiceLedgerTest, TaxRowsPerJurisdiction) {
    std::int64_t ohio = jurisdiction("Ohio");
    std::int64_t a = rate("A Ohio state", ohio);
    std::int64_t loose = rate("C no jurisdiction", std::nullopt);
    Invoice inv = invoice(InvoiceStatus::sent, {line("One", 1, 100, 5), line("Two", 2, 50, 3), line("Three", 1, 10, 1),
                                                line("Four", 1, 40, 2), line("Five", 1, 1, 4)});
    inv.line_items[0].tax_rate_id = a;
    inv.line_items[1].tax_rate_id = rate("B Ohio county", ohio, true);
    inv.line_items[2].tax_rate_id = loose;
    // Four has no rate: it is reported under the default (B) and keeps none.
    inv.line_items[4].tax_rate_id = a;
    inv = created(inv);
    // One, Two and Five are taxed at their rate whatever they were sent with:
    // 100 x 8.25 % = 8.25 twice and 1 x 8.25 % = 0.0825 (0.08); Four keeps
    // its 2.00 typed by hand: 18.58 on 100 + 100 + 40 + 1 = 241.00.
    EXPECT_THAT(tax_rows(*inv.id), ElementsAre(fmt::format("{}:241.00:18.58", ohio)));
    EXPECT_EQ(value<std::int64_t>("SELECT tax_rate_id IS NULL FROM invoice_line_items WHERE description = 'Four'"), 1);
}

TEST_F(InvoiceLedgerTest, VoidAfterPaymentBringsEveryAccountBack) {
    std::int64_t bolt = product("Bolt", 10);
    std::int64_t ohio = jurisdiction("Ohio");
    Invoice inv = standard(InvoiceStatus::sent);
    inv.line_items[0].tax_rate_id = rate("OH", ohio);
    inv.line_items.push_back(line("Bolts", 3, 0, 0, bolt));
    inv = created(inv);
    ASSERT_TRUE(sales::record_payment(*db, payment(*inv.id, 50)));
    EXPECT_DOUBLE_EQ(on_hand(bolt), 7);

    ASSERT_TRUE(sales::void_invoice(*db, *inv.id));
    Invoice v = stored(*inv.id);
    EXPECT_EQ(v.status, InvoiceStatus::void_);
    EXPECT_EQ(v.amount_paid, 0);
    EXPECT_EQ(v.balance_due, 0);
    EXPECT_FALSE(v.journal_entry_id);
    EXPECT_DOUBLE_EQ(on_hand(bolt), 10);
    EXPECT_TRUE(tax_rows(*inv.id).empty());
    for (const char* account : {"1100", "4000", "2200", "1010"}) EXPECT_EQ(balance_cents(account), 0) << account;
    auto all = entries();
    EXPECT_THAT(std::vector<std::string>(all.end() - 2, all.end()),
                ElementsAre("Void Invoice INV-1000|2025-03-01",
                            "Refund for voided Invoice INV-1000|" + dates::local_today_iso()));
    EXPECT_THAT(lines_of(last_entry()), ElementsAre("1100:50.00:0.00", "1010:0.00:50.00"));

    // Again: nothing moves, one more audit row.
    auto before = count("journal_entries");
    ASSERT_TRUE(sales::void_invoice(*db, *inv.id));
    EXPECT_EQ(count("journal_entries"), before);
    EXPECT_DOUBLE_EQ(on_hand(bolt), 10);
    auto audit = audit_rows();
    EXPECT_EQ(audit.back(),
              fmt::format(R"(invoices|{}|UPDATE|{{"invoice_number":"INV-1000"}}|{{"action":"void","refunded":0.0}})",
                          *inv.id));
    EXPECT_EQ(audit[audit.size() - 2],
              fmt::format(R"(invoices|{}|UPDATE|{{"invoice_number":"INV-1000"}}|{{"action":"void","refunded":50.0}})",
                          *inv.id));

    // A fraction of a cent is never paid, so never refunded.
    Invoice small = created(standard(InvoiceStatus::sent));
    auto sub_cent = sales::record_payment(*db, payment(*small.id, 0.004));
    ASSERT_FALSE(sub_cent);
    EXPECT_EQ(sub_cent.error().display(), "Validation error: Payment amount must be in whole cents");
    before = count("journal_entries");
    ASSERT_TRUE(sales::void_invoice(*db, *small.id));
    EXPECT_EQ(count("journal_entries"), before + 1);
    EXPECT_EQ(stored(*small.id).amount_paid, 0);
}

// The refund is dated the day the user names and goes out of each cash
// account the payments' entries brought the money into.
TEST_F(InvoiceLedgerTest, VoidRefundsOnTheChosenDateOutOfEachPaymentsAccount) {
    std::int64_t bolt = product("Bolt", 10);
    // 100 less 10 % is 90.00, with 7.20 of tax typed: 97.20.
    Invoice inv = created(invoice(InvoiceStatus::sent, {line("Consulting", 1, 100, 7.20), line("Bolts", 2, 0, 0, bolt)},
                                  10, "2025-08-01"));
    ASSERT_TRUE(sales::record_payment(*db, payment(*inv.id, 50, "2025-08-10")));
    auto second = sales::record_payment(*db, payment(*inv.id, 30, "2025-08-20"));
    ASSERT_TRUE(second && second->id);
    // A payment whose entry took the money into savings (1020), as a file
    // may hold it.
    exec(fmt::format("UPDATE journal_entry_lines SET account_id = {} WHERE account_id = {} AND journal_entry_id = "
                     "(SELECT journal_entry_id FROM payments WHERE id = {})",
                     account("1020"), account("1010"), *second->id));
    const std::int64_t before = count("journal_entries");

    struct Refusal {
        const char* date;
        const char* error;
    };
    const Refusal refusals[] = {
        {"2025-07-31", "Validation error: Refund date cannot be before the invoice date"},
        // After the first payment but the day before the second came in.
        {"2025-08-19",
         "Validation error: Refund date cannot be before 2025-08-20, the date of the last payment it returns"},
        {"2025-13-01", "Validation error: Refund date must be a valid date in YYYY-MM-DD format"},
    };
    for (const auto& r : refusals) {
        auto refused = sales::void_invoice(*db, *inv.id, r.date);
        ASSERT_FALSE(refused) << r.date;
        EXPECT_EQ(refused.error().display(), r.error);
        // Nothing moved: 80.00 paid of 97.20, stock still out, no entry.
        Invoice kept = stored(*inv.id);
        EXPECT_EQ(kept.status, InvoiceStatus::partial);
        EXPECT_EQ(kept.amount_paid, 80);
        EXPECT_EQ(kept.balance_due, Money::from_input(17.20));
        EXPECT_DOUBLE_EQ(on_hand(bolt), 8);
        EXPECT_EQ(count("journal_entries"), before);
    }

    ASSERT_TRUE(sales::void_invoice(*db, *inv.id, "2025-09-15"));
    EXPECT_EQ(entries().back(), "Refund for voided Invoice INV-1000|2025-09-15");
    // The 80.00 paid back onto receivables, 50.00 out of 1010, 30.00 out of 1020.
    EXPECT_THAT(lines_of(last_entry()), ElementsAre("1100:80.00:0.00", "1010:0.00:50.00", "1020:0.00:30.00"));
    // Receivables: +97.20 sale, -80.00 paid, -97.20 reversal, +80.00 refund.
    EXPECT_EQ(balance_cents("1100"), 0);
    EXPECT_DOUBLE_EQ(on_hand(bolt), 10);
}

TEST_F(InvoiceLedgerTest, DeleteOnlyWhatWasNeverIssued) {
    std::int64_t bolt = product("Bolt", 10), nut = product("Nut", 10);
    Invoice draft = created(invoice(InvoiceStatus::draft, {line("Bolts", 2, 1, 0, bolt), line("Nuts", 3, 1, 0, nut)}));
    EXPECT_DOUBLE_EQ(on_hand(bolt), 10);  // a draft holds no stock
    // One saved when drafts still took their goods gives them back.
    ASSERT_TRUE(inventory::change_product_stock(*db, nut, -3, "sale", "invoice", draft.id, std::nullopt));
    ASSERT_TRUE(sales::delete_invoice(*db, *draft.id));
    EXPECT_DOUBLE_EQ(on_hand(bolt), 10);
    EXPECT_DOUBLE_EQ(on_hand(nut), 10);
    EXPECT_EQ(count("invoice_line_items"), 0);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM stock_adjustments WHERE adjustment_type = 'delete'"), 1);
    EXPECT_EQ(audit_rows().back(),
              fmt::format(R"(invoices|{}|DELETE|{{"invoice_number":"INV-1000","total":5.0}}|NULL)", *draft.id));

    const std::string issued = "This invoice has been issued or has payments and can't be deleted. Void it instead "
                               "\u2014 that reverses its accounting entries.";
    Invoice sent = created(standard(InvoiceStatus::sent));
    EXPECT_EQ(sales::delete_invoice(*db, *sent.id).error().display(), issued);
    Invoice voided = created(invoice(InvoiceStatus::draft, {line("Bolts", 2, 1, 0, bolt)}));
    ASSERT_TRUE(sales::void_invoice(*db, *voided.id));
    EXPECT_EQ(sales::delete_invoice(*db, *voided.id).error().display(),
              "A void invoice can't be deleted; it stays on record.");
    EXPECT_DOUBLE_EQ(on_hand(bolt), 10);  // returned once, by the void

    // The estimate it came from still names it: refused, restock undone.
    std::int64_t est = insert_estimate(customer_id);
    Invoice converted = created(invoice(InvoiceStatus::draft, {line("Bolts", 4, 1, 0, bolt)}));
    ASSERT_TRUE(inventory::change_product_stock(*db, bolt, -4, "sale", "invoice", converted.id, std::nullopt));
    exec(fmt::format("UPDATE estimates SET converted_to_invoice_id = {} WHERE id = {}", *converted.id, est));
    auto r = sales::delete_invoice(*db, *converted.id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Database error: FOREIGN KEY constraint failed");
    EXPECT_DOUBLE_EQ(on_hand(bolt), 6);
    EXPECT_EQ(count("invoices"), 3);

    // An unknown id deletes nothing and still leaves its audit row.
    ASSERT_TRUE(sales::delete_invoice(*db, 4242));
    EXPECT_EQ(audit_rows().back(), "invoices|4242|DELETE||NULL");
}

// Stock moves with the sale, as the ledger entry does: a draft holds none,
// issuing takes the goods, an edit of an issued invoice moves the
// difference, back to draft returns them, a payment on a draft issues it,
// and a void returns what was taken.
TEST_F(InvoiceLedgerTest, StockMovesWithTheSaleNotTheDraft) {
    std::int64_t bolt = product("Bolt", 54);
    Invoice inv = created(invoice(InvoiceStatus::draft, {line("Bolts", 10, 1, 0, bolt)}));
    EXPECT_DOUBLE_EQ(on_hand(bolt), 54);
    Invoice e = stored(*inv.id);
    e.status = InvoiceStatus::sent;
    ASSERT_TRUE(sales::update_invoice(*db, e));
    EXPECT_DOUBLE_EQ(on_hand(bolt), 44);
    e = stored(*inv.id);
    ASSERT_TRUE(sales::update_invoice(*db, e));  // saved unchanged: nothing moves
    e.line_items[0].quantity = 12;
    ASSERT_TRUE(sales::update_invoice(*db, e));
    EXPECT_DOUBLE_EQ(on_hand(bolt), 42);
    e = stored(*inv.id);
    e.status = InvoiceStatus::draft;
    ASSERT_TRUE(sales::update_invoice(*db, e));
    EXPECT_DOUBLE_EQ(on_hand(bolt), 54);
    ASSERT_TRUE(sales::record_payment(*db, payment(*inv.id, 1)));  // paid as a draft: issued
    EXPECT_DOUBLE_EQ(on_hand(bolt), 42);
    ASSERT_TRUE(sales::void_invoice(*db, *inv.id));
    EXPECT_DOUBLE_EQ(on_hand(bolt), 54);
    auto g = db->lock();
    auto moves = g->query_all("SELECT adjustment_type || ':' || quantity_change FROM stock_adjustments "
                              "WHERE reference_type = 'invoice' ORDER BY id",
                              [](const db::Row& r) { return r.get<std::string>(0); });
    ASSERT_TRUE(moves);
    EXPECT_THAT(*moves, ElementsAre("sale:-10.0", "invoice_edit:10.0", "sale:-12.0", "invoice_edit:12.0", "sale:-12.0",
                                    "void:12.0"));
}

}  // namespace
