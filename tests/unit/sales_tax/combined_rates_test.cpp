// A quarter of a Denver shop: Colorado's 2.9 % and Denver's 4.81 % on the
// same sales through the combined rate 7.71 %, a sale outside Denver at
// Colorado's rate alone, a tax-exempt customer and untaxed labour. The
// report, each jurisdiction's filing and 2200 must hold what the returns
// need, to the cent; every figure is worked by hand.
#include "services/collections/recurring_invoice_service.hpp"
#include "services/data_import/data_import_service.hpp"
#include "unit/sales_tax/combined_rates_test_support.hpp"

#include <fmt/format.h>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

using test::CombinedRatesTest;

TEST_F(CombinedRatesTest, TheDenverQuarterFilesEachJurisdictionItsShare) {
    const std::int64_t acme = customer_id;
    const std::int64_t foundation = company("Denver Youth Cycling Foundation");
    exec(fmt::format("UPDATE customers SET tax_exempt = 1 WHERE id = {}", foundation));
    const std::int64_t boulder = company("Boulder Cyclery");

    // At 7.71 %, Colorado's part 2.9 % of the share rounded alone, Denver the rest:
    // 3,987.47: 307.433937 to 307.43, Colorado 115.63663 to 115.64, Denver 191.79;
    // 1,517.43: 116.993853 to 116.99, Colorado 44.00547 to 44.01, Denver 72.98;
    // 2,764.91: 213.174561 to 213.17, Colorado 80.18239 to 80.18, Denver 132.99.
    // The 190.00 delivery is untaxed.
    Invoice first = sale(acme, {at(combined, "Road bike", 3987.47), line("Delivery", 1, 190)}, "2025-07-08");
    EXPECT_EQ(first.tax_amount, 307.43);
    EXPECT_THAT(tax_rows(*first.id), ElementsAre("Colorado:3987.47:115.64", "Denver:3987.47:191.79"));
    Invoice second = sale(acme, {at(combined, "Helmets", 1517.43), at(combined, "Wheels", 2764.91)}, "2025-08-14");
    EXPECT_EQ(second.tax_amount, 330.16);
    EXPECT_THAT(tax_rows(*second.id), ElementsAre("Colorado:4282.34:124.19", "Denver:4282.34:205.97"));
    // Untaxed labour, naming no rate: a Denver sale all the same.
    Invoice labour = sale(acme, {line("Repair labour", 1, 3293.75)}, "2025-09-02");
    EXPECT_EQ(labour.tax_amount, 0);

    // The exempt customer's lines chose "No tax" with 277.41 and 7.70 still in
    // the boxes: 3,598.05 + 99.85 = 3,697.90, no tax, no default rate.
    Invoice exempt =
        sale(foundation, {line("Team bikes", 1, 3598.05, 277.41), line("Pumps", 1, 99.85, 7.70)}, "2025-09-10");
    EXPECT_EQ(exempt.total, 3697.90);
    EXPECT_EQ(exempt.tax_amount, 0);
    Invoice reopened = stored(*exempt.id);
    EXPECT_FALSE(reopened.line_items[0].tax_rate_id);
    EXPECT_EQ(reopened.line_items[1].tax_amount, 0);
    ASSERT_TRUE(sales::update_invoice(*db, reopened));
    EXPECT_EQ(stored(*exempt.id).total, 3697.90);
    EXPECT_TRUE(tax_rows(*exempt.id).empty());

    // INV-1008, outside Denver at Colorado's 2.9 %, less 10 %: 3,647.90 less
    // 364.79 is 3,283.11; shares 1,259.10, 1,619.01 and the last 405.00, taxed
    // 36.5139 to 36.51, 46.95129 to 46.95 and 11.745 to 11.75: 95.21, the
    // lines' taxes adding up to it.
    Invoice inv1008 =
        sale(boulder, {at(co_rate, "Tandem", 1399.00), at(co_rate, "Trailer", 1798.90), at(co_rate, "Racks", 450)},
             "2025-09-29", 10);
    std::vector<Money> line_taxes;
    for (const auto& l : stored(*inv1008.id).line_items) line_taxes.push_back(l.tax_amount);
    EXPECT_THAT(line_taxes, ElementsAre(36.51, 46.95, 11.75));
    EXPECT_EQ(inv1008.tax_amount, 95.21);
    EXPECT_EQ(inv1008.total, 3378.32);
    EXPECT_THAT(tax_rows(*inv1008.id), ElementsAre("Colorado:3283.11:95.21"));

    // Q3 sold 3,987.47 + 190.00 + 4,282.34 + 3,293.75 + 3,697.90 + 3,283.11 =
    // 18,734.57, of it 8,269.81 at 7.71 % and 3,283.11 at 2.9 %: Colorado taxes
    // 11,552.92 for 115.64 + 124.19 + 95.21 = 335.04, Denver 8,269.81 for
    // 191.79 + 205.97 = 397.76; 7,181.65 is exempt in both (the delivery, the
    // labour and the exempt sale), and Denver's sales leave out Boulder's.
    auto rep = sales_tax::sales_tax_report(*db, "2025-07-01", "2025-09-30");
    ASSERT_TRUE(rep) << rep.error().display();
    std::vector<std::string> lines;
    for (const auto& l : rep->jurisdictions)
        lines.push_back(fmt::format("{} {:.3f}% {:.2f} {:.2f} {}", l.jurisdiction_name, l.tax_rate,
                                    l.total_taxable_sales.units(), l.total_tax_collected.units(), l.invoice_count));
    EXPECT_THAT(lines, ElementsAre("Colorado 2.900% 11552.92 335.04 3", "Denver 4.810% 8269.81 397.76 2"));
    EXPECT_EQ(rep->total_gross_sales, 18734.57);
    EXPECT_EQ(rep->total_taxable_sales, 11552.92);  // each sale once
    EXPECT_EQ(rep->total_exempt_sales, 7181.65);
    EXPECT_EQ(rep->total_tax_collected, 732.80);
    EXPECT_EQ(filing(colorado, "2025-07-01", "2025-09-30"), "18734.57|11552.92|7181.65|335.04");
    EXPECT_EQ(filing(denver, "2025-07-01", "2025-09-30"), "15451.46|8269.81|7181.65|397.76");
    agree("2025-07-01", "2025-09-30");
}

// A tax typed on a line naming no rate is the line's, through every save:
// 100.00 with 7.00 typed, the default rate 8 %, is stored, reopened and
// saved again at 7.00, the entry untouched.
TEST_F(CombinedRatesTest, ATypedTaxStaysThroughEverySave) {
    exec(fmt::format("UPDATE tax_rates SET is_default = 0 WHERE id = {}", combined));
    const std::int64_t eight = rate("Flat 8%", 8, colorado, std::nullopt, true);
    Invoice inv = sale(customer_id, {line("Tune-up", 1, 100, 7)}, "2025-07-01");
    EXPECT_EQ(inv.total, 107);
    const auto entry = stored(*inv.id).journal_entry_id;
    Invoice loaded = stored(*inv.id);
    EXPECT_FALSE(loaded.line_items[0].tax_rate_id);
    auto saved = sales::update_invoice(*db, loaded);
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_EQ(saved->tax_amount, 7);
    EXPECT_EQ(saved->total, 107);
    EXPECT_EQ(stored(*inv.id).journal_entry_id, entry);
    // Reported under the default rate's jurisdiction.
    EXPECT_THAT(tax_rows(*inv.id), ElementsAre("Colorado:100.00:7.00"));

    // A line at a rate whose percentage changed since keeps what it was
    // saved with while it is saved unchanged: 100.00 at 8 % is 8.00, and the
    // rate made 9 % leaves it 8.00; a new price takes the rate as it is now.
    Invoice at_rate = sale(customer_id, {at(eight, "Frame", 100)}, "2025-07-02");
    EXPECT_EQ(at_rate.tax_amount, 8);
    exec(fmt::format("UPDATE tax_rates SET rate = 9 WHERE id = {}", eight));
    Invoice unchanged = stored(*at_rate.id);
    ASSERT_TRUE(sales::update_invoice(*db, unchanged));
    EXPECT_EQ(stored(*at_rate.id).total, 108);
    Invoice repriced = stored(*at_rate.id);
    repriced.line_items[0].unit_price = 200;
    ASSERT_TRUE(sales::update_invoice(*db, repriced));
    EXPECT_EQ(stored(*at_rate.id).tax_amount, 18);
}

// The combined rate through an edit, a void, a recurring invoice and an
// import: 2200, the report and the filings agree to the cent at each step.
TEST_F(CombinedRatesTest, LedgerReportAndFilingsAgreeThroughEveryPath) {
    // 1,000.00 less 5 % is 950.00 at 7.71 %: 73.245 to 73.25, Colorado 27.55, Denver 45.70.
    Invoice inv = sale(customer_id, {at(combined, "Cargo bike", 1000)}, "2025-10-03", 5);
    EXPECT_EQ(inv.tax_amount, 73.25);
    EXPECT_THAT(tax_rows(*inv.id), ElementsAre("Colorado:950.00:27.55", "Denver:950.00:45.70"));
    agree("2025-10-01", "2025-12-31");
    // Brought down to 400.00 (a credit of 600.00): 380.00 at 7.71 % is
    // 29.298 to 29.30, Colorado 11.02, Denver 18.28.
    Invoice edited = stored(*inv.id);
    edited.line_items[0].unit_price = 400;
    ASSERT_TRUE(sales::update_invoice(*db, edited));
    EXPECT_THAT(tax_rows(*inv.id), ElementsAre("Colorado:380.00:11.02", "Denver:380.00:18.28"));
    agree("2025-10-01", "2025-12-31");

    Invoice voided = sale(customer_id, {at(combined, "Demo bike", 500)}, "2025-10-04");
    ASSERT_TRUE(sales::void_invoice(*db, *voided.id));
    EXPECT_TRUE(tax_rows(*voided.id).empty());
    agree("2025-10-01", "2025-12-31");

    // A recurring invoice naming the combined rate: 2 x 50.00 less 10 % is
    // 90.00, taxed 6.939 to 6.94, Colorado 2.61, Denver 4.33.
    settings([](CompanySettings& s) { s.auto_send_recurring_invoices = true; });
    RecurringInvoice r;
    r.customer_id = customer_id;
    r.frequency = RecurringFrequency::monthly;
    r.start_date = r.next_run_date = "2025-11-01";
    r.template_data = fmt::format(
        R"({{"line_items": [{{"description": "Rental", "quantity": 2, "unit_price": 50}}], "discount_percent": 10,
            "tax_rate_id": {}}})",
        combined);
    auto made_template = collections::create_recurring_invoice(*db, r);
    ASSERT_TRUE(made_template) << made_template.error().display();
    auto run = collections::generate_single_recurring_invoice(*db, SessionKey{}, *made_template->id, "2025-11-01");
    ASSERT_TRUE(run) << run.error().display();
    EXPECT_EQ(stored(run->invoice_id).tax_amount, 6.94);
    EXPECT_THAT(tax_rows(run->invoice_id), ElementsAre("Colorado:90.00:2.61", "Denver:90.00:4.33"));
    agree("2025-10-01", "2025-12-31");

    // The import names no rate: its typed 15.00 on 200.00 is the default
    // rate's, the combined one, split by the parts' percentages:
    // 15.00 x 2.9 / 7.71 = 5.642 to 5.64 for Colorado, Denver the 9.36 left.
    const std::vector<ColumnMapping> maps = {{0, "No", "invoice_number"}, {1, "Customer", "customer_name"},
                                             {2, "Date", "invoice_date"}, {3, "Item", "item_description"},
                                             {4, "Qty", "quantity"},      {5, "Price", "unit_price"},
                                             {6, "Tax", "tax_amount"},    {7, "Status", "status"}};
    auto imported = data_import::run_import(*db, "invoices",
                                            "No,Customer,Date,Item,Qty,Price,Tax,Status\n"
                                            "IMP-1,Acme Supply,2025-12-01,Service plan,1,200,15.00,Sent\n",
                                            maps);
    ASSERT_TRUE(imported) << imported.error().display();
    EXPECT_EQ(imported->imported, 1u);
    const auto imp = value<std::int64_t>("SELECT id FROM invoices WHERE invoice_number = 'IMP-1'");
    EXPECT_THAT(tax_rows(imp), ElementsAre("Colorado:200.00:5.64", "Denver:200.00:9.36"));
    agree("2025-10-01", "2025-12-31");
}

// A combined rate is the sum of its components and follows them; what a
// combined rate cannot be is refused in the system's words, changing nothing.
TEST_F(CombinedRatesTest, TheRatesOfACombinedRate) {
    auto listed = company::list_active_tax_rates(*db);
    ASSERT_TRUE(listed);
    for (const auto& r : *listed)
        if (r.id == combined) {
            EXPECT_DOUBLE_EQ(r.rate, 7.71);
            EXPECT_FALSE(r.jurisdiction_id);
            EXPECT_EQ(r.component_ids, (std::vector<std::int64_t>{co_rate, denver_rate}));
        }
    // Denver's rate going to 4.91 % makes the combined 7.81 %.
    TaxRate d;
    d.id = denver_rate;
    d.name = "Denver 4.91%";
    d.rate = 4.91;
    d.jurisdiction_id = denver;
    ASSERT_TRUE(company::update_tax_rate(*db, d));
    EXPECT_DOUBLE_EQ(value<double>("SELECT rate FROM tax_rates WHERE id = ?1", combined), 7.81);

    const std::int64_t loose = rate("Unreported 1%", 1, std::nullopt);
    struct Refusal {
        std::vector<std::int64_t> components;
        std::string error;
    };
    const Refusal refusals[] = {
        {{co_rate}, "Validation error: A combined rate needs at least two component rates"},
        {{co_rate, co_rate}, "Validation error: A combined rate names each component rate once, and not itself"},
        {{co_rate, loose}, "Validation error: Component rate Unreported 1% must be a simple rate with a jurisdiction"},
        {{co_rate, combined},
         "Validation error: Component rate Denver combined 7.71% must be a simple rate with a jurisdiction"},
        {{co_rate, 4242}, "Not found: Tax rate 4242 not found"},
    };
    const auto rates_before = count("tax_rates");
    for (const auto& c : refusals) {
        TaxRate t;
        t.name = "Bad";
        t.component_ids = c.components;
        auto r = company::create_tax_rate(*db, t);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.error);
    }
    EXPECT_EQ(count("tax_rates"), rates_before);
    // A component keeps its jurisdiction and cannot be combined itself.
    d.jurisdiction_id.reset();
    EXPECT_EQ(company::update_tax_rate(*db, d).error().display(),
              "Validation error: This rate is a component of Denver combined 7.71%, so it needs a jurisdiction");
    d.jurisdiction_id = denver;
    d.component_ids = std::vector<std::int64_t>{co_rate, loose};
    EXPECT_EQ(company::update_tax_rate(*db, d).error().display(),
              "Validation error: This rate is a component of Denver combined 7.71%, so it cannot be combined itself");
    EXPECT_EQ(value<std::int64_t>("SELECT jurisdiction_id FROM tax_rates WHERE id = ?1", denver_rate), denver);
    EXPECT_DOUBLE_EQ(value<double>("SELECT rate FROM tax_rates WHERE id = ?1", denver_rate), 4.91);
}

}  // namespace
