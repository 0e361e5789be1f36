// The reports summed from documents: income per customer, expense per
// vendor, margins per product and service, and the 1099 payments. The
// documents are made through the invoice, bill and catalog services.
#include "db/derived_schema.hpp"
#include "db/document_status.hpp"
#include "services/purchases/bill_service.hpp"
#include "services/purchases/vendor_service.hpp"
#include "services/reports/financial_statements.hpp"
#include "services/reports/party.hpp"
#include "services/sales/service_items.hpp"
#include "unit/sales/invoice_test_support.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <map>

using namespace corvanta;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Checks the income, expense, margin and 1099 reports against figures worked out by hand and
// against plain SQL sums over the same rows. The fixture's helpers write parties, items, invoices,
// bills and payments through the services into the database behind db and hand back row ids, which
// later steps use to pay, void or edit the documents. The reports are then read by direct calls or
// as commands with JSON arguments. Two longer tests also edit rows with plain SQL, rebuild a
// dropped summary table and compare its rows with those kept along the way.
class PartyReportTest : public test::InvoiceTest {
protected:
    // Sets no company name, so the report has to build the customer's name from whichever parts
    // are given: "Ada" alone, or "Bo Lee". A failed insert is recorded without ending the test,
    // and 0 comes back as the id.
    std::int64_t person(std::optional<std::string> first, std::optional<std::string> last) {
        Customer c;
        c.first_name = std::move(first);
        c.last_name = std::move(last);
        auto id = sales::insert_customer(*db, c);
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }
    // An invoice of one line for `total`, in the given state: paid and
    // partial ones get payments, void ones are voided after issue.
    std::int64_t invoice_for(std::int64_t customer, const std::string& date, double total,
                             const std::string& state = "sent", double still_due = -1) {
        // Only "draft" changes how the invoice is made. Paid, partial and void ones start out as
        // sent, because the payment or the voiding below is a second step on an issued invoice.
        Invoice inv =
            invoice(state == "draft" ? InvoiceStatus::draft : InvoiceStatus::sent, {line("Work", 1, total)}, 0, date);
        inv.customer_id = customer;
        std::int64_t id = created(inv).id.value_or(0);
        if (state == "paid") {
            EXPECT_TRUE(sales::record_payment(*db, payment(id, total, date)));
        }
        if (state == "partial") {
            // Pays whatever is not to stay open: 500 with 200 still due records a payment of 300.
            // A caller asking for "partial" must pass still_due, since the default of -1 would
            // make the payment one more than the total.
            EXPECT_TRUE(sales::record_payment(*db, payment(id, total - still_due, date)));
        }
        if (state == "void") {
            EXPECT_TRUE(sales::void_invoice(*db, id));
        }
        return id;
    }
    // For invoices whose lines matter, where invoice_for only needs a total. The default date lies
    // in March 2025, the period the margin tests ask for.
    std::int64_t sale(std::vector<InvoiceLineItem> lines, InvoiceStatus status = InvoiceStatus::sent,
                      const std::string& date = "2025-03-01") {
        return created(invoice(status, std::move(lines), 0, date)).id.value_or(0);
    }
    // The product gets just what the margin report shows or computes with: a name, a SKU that may
    // be missing, and the cost price. Inventory tracking is switched off, so the test can sell 100
    // units without first setting up stock.
    std::int64_t priced_product(const std::string& name, double cost, std::optional<std::string> sku) {
        Product p;
        p.name = name;
        p.sku = std::move(sku);
        p.cost_price = cost;
        p.track_inventory = false;
        auto id = sales::insert_product(*db, p);
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }
    std::int64_t service(const std::string& name) {
        Service s;
        s.name = name;
        auto id = sales::insert_service(*db, s);
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }
    // The 0 is the line's tax amount, so the line's revenue is simply quantity times price.
    static InvoiceLineItem of_product(std::int64_t product, double quantity, double price) {
        return line("Goods", quantity, price, 0, product);
    }
    // The service is linked on the finished line and no product is passed, so the line counts
    // under services alone.
    static InvoiceLineItem of_service(std::int64_t id, double quantity, double price) {
        InvoiceLineItem l = line("Hours", quantity, price);
        l.service_id = id;
        return l;
    }

    // The defaults give an active vendor outside the 1099 report; a test that wants one in it has
    // to pass eligible as true.
    std::int64_t supplier(const std::string& name, bool eligible = false, bool active = true,
                          std::optional<std::string> tax_id = std::nullopt) {
        Vendor v;
        v.company_name = name;
        v.is_1099_eligible = eligible;
        v.is_active = active;
        v.tax_id = std::move(tax_id);
        auto id = purchases::create_vendor(*db, v);
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }
    // Makes a bill with one expense line and no tax, due on the day it is dated. The number comes
    // from a counter, so several bills in one test stay distinct.
    std::int64_t bill_for(std::int64_t vendor, const std::string& date, double total) {
        Bill b;
        b.bill_number = fmt::format("B-{}", ++bills_);
        b.vendor_id = vendor;
        b.bill_date = date;
        b.due_date = date;
        // Subtotal, total and open balance start out equal, and the single line below carries the
        // same rounded amount, so header and line agree and nothing counts as paid yet.
        b.subtotal = b.total = b.balance_due = Money::round(total);
        BillLineItem l;
        l.account_id = account("5000");
        l.description = "Supplies";
        l.unit_price = total;
        l.line_total = Money::round(total);
        b.line_items = {l};
        auto id = purchases::create_bill(*db, b);
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }
    // The date goes into the failure message because a test may record many payments, and the date
    // tells which of them was refused.
    void pay_bill(std::int64_t bill, double amount, const std::string& date) {
        BillPayment p;
        p.bill_id = bill;
        p.amount = Money::round(amount);
        p.payment_date = date;
        auto r = purchases::record_bill_payment(*db, p);
        EXPECT_TRUE(r) << date << ": " << r.error().message;
    }
    // Last bill number handed out. The test framework builds a new fixture object for each test,
    // so numbering starts again at B-1.
    int bills_ = 0;
};

TEST_F(PartyReportTest, IncomeCountsIssuedInvoicesOfTheRangePerCustomer) {
    std::int64_t acme = customer_id;  // "Acme Supply"
    std::int64_t ada = person("Ada", std::nullopt);
    std::int64_t bo = person("Bo", "Lee");
    // Acme's three counted invoices come to 100 + 500 + 500 = 1100, with 500 + 300 = 800 paid and
    // 100 + 200 = 300 open. The four of 1000 that follow must stay out, and a single one slipping
    // in would more than double the 100 or show plainly in the sum.
    invoice_for(acme, "2025-01-01", 100);                   // on the start
    invoice_for(acme, "2025-03-31", 500, "paid");           // on the end
    invoice_for(acme, "2025-02-10", 500, "partial", 200);
    invoice_for(acme, "2024-12-31", 1000);                  // a day before
    invoice_for(acme, "2025-04-01", 1000);                  // a day after
    invoice_for(acme, "2025-02-01", 1000, "draft");
    invoice_for(acme, "2025-02-01", 1000, "void");
    invoice_for(ada, "2025-02-01", 800);
    // Amounts with cents that binary floating point cannot hold exactly: 300.10 + 0.20 must print
    // as 300.3, with no stray digits.
    invoice_for(bo, "2025-02-01", 300.10);
    invoice_for(bo, "2025-02-02", 0.20, "paid");

    IncomeByCustomerReport r = reports::income_by_customer(*db, "2025-01-01", "2025-03-31").value();
    std::vector<std::string> rows;
    rows.reserve(r.customers.size());
    for (const auto& c : r.customers)
        rows.push_back(fmt::format("{}|{}|{}|{}|{}", c.customer_name, c.invoice_count, c.total_invoiced, c.total_paid,
                                   c.outstanding));
    // ElementsAre also checks the order of the rows, which here runs from the largest invoiced
    // amount to the smallest.
    EXPECT_THAT(rows, ElementsAre("Acme Supply|3|1100|800|300", "Ada|1|800|0|800", "Bo Lee|2|300.3|0.2|300.1"));
    // 1100 + 800 + 300.30 over the three customers.
    EXPECT_EQ(r.total_income, 2200.3);
    EXPECT_EQ(r.start_date, "2025-01-01");

    // A year without invoices and a range whose start lies after its end are both answered with an
    // empty report and a zero total, not with an error.
    for (auto [start, end] : {std::pair{"2026-01-01", "2026-12-31"}, {"2025-03-31", "2025-01-01"}}) {
        IncomeByCustomerReport none = reports::income_by_customer(*db, start, end).value();
        EXPECT_THAT(none.customers, IsEmpty());
        EXPECT_EQ(none.total_income, 0);
    }
}

TEST_F(PartyReportTest, InvoicedIsWhatTheCustomerIsBilledAndMarginsLeaveTheSalesTaxOut) {
    std::int64_t heater = priced_product("Heater", 400, "H-1");
    std::int64_t install = service("Install");
    InvoiceLineItem fitting = line("Hours", 2, 60, 8.4);
    fitting.service_id = install;
    // Heater 650 + 45.50 tax and two hours at 60 + 8.40 tax: 695.50 + 128.40 = 823.90 billed.
    std::int64_t first = sale({line("Heater", 1, 650, 45.5, heater), fitting});
    // 10 % off a document of 200.00 with the 14.40 of tax owed on the 180.00
    // charged, typed: 194.40 billed.
    created(invoice(InvoiceStatus::sent, {line("Advice", 1, 200, 14.40)}, 10));
    ASSERT_TRUE(sales::record_payment(*db, payment(first, 500, "2025-03-05")));

    // Both invoices belong to the fixture's one customer, so the report has a single row holding
    // the two together.
    IncomeByCustomerReport income = reports::income_by_customer(*db, "2025-03-01", "2025-03-31").value();
    ASSERT_EQ(income.customers.size(), 1u);
    const CustomerIncome& c = income.customers[0];
    // Billed with the tax, 823.90 + 194.40: what was paid and what is open.
    EXPECT_EQ(c.total_invoiced, 1018.3);
    EXPECT_EQ(c.total_paid, 500);
    // 1018.30 billed less the 500 paid on the first invoice; the second is wholly open.
    EXPECT_EQ(c.outstanding, 518.3);
    EXPECT_EQ(c.total_paid + c.outstanding, c.total_invoiced);
    EXPECT_EQ(income.total_income, 1018.3);

    // The same invoices seen without tax: heater 650 less its cost of 400 gives 250, and the
    // service keeps its whole 120. The "Advice" line names neither product nor service, so its 200
    // appears in no row and in neither total: 650 + 120 = 770 and 250 + 120 = 370.
    ProfitMarginReport margins = reports::profit_margin(*db, "2025-03-01", "2025-03-31").value();
    ASSERT_EQ(margins.products.size(), 1u);
    EXPECT_EQ(margins.products[0].total_revenue, 650);
    EXPECT_EQ(margins.products[0].gross_profit, 250);
    ASSERT_EQ(margins.services.size(), 1u);
    EXPECT_EQ(margins.services[0].total_revenue, 120);
    EXPECT_EQ(margins.total_revenue, 770);
    EXPECT_EQ(margins.total_profit, 370);
}

TEST_F(PartyReportTest, ExpenseCountsBillsOfTheRangePerVendorVoidLeftOut) {
    std::int64_t small = supplier("Small Parts");
    std::int64_t big = supplier("Big Build");
    bill_for(small, "2025-01-01", 300);
    std::int64_t paid = bill_for(small, "2025-03-31", 200);
    // Paid after the range has ended. The bill's own date decides whether it is counted, and what
    // was paid on it counts whenever the payment was made, so the 200 still shows as paid.
    pay_bill(paid, 200, "2025-04-02");
    std::int64_t partial = bill_for(big, "2025-02-01", 800);
    pay_bill(partial, 250.5, "2025-02-03");
    // The voided bill and the two outside the range are 5000 each, far above the real amounts, so
    // one counted by mistake could not go unnoticed.
    std::int64_t voided = bill_for(big, "2025-02-01", 5000);
    ASSERT_TRUE(purchases::void_bill(*db, voided));
    bill_for(big, "2024-12-31", 5000);
    bill_for(small, "2025-04-01", 5000);

    const std::string range = R"({"startDate": "2025-01-01", "endDate": "2025-03-31"})";
    // The reply's keys in their order.
    EXPECT_THAT(call("get_expense_by_vendor", range).text,
                StartsWith(fmt::format(R"({{"start_date":"2025-01-01","end_date":"2025-03-31","vendors":[)"
                                       R"({{"vendor_id":{},"vendor_name":"Big Build","bill_count":1,)"
                                       R"("total_amount":800.0,"paid_amount":250.5,"outstanding":549.5}},)",
                                       big)));
    json::Value r = call_ok("get_expense_by_vendor", range);
    // Fatal on purpose: the checks below index into the second vendor. Big Build comes first with
    // 800, Small Parts second with 300 + 200 = 500.
    ASSERT_EQ(r["vendors"].size(), 2u);
    EXPECT_EQ(r["vendors"][1]["vendor_name"], "Small Parts");
    EXPECT_EQ(r["vendors"][1]["bill_count"], 2);
    EXPECT_EQ(r["vendors"][1]["paid_amount"], 200);
    // 800 + 300 + 200, voided and out-of-range bills left out.
    EXPECT_EQ(r["total_expenses"], 1300);
}

TEST_F(PartyReportTest, MarginsCostProductsAtTodaysPriceAndServicesAtNothing) {
    std::int64_t widget = priced_product("Widget", 6, "W-1");
    // Given away at price 0 but costing 2.50 each, and without a SKU: the case of a loss on no
    // revenue.
    std::int64_t freebie = priced_product("Freebie", 2.5, std::nullopt);
    std::int64_t setup = service("Setup");
    // The free-text line of 999 links to no product or service, so the margins must pass over it
    // entirely, totals included.
    sale({of_product(widget, 10, 10), of_service(setup, 2, 125), line("Free text", 1, 999), of_product(freebie, 4, 0)});
    // From here on, a draft, a voided invoice and one dated the day after the period. Each sells
    // 100 widgets at 10, so counting one of them would lift the widget revenue from 100 to 1100.
    sale({of_product(widget, 100, 10)}, InvoiceStatus::draft);
    std::int64_t voided = sale({of_product(widget, 100, 10), of_service(setup, 1, 1000)});
    ASSERT_TRUE(sales::void_invoice(*db, voided));
    sale({of_product(widget, 100, 10)}, InvoiceStatus::sent, "2025-04-01");

    ProfitMarginReport r = reports::profit_margin(*db, "2025-03-01", "2025-03-31").value();
    ASSERT_EQ(r.products.size(), 2u);
    const ProfitMarginItem& w = r.products[0];
    EXPECT_EQ(w.name, "Widget");
    EXPECT_EQ(w.sku_or_code, "W-1");
    EXPECT_EQ(w.units_sold, 10);
    EXPECT_EQ(w.total_revenue, 100);
    EXPECT_EQ(w.total_cost, 60);
    EXPECT_EQ(w.gross_profit, 40);
    // 10 units sold at 10 bring 100 and cost 10 × 6 = 60, which leaves 40 of 100, or 40 percent.
    EXPECT_EQ(w.profit_margin_pct, 40);
    const ProfitMarginItem& f = r.products[1];
    EXPECT_EQ(f.sku_or_code, std::nullopt);
    EXPECT_EQ(f.total_revenue, 0);
    // Four units at no price still cost 4 × 2.50 = 10, so the profit falls below zero.
    EXPECT_EQ(f.gross_profit, -10);
    // With no revenue there is nothing to divide by, and the margin is reported as 0 instead of an
    // infinity or an undefined number.
    EXPECT_EQ(f.profit_margin_pct, 0);
    ASSERT_EQ(r.services.size(), 1u);
    EXPECT_EQ(r.services[0].total_revenue, 250);
    EXPECT_EQ(r.services[0].total_cost, 0);
    EXPECT_EQ(r.services[0].gross_profit, 250);
    // Services carry no cost, so the 2 × 125 = 250 is profit throughout and the margin is 100
    // percent.
    EXPECT_EQ(r.services[0].profit_margin_pct, 100);
    EXPECT_EQ(r.services[0].item_type, "service");
    EXPECT_EQ(r.total_revenue, 350);
    EXPECT_EQ(r.total_cost, 70);
    EXPECT_EQ(r.total_profit, 280);
    // Taken from the totals, not averaged over the rows: 280 of 350 is 80 percent, while the three
    // row percentages would average under 47.
    EXPECT_EQ(r.overall_margin_pct, 80);

    // The present cost price costs past sales too.
    Product repriced = sales::load_product(*db, widget).value();
    repriced.cost_price = 8.5;
    ASSERT_TRUE(sales::update_product(*db, repriced));
    ProfitMarginReport later = reports::profit_margin(*db, "2025-03-01", "2025-03-31").value();
    // The same ten units now cost 10 × 8.50 = 85, although the invoice itself was not touched;
    // that leaves 15 of 100.
    EXPECT_EQ(later.products[0].total_cost, 85);
    EXPECT_EQ(later.products[0].profit_margin_pct, 15);

    // Start after end again: empty lists, and an overall margin of 0 where the revenue to divide
    // by is 0.
    ProfitMarginReport none = reports::profit_margin(*db, "2025-03-31", "2025-03-01").value();
    EXPECT_THAT(none.products, IsEmpty());
    EXPECT_THAT(none.services, IsEmpty());
    EXPECT_EQ(none.overall_margin_pct, 0);
}

// A period's whole months are summed from what is kept per month, its
// other days from the lines. Through every write that moves a line in or
// out (issue, payment, void, a draft, a new date, lines edited, replaced
// and deleted, an invoice deleted, dates without a month) the kept sums
// equal those made afresh from the lines, and each period's margins equal
// the plain sums of its lines.
TEST_F(PartyReportTest, WholeMonthsAgreeWithTheLinesThroughEveryWrite) {
    const std::int64_t widget = priced_product("Widget", 6, "W-1"), gadget = priced_product("Gadget", 2, "G-1");
    const std::int64_t setup = service("Setup");
    // One line linked to a product and a service at once. It has to count in full under each, 2
    // units and 14.50 for the gadget and the same again for the setup.
    InvoiceLineItem both = of_product(gadget, 2, 7.25);
    both.service_id = setup;
    // Invoice ids by the date each was first given. The keys stay as they are when an invoice is
    // dated again below, so at["2025-06-30"] soon means an invoice of August.
    std::map<std::string, std::int64_t> at;
    for (const char* date : {"2024-12-31", "2025-01-01", "2025-01-31", "2025-02-28", "2025-03-15", "2025-06-30",
                             "2025-12-31", "2026-01-01"})
        at[date] = sale({of_product(widget, 1, 10), of_service(setup, 1.5, 40), both}, InvoiceStatus::sent, date);
    // Sold only on a day a period's month leaves out: that period lists it not.
    sale({of_product(priced_product("Eve", 1, "E-1"), 1, 5)}, InvoiceStatus::sent, "2025-12-31");
    // Starts outside the kept sums and comes in only when its status is raised further down.
    const std::int64_t draft = sale({of_product(widget, 4, 10)}, InvoiceStatus::draft, "2025-04-04");
    // 3 × 9.99 = 29.97, so the payment below settles it in full, and a change of status by payment
    // must leave the sums alone.
    const std::int64_t paid = sale({of_product(widget, 3, 9.99)}, InvoiceStatus::sent, "2025-05-05");
    ASSERT_TRUE(sales::record_payment(*db, payment(paid, 29.97, "2025-05-06")));
    ASSERT_TRUE(sales::void_invoice(*db, at["2025-03-15"]));
    // Issued, then dated again within its month, into another, and put back.
    exec(fmt::format("UPDATE invoices SET status = 'sent' WHERE id = {}", draft));
    // Written straight to the table, past the invoice service, so the kept sums have to follow the
    // rows themselves. Moving within April must leave that month's sum as it was.
    exec(fmt::format("UPDATE invoices SET invoice_date = '2025-04-05' WHERE id = {}", draft));
    // Has to leave June's sums and enter August's in one step.
    exec(fmt::format("UPDATE invoices SET invoice_date = '2025-08-01' WHERE id = {}", at["2025-06-30"]));
    // Back to draft: the lines remain, but January must no longer count them.
    exec(fmt::format("UPDATE invoices SET status = 'draft' WHERE id = {}", at["2025-01-31"]));
    // Dates the months cannot hold; one moved from a month to none and back.
    for (const char* odd : {"2025-02-30", "2025-07-00", "2025-07", "2025-09-1x", "2025-13-05", "2026-00-10"})
        exec(fmt::format("UPDATE invoices SET invoice_date = '{}' WHERE id = {}", odd,
                         sale({of_product(widget, 1, 1), of_service(setup, 1, 2)}, InvoiceStatus::sent, "2025-09-09")));
    // The month here is written with the letter O, not a zero, so the row belongs to no month. The
    // next update uses the digit and brings it into October; the sums must take it out once and
    // put it back once.
    exec(fmt::format("UPDATE invoices SET invoice_date = '2025-1O-10' WHERE id = {}", at["2025-02-28"]));
    exec(fmt::format("UPDATE invoices SET invoice_date = '2025-10-10' WHERE id = {}", at["2025-02-28"]));
    // Lines edited in place, moved, emptied and deleted; an invoice deleted.
    exec(fmt::format("UPDATE invoice_line_items SET quantity = 5, line_total = 50.5 WHERE invoice_id = {} AND "
                     "product_id = {}",
                     at["2025-01-01"], widget));
    // Hits the widget line, the one without a service, and turns it into a second gadget line on
    // the same invoice. Its tax becomes NULL, which the kept sums and the plain query must treat
    // alike.
    exec(fmt::format("UPDATE invoice_line_items SET product_id = {}, tax_amount = NULL WHERE invoice_id = {} AND "
                     "service_id IS NULL",
                     gadget, at["2025-12-31"]));
    // Moves the service-only line, 1.5 hours for 60, from an invoice of January 2026 to one of May
    // 2025. The line itself has no date, so its month must be taken from the invoice it hangs on,
    // before and after.
    exec(fmt::format("UPDATE invoice_line_items SET invoice_id = {} WHERE invoice_id = {} AND service_id = {} AND "
                     "product_id IS NULL",
                     paid, at["2026-01-01"], setup));
    // The line deleted is the one that also names the setup service, so both items must lose it.
    exec(fmt::format("DELETE FROM invoice_line_items WHERE invoice_id = {} AND product_id = {}", at["2024-12-31"],
                     gadget));
    // Read back first because the invoice has since been dated August 2025; the update must carry
    // that date, not the one in its key.
    Invoice replaced = stored(at["2025-06-30"]);
    replaced.line_items = {of_product(gadget, 9, 1.11), of_service(setup, 0.25, 80)};
    ASSERT_TRUE(sales::update_invoice(*db, replaced));
    // Done after its service-only line was moved away, so that line must go on counting in May
    // while the rest of the invoice drops out.
    exec(fmt::format("DELETE FROM invoices WHERE id = {}", at["2026-01-01"]));

    // Takes a snapshot of the monthly and then the yearly sums as text. Sorting on the first three
    // columns makes two snapshots comparable whatever order the rows were written in.
    auto rows = [&] {
        auto g = db->lock();
        test::TextRows kept =
            test::text_rows(g.connection(), "SELECT * FROM invoice_item_month_totals ORDER BY 1, 2, 3");
        for (auto& row : test::text_rows(g.connection(), "SELECT * FROM invoice_item_year_totals ORDER BY 1, 2, 3"))
            kept.push_back(std::move(row));
        return kept;
    };
    const test::TextRows before = rows();
    // Without this, two empty snapshots would compare as equal and the test would prove nothing.
    ASSERT_FALSE(before.empty());
    // Only the monthly table goes. Applying the derived schema has to create it again and fill it
    // from the invoices and lines already there.
    exec("DROP TABLE invoice_item_month_totals");
    {
        // The inner block lets go of the database lock before rows() asks for it again.
        auto g = db->lock();
        ASSERT_TRUE(db::apply_derived_schema(g.connection()));
    }
    // Sums carried along through the edits on the left, sums made in one go on the right. A row
    // left behind at zero, or one missed, would show here even if no report read it.
    EXPECT_EQ(before, rows());

    // Per item "kind:id units revenue", from the report and from the lines.
    auto reported = [&](const std::string& start, const std::string& end) {
        ProfitMarginReport r = reports::profit_margin(*db, start, end).value();
        std::vector<std::string> out;
        // Pairs each label with a pointer to its list, so products and services share one loop
        // without being copied.
        for (const auto& [kind, items] : {std::pair{"product", &r.products}, std::pair{"service", &r.services}})
            for (const auto& it : *items)
                out.push_back(fmt::format("{}:{} {} {}", kind, it.id, it.units_sold, it.total_revenue));
        // The report has its own order and the query below has none, so both sides are sorted as
        // text before they are compared.
        std::sort(out.begin(), out.end());
        return out;
    };
    auto plain = [&](const std::string& start, const std::string& end) {
        auto g = db->lock();
        std::vector<std::string> out;
        // One query per link column. A line naming both a product and a service is therefore met
        // twice, once under each, as the report should count it.
        for (const auto& [kind, column] : {std::pair{"product", "product_id"}, std::pair{"service", "service_id"}}) {
            // The yardstick: it reads only lines and invoices, not the kept sums. Revenue is the
            // line totals less the tax, and money sums come back in millionths, hence the division
            // for units and round_micros for amounts. The date bounds are compared as text.
            auto r = g->query_all(
                fmt::format("SELECT li.{0}, MONEY_SUM(li.quantity) / 1e6, MONEY_SUM(li.line_total) - "
                            "MONEY_SUM(li.tax_amount) FROM invoice_line_items li JOIN invoices i ON i.id = "
                            "li.invoice_id WHERE i.invoice_date >= ?1 AND i.invoice_date <= ?2 AND {1}"
                            " AND li.{0} IS NOT NULL GROUP BY li.{0}",
                            column, document_status::kCounted.of("i.status")),
                [&](const db::Row& row) -> Result<std::string> {
                    return fmt::format("{}:{} {} {}", kind, TRY(row.get<std::int64_t>(0)), TRY(row.get<double>(1)),
                                       Money::round_micros(TRY(row.get<std::int64_t>(2))));
                },
                start, end);
            EXPECT_TRUE(r);
            for (auto& line : r.value_or(std::vector<std::string>{})) out.push_back(std::move(line));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // The periods differ in how they cut the months. 2025-01-02 to 2025-12-30 leaves February to
    // November whole and takes January and December by days; others are one month, several years,
    // or start after they end. In the last, the end "2025-12" sorts as text before each December
    // day, so December drops out.
    for (const auto& [start, end] : std::vector<std::pair<std::string, std::string>>{{"2025-01-01", "2025-12-31"},
                                                                                     {"2025-01-02", "2025-12-30"},
                                                                                     {"2024-12-31", "2026-01-01"},
                                                                                     {"2024-01-01", "2026-12-31"},
                                                                                     {"2025-02-01", "2025-02-28"},
                                                                                     {"2025-07-01", "2025-07-31"},
                                                                                     {"2025-01-15", "2025-10-31"},
                                                                                     {"2025-03-01", "2025-01-01"},
                                                                                     {"2024-12-30", "2026-01-02"},
                                                                                     {"2025-06-01", "2026-05-31"},
                                                                                     {"2025-01-01", "2025-12"}}) {
        SCOPED_TRACE(fmt::format("{} to {}", start, end));
        EXPECT_EQ(reported(start, end), plain(start, end));
    }
}

// The party reports and the 1099 report sum a period's whole months from
// what is kept per party and month, its other days from the documents.
// Through every write that moves a document or a payment in or out (issue,
// payment, void and back, a draft, a new date, another party, a new total,
// dates without a month, a payment moved, changed or deleted, a document
// deleted) the kept sums equal those made afresh, and each period's report
// equals the plain sums of its documents.
TEST_F(PartyReportTest, PartyMonthsAgreeWithTheDocumentsThroughEveryWrite) {
    const std::int64_t acme = customer_id, ada = person("Ada", "Byron");
    // Ids by first date, or by the state the invoice was made in; as above, the keys do not follow
    // later edits.
    std::map<std::string, std::int64_t> inv;
    for (const char* date : {"2024-12-31", "2025-01-01", "2025-01-31", "2025-02-28", "2025-06-30", "2025-12-31"})
        inv[date] = invoice_for(acme, date, 120.35);
    // Leaves 199.99 open, so 300.01 is paid and the open sum differs from the total.
    inv["partial"] = invoice_for(ada, "2025-03-15", 500, "partial", 199.99);
    inv["void"] = invoice_for(ada, "2025-03-16", 70, "void");
    inv["draft"] = invoice_for(ada, "2025-04-04", 40, "draft");
    exec(fmt::format("UPDATE invoices SET status = 'sent' WHERE id = {}", inv["draft"]));
    exec(fmt::format("UPDATE invoices SET invoice_date = '2025-04-05' WHERE id = {}", inv["draft"]));
    // Month and customer change in one update: June must fall for the first customer and August
    // rise for the other.
    exec(fmt::format("UPDATE invoices SET invoice_date = '2025-08-01', customer_id = {} WHERE id = {}", ada,
                     inv["2025-06-30"]));
    exec(fmt::format("UPDATE invoices SET status = 'draft' WHERE id = {}", inv["2025-01-31"]));
    // A status of NULL is neither void nor draft, yet in SQL the test NOT IN gives NULL for it, so
    // the plain query leaves the row out. The kept sums must do the same.
    exec(fmt::format("UPDATE invoices SET status = NULL WHERE id = {}", inv["2025-01-01"]));
    // The voided invoice counts again, so March has to take back what it gave up.
    exec(fmt::format("UPDATE invoices SET status = 'sent' WHERE id = {}", inv["void"]));
    // Only amounts change, not the date, customer or status. December must move by the difference,
    // from 120.35 to 130.40 in total.
    exec(fmt::format("UPDATE invoices SET total = 130.4, balance_due = 30.4 WHERE id = {}", inv["2025-12-31"]));
    for (const char* odd : {"2025-02-30", "2025-07-00", "2025-07", "2025-09-1x", "2025-13-05", "2026-00-10"})
        exec(fmt::format("UPDATE invoices SET invoice_date = '{}' WHERE id = {}", odd,
                         invoice_for(acme, "2025-09-09", 3.33)));
    // Again the letter O in place of a zero: out of the months, then into October with the proper
    // digit.
    exec(fmt::format("UPDATE invoices SET invoice_date = '2025-1O-10' WHERE id = {}", inv["2025-02-28"]));
    exec(fmt::format("UPDATE invoices SET invoice_date = '2025-10-10' WHERE id = {}", inv["2025-02-28"]));
    // Into the month its date's text names, which holds another of its
    // customer's invoices, with a new total.
    invoice_for(acme, "2025-07-20", 10);
    // Takes the 3.33 invoice dated 2025-07-00 in the loop above. July then holds two invoices of
    // that customer, 10 + 4.44 = 14.44; the one dated just "2025-07" sorts before 2025-07-01 and
    // stays out.
    exec("UPDATE invoices SET invoice_date = '2025-07-05', total = 4.44, balance_due = 4.44"
         " WHERE invoice_date = '2025-07-00'");
    exec(fmt::format("DELETE FROM invoices WHERE id = {}", inv["2024-12-31"]));

    // Both are eligible, since the 1099 report at the end lists no others.
    const std::int64_t small = supplier("Small Parts", true), big = supplier("Big Build", true);
    std::map<std::string, std::int64_t> bill;
    for (const char* date : {"2024-12-31", "2025-01-01", "2025-03-31", "2025-07-15", "2025-12-31"})
        bill[date] = bill_for(small, date, 800.5);
    // A bill of 2024 paid in 2025: expenses go by the bill's date, the 1099 sums by the payment's.
    // The part payments have different amounts because later statements find them by amount alone.
    pay_bill(bill["2024-12-31"], 100.25, "2025-01-01");
    pay_bill(bill["2024-12-31"], 50, "2025-02-20");
    pay_bill(bill["2025-01-01"], 200, "2025-01-31");
    pay_bill(bill["2025-01-01"], 300, "2025-12-31");
    pay_bill(bill["2025-03-31"], 400, "2025-04-01");
    pay_bill(bill["2025-07-15"], 800.5, "2025-07-20");
    exec("UPDATE bill_payments SET payment_date = '2025-02-30' WHERE amount = 50");  // a date without a month
    // Voided with its payments, back again under another vendor; voided for
    // good; dated again; one without payments deleted.
    ASSERT_TRUE(purchases::void_bill(*db, bill["2025-01-01"]));
    // The payment rows are not touched here, yet the 200 and 300 paid on this bill must now count
    // for the new vendor, so the payment sums have to react to a change of the bill.
    exec(fmt::format("UPDATE bills SET status = 'partial', vendor_id = {} WHERE id = {}", big, bill["2025-01-01"]));
    // Stays void, which also takes its payment of 400 out of the 1099 sums.
    ASSERT_TRUE(purchases::void_bill(*db, bill["2025-03-31"]));
    exec(fmt::format("UPDATE bills SET bill_date = '2025-08-01', total = 900 WHERE id = {}", bill["2025-07-15"]));
    // Another change of vendor, this time without a change of status; the bill's two payments go
    // along with it.
    exec(fmt::format("UPDATE bills SET vendor_id = {} WHERE id = {}", big, bill["2024-12-31"]));
    exec(fmt::format("DELETE FROM bills WHERE id = {}", bill["2025-12-31"]));
    // Gives May a bill of the same vendor before the other one arrives. That one goes from 900 to
    // 901 on a day that does not exist, then to 902 on 5 May, so the month ends with two bills and
    // 912.
    bill_for(small, "2025-05-20", 10);
    for (const char* date : {"2025-05-00", "2025-05-05"})  // out of a month and back, with a new total
        exec(fmt::format("UPDATE bills SET bill_date = '{}', total = total + 1 WHERE id = {}", date,
                         bill["2025-07-15"]));
    // Payments moved to another bill, to another date, changed and deleted.
    exec(fmt::format("UPDATE bill_payments SET bill_id = {} WHERE bill_id = {} AND amount = 300", bill["2025-07-15"],
                     bill["2025-01-01"]));
    // From 30 February, which is in no month, to a real day in May, so it enters the monthly sums
    // for the first time.
    exec(fmt::format("UPDATE bill_payments SET payment_date = '2025-05-05' WHERE amount = 50"));
    exec(fmt::format("UPDATE bill_payments SET amount = 99.99 WHERE amount = 100.25"));
    exec(fmt::format("DELETE FROM bill_payments WHERE bill_id = {} AND amount = 200", bill["2025-01-01"]));
    pay_bill(bill["2024-12-31"], 12.34, "2025-06-06");

    // The four tables compared before and after the rebuild, each sorted on its first two columns
    // so that the order is fixed.
    const std::vector<std::string> kept = {"SELECT * FROM invoice_party_month_totals ORDER BY 1, 2",
                                           "SELECT * FROM bill_party_month_totals ORDER BY 1, 2",
                                           "SELECT * FROM vendor_payment_month_totals ORDER BY 1, 2",
                                           "SELECT * FROM invoice_party_year_totals ORDER BY 1, 2"};
    auto rows = [&] {
        auto g = db->lock();
        std::vector<test::TextRows> out;
        out.reserve(kept.size());
        for (const auto& sql : kept) out.push_back(test::text_rows(g.connection(), sql));
        return out;
    };
    const auto before = rows();
    // Checked table by table, since an empty one would pass the comparison without having been
    // tested.
    for (const auto& t : before) EXPECT_FALSE(t.empty());
    exec("DROP TABLE invoice_party_month_totals");
    {
        auto g = db->lock();
        ASSERT_TRUE(db::apply_derived_schema(g.connection()));
    }
    // Covers the rebuilt table and also the other three, which must come through the second run of
    // the schema unchanged and not be added to twice.
    EXPECT_EQ(before, rows());

    // Per party "id|count|total|open", from the reports and from the rows.
    auto plain = [&](const std::string& sql, const std::string& start, const std::string& end) {
        auto g = db->lock();
        // Expects four columns from each query: party id, count, and two sums in millionths,
        // printed in the same form as the report rows.
        auto r = g->query_all(
            sql,
            [](const db::Row& row) -> Result<std::string> {
                return fmt::format("{}|{}|{}|{}", TRY(row.get<std::int64_t>(0)), TRY(row.get<std::int64_t>(1)),
                                   Money::round_micros(TRY(row.get<std::int64_t>(2))),
                                   Money::round_micros(TRY(row.get<std::int64_t>(3))));
            },
            start, end);
        EXPECT_TRUE(r);
        auto out = r.value_or(std::vector<std::string>{});
        std::sort(out.begin(), out.end());
        return out;
    };
    // Takes its list by value, so the caller's stays as it is and a sorted copy comes back.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    for (const auto& [start, end] : std::vector<std::pair<std::string, std::string>>{{"2025-01-01", "2025-12-31"},
                                                                                     {"2025-01-02", "2025-12-30"},
                                                                                     {"2024-12-31", "2026-01-01"},
                                                                                     {"2025-02-01", "2025-02-28"},
                                                                                     {"2025-07-01", "2025-07-31"},
                                                                                     {"2025-01-15", "2025-10-31"},
                                                                                     {"2024-01-01", "2026-12-31"},
                                                                                     {"2025-06-01", "2026-05-31"},
                                                                                     {"2025-01-01", "2025-12"}}) {
        SCOPED_TRACE(fmt::format("{} to {}", start, end));
        std::vector<std::string> income, expense;
        const IncomeByCustomerReport by_customer = reports::income_by_customer(*db, start, end).value();
        const ExpenseByVendorReport by_vendor = reports::expense_by_vendor(*db, start, end).value();
        for (const auto& c : by_customer.customers)
            income.push_back(
                fmt::format("{}|{}|{}|{}", c.customer_id, c.invoice_count, c.total_invoiced, c.outstanding));
        // Names the statuses left out in the query itself, apart from the code that keeps the
        // sums, so that a wrong rule there cannot agree with itself.
        EXPECT_EQ(sorted(income), plain("SELECT customer_id, COUNT(*), MONEY_SUM(total) + 0, MONEY_SUM(balance_due) + 0"
                                        " FROM invoices WHERE invoice_date >= ?1 AND invoice_date <= ?2"
                                        " AND status NOT IN ('void', 'draft') GROUP BY customer_id",
                                        start, end));
        for (const auto& v : by_vendor.vendors)
            expense.push_back(fmt::format("{}|{}|{}|{}", v.vendor_id, v.bill_count, v.total_amount, v.outstanding));
        EXPECT_EQ(sorted(expense), plain("SELECT vendor_id, COUNT(*), MONEY_SUM(total) + 0, MONEY_SUM(balance_due) + 0"
                                         " FROM bills WHERE bill_date >= ?1 AND bill_date <= ?2"
                                         " AND status != 'void' GROUP BY vendor_id",
                                         start, end));
    }
    // The payments left in the data are dated in 2025, so 2024 and 2026 must come out empty. For
    // 2025, Small Parts has 800.50 + 300 = 1100.50 in two payments and Big Build 99.99 + 50 +
    // 12.34 = 162.33 in three.
    for (std::int32_t year : {2024, 2025, 2026}) {
        SCOPED_TRACE(year);
        std::vector<std::string> paid;
        // A threshold of zero lists eligible vendors who were paid nothing as well. The query has
        // no row for those, so they are skipped below.
        const Vendor1099Report report = reports::report_1099(*db, year, Money{}).value();
        for (const auto& v : report.vendors)
            if (v.payment_count)
                paid.push_back(fmt::format("{}|{}|{}|0", v.vendor_id, v.payment_count, v.total_payments));
        // The last column is a constant 0 because payments have no open amount, and the shared
        // reader wants four columns.
        EXPECT_EQ(sorted(paid), plain("SELECT b.vendor_id, COUNT(*), MONEY_SUM(p.amount) + 0, 0 FROM bill_payments p"
                                      " JOIN bills b ON b.id = p.bill_id WHERE p.payment_date >= ?1"
                                      " AND p.payment_date <= ?2 AND b.status != 'void' GROUP BY b.vendor_id",
                                      fmt::format("{}-01-01", year), fmt::format("{}-12-31", year)));
    }
}

TEST_F(PartyReportTest, Report1099SumsTheYearsPaymentsAgainstTheThreshold) {
    // The two flags are eligible and active. Between them the five vendors cover one exactly at
    // the threshold, one a cent short, an inactive one, one without payments and one not eligible.
    std::int64_t exact = supplier("Exact Co", true, true, "123456789");
    std::int64_t short_ = supplier("Short Co", true);
    std::int64_t sleeper = supplier("Sleeper Co", true, false);
    supplier("Idle Co", true);  // paid nothing in the year
    std::int64_t plain = supplier("Plain Co", false);

    // 600.00 reached by cents, with payments on both ends of the year; the
    // bill's own date plays no part.
    std::int64_t b1 = bill_for(exact, "2024-11-01", 2000);
    // 300.10 + 299.90 is exactly 600.00, which must count as reached; a sum that drifted below by
    // a fraction of a cent would drop the vendor.
    pay_bill(b1, 300.10, "2025-01-01");
    pay_bill(b1, 299.90, "2025-12-31");
    // With these two the bill of 2000 is paid in full, while each falls in a neighbouring year:
    // 700 for 2026 and 700 for 2024.
    pay_bill(b1, 700, "2026-01-01");
    pay_bill(b1, 700, "2024-12-31");
    std::int64_t b2 = bill_for(short_, "2025-02-01", 2000);
    pay_bill(b2, 599.99, "2025-06-01");
    // A payment on a bill voided since counts nowhere.
    std::int64_t b3 = bill_for(short_, "2025-02-01", 2000);
    pay_bill(b3, 1000, "2025-06-01");
    ASSERT_TRUE(purchases::void_bill(*db, b3));
    std::int64_t b4 = bill_for(sleeper, "2025-02-01", 900);
    pay_bill(b4, 900, "2025-03-01");
    // The largest payment of the year goes to a vendor who is not eligible, and must appear in
    // neither the list nor the totals.
    std::int64_t b5 = bill_for(plain, "2025-02-01", 5000);
    pay_bill(b5, 5000, "2025-03-01");
    // A type never stored reads as an EIN.
    exec(fmt::format("UPDATE vendors SET tax_id_type = NULL WHERE id = {}", sleeper));

    auto listed = [](const Vendor1099Report& r) {
        std::vector<std::string> out;
        out.reserve(r.vendors.size());
        for (const auto& v : r.vendors)
            out.push_back(fmt::format("{}|{}|{}|{}", v.company_name, v.total_payments, v.payment_count, v.tax_id_type));
        return out;
    };
    Vendor1099Report r = reports::report_1099(*db, 2025, std::nullopt).value();
    EXPECT_EQ(r.threshold, 600);
    // Counts the eligible vendors whether or not they reach the threshold, the inactive and the
    // unpaid one included.
    EXPECT_EQ(r.total_vendors, 4);
    EXPECT_THAT(listed(r), ElementsAre("Exact Co|600|2|ein", "Sleeper Co|900|1|ein"));
    EXPECT_EQ(r.vendors_above_threshold, 2);
    // 600 + 900, the payments of the listed vendors only; the 599.99 is left out.
    EXPECT_EQ(r.total_reportable_payments, 1500);

    // A threshold of zero is one that was given, not a missing one, so it does not fall back to
    // 600 and even a vendor paid nothing is listed.
    Vendor1099Report all = reports::report_1099(*db, 2025, Money{}).value();
    EXPECT_THAT(listed(all),
                ElementsAre("Exact Co|600|2|ein", "Idle Co|0|0|ein", "Short Co|599.99|1|ein", "Sleeper Co|900|1|ein"));

    // Nobody eligible was paid 5000, so the list and its sums are empty while the count of
    // eligible vendors stays at 4.
    Vendor1099Report high = reports::report_1099(*db, 2025, Money::from_cents(5000'00)).value();
    EXPECT_THAT(high.vendors, IsEmpty());
    EXPECT_EQ(high.vendors_above_threshold, 0);
    EXPECT_EQ(high.total_reportable_payments, 0);
    EXPECT_EQ(high.total_vendors, 4);

    // The default threshold follows the year the payments were made in;
    // one given wins.
    struct Threshold {
        std::int32_t year;
        // Empty means the year's default is to be used; the next field holds the threshold the
        // report should then name.
        std::optional<Money> given;
        double used;
        std::vector<std::string> listed;
    };
    // Exact Co was paid 700 in both 2024 and 2026. That is enough for 600 but not for the default
    // of 2000 from 2026 on, nor for 700.01, a single cent more.
    for (const auto& c : std::vector<Threshold>{
             {2024, std::nullopt, 600, {"Exact Co|700|1|ein"}},
             {2025, std::nullopt, 600, {"Exact Co|600|2|ein", "Sleeper Co|900|1|ein"}},
             {2026, std::nullopt, 2000, {}},
             {2027, std::nullopt, 2000, {}},
             {2026, Money::from_cents(600'00), 600, {"Exact Co|700|1|ein"}},
             {2026, Money::from_cents(700'01), 700.01, {}},
         }) {
        Vendor1099Report y = reports::report_1099(*db, c.year, c.given).value();
        EXPECT_EQ(y.threshold, c.used) << c.year;
        EXPECT_EQ(listed(y), c.listed) << c.year;
    }

    // The reply's keys in their order; the threshold is optional.
    Reply reply = call("get_1099_report", R"({"taxYear": 2026, "threshold": 600})");
    ASSERT_TRUE(reply.ok) << reply.text;
    EXPECT_THAT(reply.text, StartsWith(R"({"tax_year":2026,"threshold":600.0,"total_vendors":4,)"
                                       R"("vendors_above_threshold":1,"total_reportable_payments":700.0,)"
                                       R"("vendors":[{"vendor_id":)"));
    // An explicit null counts as no threshold, so the default for 2026 applies.
    EXPECT_EQ(call_ok("get_1099_report", R"({"taxYear": 2026, "threshold": null})")["threshold"], 2000);
    // The thresholds are JSON numbers pasted into the arguments as text: half a cent, one cent
    // below zero, and a number too large for an amount. Each gets its own message instead of being
    // rounded or clipped.
    for (const auto& [threshold, error] : std::vector<std::pair<std::string, std::string>>{
             {"600.005", "Validation error: Threshold must be in whole cents"},
             {"-0.01", "Validation error: Threshold cannot be negative"},
             {"1e300", "Validation error: Threshold is out of range"}}) {
        Reply refused = call("get_1099_report", R"({"taxYear": 2025, "threshold": )" + threshold + "}");
        EXPECT_FALSE(refused.ok) << threshold;
        EXPECT_EQ(refused.text, error);
    }

    // The eligible vendors in the vendor list's form, with what they owe.
    json::Value eligible = call_ok("get_1099_eligible_vendors");
    EXPECT_THAT(texts(eligible, "company_name"), ElementsAre("Exact Co", "Idle Co", "Short Co", "Sleeper Co"));
    // The four payments on the bill, 600 + 1400, leave nothing open.
    EXPECT_EQ(eligible[0]["balance_due"], 0);
    // 2000 − 599.99; the voided bill adds nothing to what is owed, although 1000 had been paid on
    // it.
    EXPECT_EQ(eligible[2]["balance_due"], 1400.01);
    EXPECT_EQ(eligible[3]["is_active"], false);
    EXPECT_THAT(call("get_1099_eligible_vendors").text,
                StartsWith(fmt::format(R"([{{"id":{},"vendor_number":"V-0001","company_name":"Exact Co",)", exact)));
}

TEST_F(PartyReportTest, FailuresAreErrorsNeverZeroOrAShorterList) {
    // One sale and one paid bill, so the reports have rows to lose; on an empty database a wrongly
    // empty answer would look right.
    std::int64_t widget = priced_product("Widget", 6, "W-1");
    std::int64_t setup = service("Setup");
    sale({of_product(widget, 1, 10), of_service(setup, 1, 10)});
    std::int64_t v = supplier("Exact Co", true);
    pay_bill(bill_for(v, "2025-03-01", 700), 700, "2025-03-02");

    const std::string range = R"({"startDate": "2025-01-01", "endDate": "2025-12-31"})";
    // A table to take away and the commands that cannot be answered without it.
    struct Case {
        const char* table;
        std::vector<std::pair<const char*, std::string>> calls;
    };
    const std::vector<Case> cases = {
        {"invoices", {{"get_income_by_customer", range}, {"get_profit_margin_report", range}}},
        {"customers", {{"get_income_by_customer", range}}},
        {"bills", {{"get_expense_by_vendor", range}, {"get_1099_report", R"({"taxYear": 2025})"}}},
        // The vendors' open balances are kept beside the bills.
        {"vendor_open_balances", {{"get_1099_eligible_vendors", "{}"}, {"get_vendors", R"({"filter": {}})"}}},
        {"vendors",
         {{"get_expense_by_vendor", range},
          {"get_1099_report", R"({"taxYear": 2025})"},
          {"get_1099_eligible_vendors", "{}"}}},
        {"bill_payments", {{"get_1099_report", R"({"taxYear": 2025})"}}},
        // A whole year's margins come from the sums kept per year, a
        // quarter's from those per month; the days at a period's edges
        // from the lines.
        {"invoice_item_year_totals", {{"get_profit_margin_report", range}}},
        {"invoice_item_month_totals",
         {{"get_profit_margin_report", R"({"startDate": "2025-01-01", "endDate": "2025-03-31"})"}}},
        // So are each party's documents and payments.
        {"invoice_party_year_totals", {{"get_income_by_customer", range}}},
        {"invoice_party_month_totals",
         {{"get_income_by_customer", R"({"startDate": "2025-01-01", "endDate": "2025-03-31"})"}}},
        {"bill_party_month_totals", {{"get_expense_by_vendor", range}}},
        {"vendor_payment_month_totals", {{"get_1099_report", R"({"taxYear": 2025})"}}},
        {"invoice_line_items",
         {{"get_profit_margin_report", R"({"startDate": "2025-03-01", "endDate": "2025-03-12"})"}}},
        {"products", {{"get_profit_margin_report", range}}},
        {"services", {{"get_profit_margin_report", range}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Renamed, not dropped, so that the rows survive. Only one table is away at a time, which
        // ties each error to the table named in the trace.
        exec(fmt::format("ALTER TABLE {} RENAME TO moved_away", c.table));
        for (const auto& [command, args] : c.calls) {
            Reply r = call(command, args);
            // Not a fatal check: ending the test here would skip the remaining calls and the step
            // that gives the table its name back.
            EXPECT_FALSE(r.ok) << command;
            EXPECT_THAT(r.text, StartsWith("Database error: ")) << command;
        }
        exec(fmt::format("ALTER TABLE moved_away RENAME TO {}", c.table));
    }

    // Arguments the shell refuses before any report runs.
    const std::vector<std::tuple<const char*, const char*, const char*>> refused = {
        {"get_income_by_customer", R"({"startDate": "2025-01-01"})", "endDate"},
        {"get_expense_by_vendor", R"({"endDate": "2025-01-01"})", "startDate"},
        {"get_profit_margin_report", R"({"startDate": 20250101, "endDate": "2025-12-31"})", "startDate"},
        {"get_1099_report", "{}", "taxYear"},
        {"get_1099_report", R"({"taxYear": 2025, "threshold": ""})", "threshold"},
    };
    // The message must name the argument at fault: a missing one, a date sent as a number, or an
    // empty string where a number or null belongs.
    for (const auto& [command, args, key] : refused)
        EXPECT_THAT(call(command, args).text,
                    StartsWith(fmt::format("invalid args `{}` for command `{}`", key, command)));

    // A row that cannot be read fails the report rather than dropping out.
    exec(fmt::format("UPDATE products SET cost_price = NULL WHERE id = {}", widget));
    // The same call's data were readable before; now the widget has no cost price. Read as 0 it
    // would show the whole 10 as profit, and left out it would lower the revenue, so the report
    // must fail instead.
    Reply margin = call("get_profit_margin_report", range);
    EXPECT_FALSE(margin.ok);
    EXPECT_THAT(margin.text, StartsWith("Database error: "));
}

}  // namespace
