// The sales-tax figures of periods that take whole months from the sums kept
// per month and the days at their edges from the rows: a whole year, a
// month, periods starting and ending mid-month, one day and one across a
// year end, on a Denver shop's invoices of five months (a combined rate,
// each jurisdiction's own rate, an untaxed sale, a draft, a voided invoice,
// an edited one, one put back to draft and deleted, a row recorded by hand
// with another date than its invoice's). Every figure is worked by hand;
// after every change the sums kept per month are the rows' own grouping.
#include "services/sales_tax/filings.hpp"
#include "unit/books/books_checker.hpp"
#include "unit/sales_tax/combined_rates_test_support.hpp"

#include <fmt/format.h>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

class SalesTaxPeriodsTest : public test::CombinedRatesTest {
protected:
    // Each sum kept per month holds what its rows make.
    void kept_sums_hold(const std::string& after) {
        SCOPED_TRACE(after);
        auto g = db->lock();
        std::vector<std::string> broken;
        test::books::detail::check_open_document_sums(g.connection(), broken);
        EXPECT_THAT(broken, ::testing::IsEmpty());
    }
    // "jurisdiction taxable tax invoices" per line, then
    // "gross|taxable|exempt|tax".
    std::vector<std::string> report(const std::string& start, const std::string& end) {
        auto rep = sales_tax::sales_tax_report(*db, start, end);
        EXPECT_TRUE(rep) << rep.error().display();
        if (!rep) return {};
        std::vector<std::string> out;
        for (const auto& l : rep->jurisdictions)
            out.push_back(fmt::format("{} {:.2f} {:.2f} {}", l.jurisdiction_name, l.total_taxable_sales.units(),
                                      l.total_tax_collected.units(), l.invoice_count));
        out.push_back(fmt::format("{:.2f}|{:.2f}|{:.2f}|{:.2f}", rep->total_gross_sales.units(),
                                  rep->total_taxable_sales.units(), rep->total_exempt_sales.units(),
                                  rep->total_tax_collected.units()));
        return out;
    }
};

TEST_F(SalesTaxPeriodsTest, EachPeriodReadsItsMonthsAndItsEdges) {
    // At 7.71 %, Colorado's 2.9 % of the share and Denver the rest:
    // 1,000.00: 77.10, Colorado 29.00, Denver 48.10; 400.00: 30.84, 11.60 and
    // 19.24; 100.00: 7.71. At Colorado's rate 200.00 owes 5.80, 600.00 17.40;
    // at Denver's 300.00 owes 14.43, 700.00 33.67 and 800.00 38.48.
    Invoice a = sale(customer_id, {at(combined, "Cargo bike", 1000)}, "2024-12-20");
    Invoice b = sale(customer_id, {at(co_rate, "Tandem", 200)}, "2025-01-10");
    Invoice c = sale(customer_id, {at(denver_rate, "Wheels", 300)}, "2025-01-31");
    Invoice d = sale(customer_id, {at(combined, "Road bike", 400)}, "2025-02-01");
    EXPECT_THAT(tax_rows(*d.id), ElementsAre("Colorado:400.00:11.60", "Denver:400.00:19.24"));
    sale(customer_id, {line("Repair labour", 1, 500)}, "2025-02-15");  // untaxed: no rows
    Invoice f = sale(customer_id, {at(co_rate, "Trailer", 600)}, "2025-03-15");
    Invoice g = sale(customer_id, {at(denver_rate, "Racks", 700)}, "2025-03-20");
    Invoice h = sale(customer_id, {at(combined, "Pumps", 100)}, "2025-04-30");
    created(invoice(InvoiceStatus::draft, {at(co_rate, "Frames", 900)}, 0, "2025-02-10"));  // no sale yet
    kept_sums_hold("the invoices were made");

    // D paid in full: no figure moves.
    Payment p;
    p.invoice_id = *d.id;
    p.amount = Money::from_cents(430'84);
    p.payment_date = "2025-02-20";
    p.payment_method = "check";
    ASSERT_TRUE(sales::record_payment(*db, p));
    kept_sums_hold("D was paid");
    // F voided: its rows and its sale go.
    ASSERT_TRUE(sales::void_invoice(*db, *f.id));
    EXPECT_TRUE(tax_rows(*f.id).empty());
    kept_sums_hold("F was voided");
    // G repriced to 800.00 and dated into April.
    Invoice edited = stored(*g.id);
    edited.line_items[0].unit_price = 800;
    edited.invoice_date = "2025-04-02";
    ASSERT_TRUE(sales::update_invoice(*db, edited));
    EXPECT_THAT(tax_rows(*g.id), ElementsAre("Denver:800.00:38.48"));
    kept_sums_hold("G was edited");
    // H back to draft, then deleted.
    Invoice back = stored(*h.id);
    back.status = InvoiceStatus::draft;
    ASSERT_TRUE(sales::update_invoice(*db, back));
    kept_sums_hold("H went back to draft");
    ASSERT_TRUE(sales::delete_invoice(*db, *h.id));
    kept_sums_hold("H was deleted");
    // 50.00 taxed 1.45 for Colorado recorded by hand on B, dated in February:
    // B counts once in a period holding both its dates.
    SalesTaxCollected by_hand;
    by_hand.invoice_id = *b.id;
    by_hand.jurisdiction_id = colorado;
    by_hand.taxable_amount = Money::from_cents(50'00);
    by_hand.tax_amount = Money::from_cents(145);
    by_hand.invoice_date = "2025-02-05";
    ASSERT_TRUE(sales_tax::record_sales_tax_collected(*db, by_hand));
    kept_sums_hold("a row was recorded by hand");

    // Rows: A 2024-12-20 Colorado 1,000.00/29.00 (counted), Denver
    // 1,000.00/48.10; B 2025-01-10 Colorado 200.00/5.80; C 2025-01-31 Denver
    // 300.00/14.43 (counted); D 2025-02-01 Colorado 400.00/11.60 (counted),
    // Denver 400.00/19.24; B by hand 2025-02-05 Colorado 50.00/1.45; G
    // 2025-04-02 Denver 800.00/38.48 (counted). Gross: A 1,000, B 200, C
    // 300, D 400, the labour 500 on 2025-02-15, G 800.
    struct Case {
        const char *start, *end;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // B, D and the hand row; C, D and G. 200 + 300 + 400 + 500 + 800 sold,
        // 650 + 300 + 800 counted once.
        {"2025-01-01",
         "2025-12-31",
         {"Colorado 650.00 18.85 2", "Denver 1500.00 72.15 3", "2200.00|1750.00|450.00|91.00"}},
        // D and the hand row (B's); D. D and the labour sold.
        {"2025-02-01", "2025-02-28", {"Colorado 450.00 13.05 2", "Denver 400.00 19.24 1", "900.00|450.00|450.00|32.29"}},
        // From C to G: C, D, the labour and G sold.
        {"2025-01-15",
         "2025-04-10",
         {"Colorado 450.00 13.05 2", "Denver 1500.00 72.15 3", "2000.00|1550.00|450.00|85.20"}},
        // C's day alone.
        {"2025-01-31", "2025-01-31", {"Colorado 0.00 0.00 0", "Denver 300.00 14.43 1", "300.00|300.00|0.00|14.43"}},
        // A and B across the year's end.
        {"2024-12-15",
         "2025-01-20",
         {"Colorado 1200.00 34.80 2", "Denver 1000.00 48.10 1", "1200.00|1200.00|0.00|82.90"}},
        // February less D's day: the hand row and the labour.
        {"2025-02-03", "2025-02-28", {"Colorado 50.00 1.45 1", "Denver 0.00 0.00 0", "500.00|50.00|450.00|1.45"}},
        // January less both its edges: B.
        {"2025-01-05", "2025-01-30", {"Colorado 200.00 5.80 1", "Denver 0.00 0.00 0", "200.00|200.00|0.00|5.80"}},
        // A month with nothing left in it.
        {"2025-03-01", "2025-03-31", {"Colorado 0.00 0.00 0", "Denver 0.00 0.00 0", "0.00|0.00|0.00|0.00"}},
    };
    for (const auto& k : cases) EXPECT_EQ(report(k.start, k.end), k.lines) << k.start << " to " << k.end;

    // A filing's gross is its jurisdiction's sales, the untaxed labour among
    // them (the default rate is the combined one): Denver's year is C, D,
    // the labour and G; Colorado's February less D's day only the labour;
    // Colorado's weeks across the year's end A and B.
    EXPECT_EQ(filing(denver, "2025-01-01", "2025-12-31"), "2000.00|1500.00|500.00|72.15");
    EXPECT_EQ(filing(colorado, "2025-02-03", "2025-02-28"), "500.00|50.00|450.00|1.45");
    EXPECT_EQ(filing(colorado, "2024-12-15", "2025-01-20"), "1200.00|1200.00|0.00|34.80");

    // The month before each due date, the due date left out: Denver's
    // January (C, not D on its due date), Colorado's February.
    exec(fmt::format("UPDATE tax_jurisdictions SET next_filing_date = '2025-02-01' WHERE id = {}", denver));
    exec(fmt::format("UPDATE tax_jurisdictions SET next_filing_date = '2025-03-01' WHERE id = {}", colorado));
    auto upcoming = sales_tax::list_upcoming_filings(*db, 60, "2025-01-25");
    ASSERT_TRUE(upcoming) << upcoming.error().display();
    std::vector<std::string> due;
    for (const auto& u : *upcoming)
        due.push_back(fmt::format("{} {} {:.2f}", u.jurisdiction_name, u.days_until_due, u.estimated_tax_due.units()));
    EXPECT_THAT(due, ElementsAre("Denver 7 14.43", "Colorado 35 13.05"));

    // B saved again: the ledger's rows replace the hand row, and B's rows
    // are one date again.
    ASSERT_TRUE(sales::update_invoice(*db, stored(*b.id)));
    kept_sums_hold("B was saved again");
    EXPECT_EQ(report("2025-02-01", "2025-02-28")[0], "Colorado 400.00 11.60 1");
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM sales_tax_invoices_dated_apart"), 0);

    // Rows edited in place (no service does; the sums follow all the same):
    // A's Denver row moved to Colorado, D's Colorado row to a January date,
    // C's row to a date without a month.
    exec(fmt::format(
        "UPDATE sales_tax_collected SET jurisdiction_id = {} WHERE invoice_id = {} AND jurisdiction_id = {}", colorado,
        *a.id, denver));
    kept_sums_hold("a row changed jurisdiction");
    exec(fmt::format("UPDATE sales_tax_collected SET invoice_date = '2025-01-20' WHERE invoice_id = {} AND "
                     "jurisdiction_id = {}",
                     *d.id, colorado));
    kept_sums_hold("a row changed month");
    exec(fmt::format("UPDATE sales_tax_collected SET invoice_date = '2025-1-31' WHERE invoice_id = {}", *c.id));
    kept_sums_hold("a row lost its month");
    // A is now two Colorado rows of one date, one invoice; D's Colorado row
    // is January's; C's row is read from the rows without a month (its text
    // falls inside 2025).
    EXPECT_EQ(report("2024-12-01", "2024-12-31")[0], "Colorado 2000.00 77.10 1");
    EXPECT_EQ(report("2025-01-01", "2025-01-31")[0], "Colorado 600.00 17.40 2");
    EXPECT_EQ(report("2025-01-01", "2025-12-31"),
              (std::vector<std::string>{"Colorado 600.00 17.40 2", "Denver 1500.00 72.15 3",
                                        "2200.00|1700.00|500.00|89.55"}));
    // The row that was Denver's deleted: A still counts for Colorado. A saved
    // again: the ledger's two rows come back.
    exec(fmt::format("DELETE FROM sales_tax_collected WHERE id = (SELECT MAX(id) FROM sales_tax_collected"
                     " WHERE invoice_id = {})",
                     *a.id));
    kept_sums_hold("one of two rows was deleted");
    EXPECT_EQ(report("2024-12-01", "2024-12-31")[0], "Colorado 1000.00 29.00 1");
    ASSERT_TRUE(sales::update_invoice(*db, stored(*a.id)));
    kept_sums_hold("A was saved again");
    EXPECT_EQ(
        report("2024-12-01", "2024-12-31"),
        (std::vector<std::string>{"Colorado 1000.00 29.00 1", "Denver 1000.00 48.10 1", "1000.00|1000.00|0.00|77.10"}));
}

}  // namespace
