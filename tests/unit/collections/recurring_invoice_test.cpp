// Recurring invoice templates: storage and its refusals, the schedule with
// "today" given, the generated invoice's figures, and generations that
// never issue twice for one due date.
#include "core/dates.hpp"
#include "services/collections/recurring_invoice_service.hpp"
#include "unit/collections/collections_test_support.hpp"

#include <fmt/format.h>

using namespace corvanta;
using json::Value;

namespace {

// Takes recurring invoice templates from stored row to generated invoice, partly through named
// commands and partly by calling the collections functions with a given date. The fixture stores
// templates whose JSON is filled in from the text below; the tests then preview, generate or
// process them and read back invoices, balances and dates. A generation both writes an invoice and
// moves the template's next run date, so later steps in a test depend on earlier ones. Refusals
// are checked along with what they must leave unchanged.
constexpr const char* kContent =
    R"({"line_items": [{"description": "Hosting", "quantity": 2, "unit_price": 50, "service_id": SERVICE},
                       {"description": "Support", "quantity": 1, "unit_price": 100}],
        "notes": "Thanks", "terms": null, "footer": "", "discount_percent": 10, "tax_rate_id": TAX})";

class RecurringInvoiceTest : public test::CollectionsTest {
protected:
    // The insert and the read of its row id happen under one lock, so no other insert through the
    // same database object can come between them. The rate is a percentage: 8.25 means 8.25 %.
    std::int64_t tax_rate(double rate) {
        auto g = db->lock();
        EXPECT_TRUE(g->execute("INSERT INTO tax_rates (name, rate) VALUES ('State', ?1)", rate));
        return g->last_insert_rowid();
    }
    // The text is not valid JSON until both placeholders are replaced. The search is
    // case-sensitive, so TAX and SERVICE do not match the lower-case keys. The service is inserted
    // on the first call and reused by later ones in the same test.
    std::string content(std::optional<std::int64_t> tax = std::nullopt) {
        std::string c = kContent;
        c.replace(c.find("TAX"), 3, tax ? std::to_string(*tax) : "null");
        if (!service) service = exec("INSERT INTO services (name, default_price) VALUES ('Hosting', 50)");
        c.replace(c.find("SERVICE"), 7, std::to_string(service));
        return c;
    }
    // ISO dates sort as text in calendar order, which is why std::min can cap the start date. A
    // failed save is reported without stopping the test, and the caller then gets an empty
    // template with no id to dereference.
    RecurringInvoice make(const std::string& next, const std::string& data,
                          RecurringFrequency f = RecurringFrequency::monthly) {
        RecurringInvoice r;
        r.customer_id = customer_id;
        r.frequency = f;
        // A typed start is a day of 1900 to 2100; a next run may be later.
        r.start_date = std::min(next, std::string("2100-12-31"));
        r.next_run_date = next;
        r.template_data = data;
        auto saved = collections::create_recurring_invoice(*db, r);
        EXPECT_TRUE(saved) << saved.error().display();
        return saved.value_or(RecurringInvoice{});
    }
    // Zero means that no service has been inserted yet; content() fills it in.
    std::int64_t service = 0;
    // The local day, so that templates made with it are due for commands that take no date.
    std::string today() { return dates::local_today_iso(); }
};

TEST_F(RecurringInvoiceTest, NextRunDates) {
    using F = RecurringFrequency;
    // Here n is the interval count, the number of periods stepped over at once.
    struct Case {
        const char* from;
        F f;
        int n;
        std::optional<std::string> next;  // none: past 9999-12-31
    };
    // A 31st falls back to the 28th even when the target month is longer: 2026-03-31 plus a month
    // gives 2026-04-28, and 2026-07-31 plus a year gives 2027-07-28. Weeks count plain days: two
    // from 2026-12-29 are 14 days, 2027-01-12. Among the large counts, 2^30 quarters make
    // 3,221,225,472 months, more than a signed 32-bit number holds.
    const Case cases[] = {
        {"2026-01-31", F::monthly, 1, "2026-02-28"},
        {"2026-03-31", F::monthly, 1, "2026-04-28"},
        {"2026-05-15", F::monthly, 1, "2026-06-15"},
        {"2026-11-30", F::quarterly, 1, "2027-02-28"},
        {"2026-12-10", F::monthly, 13, "2028-01-10"},
        {"2028-02-29", F::yearly, 1, "2029-02-28"},
        {"2026-07-31", F::yearly, 1, "2027-07-28"},
        {"2026-12-29", F::weekly, 2, "2027-01-12"},
        {"2026-12-29", F::biweekly, 1, "2027-01-12"},
        {"2026-03-20", F::monthly, 1, "2026-04-20"},
        // Counted in 64 bits and held to four-digit years.
        {"2026-01-17", F::yearly, 7973, "9999-01-17"},
        {"2026-01-17", F::yearly, 7974, std::nullopt},
        {"9999-12-01", F::monthly, 1, std::nullopt},
        {"2026-04-17", F::monthly, 100000, std::nullopt},
        {"2026-12-17", F::yearly, 100000, std::nullopt},
        {"2026-12-17", F::quarterly, 1 << 30, std::nullopt},
        {"2026-12-17", F::weekly, 2147483647, std::nullopt},
        {"9999-12-25", F::biweekly, 1, std::nullopt},
        {"2026-12-17", F::weekly, -2147483647, "2026-12-17"},  // before the first year: the date itself
    };
    for (const auto& c : cases)
        EXPECT_EQ(collections::next_run_date(c.from, c.f, c.n), c.next) << c.from << " x" << c.n;
}

TEST_F(RecurringInvoiceTest, StorageAndItsRefusals) {
    // Frequency, interval and active flag are left out to show their defaults. The template data
    // is stored without being parsed; it is refused further down, when a preview needs it.
    Value created = call_ok("create_recurring_invoice",
                            fmt::format(R"({{"recurring": {{"customer_id": {}, "start_date": "2026-03-01",
                                        "next_run_date": "2026-03-01", "template_data": "not json"}}}})",
                                        customer_id));
    EXPECT_EQ(created["frequency"], "monthly");
    EXPECT_EQ(created["interval_count"], 1);
    EXPECT_EQ(created["is_active"], true);
    EXPECT_EQ(created["customer_name"], "Acme Supply");
    const auto id = created["id"].get<std::int64_t>();
    // Written past the service to plant values it does not know. Reading them is no error: the
    // capitalised frequency reads as monthly and the 2 as inactive.
    exec("UPDATE recurring_invoices SET frequency = 'Weekly', is_active = 2");
    Value read = call_ok("get_recurring_invoice", fmt::format(R"({{"id": {}}})", id));
    EXPECT_EQ(read["frequency"], "monthly");
    EXPECT_EQ(read["is_active"], false);

    // Kept without its outer braces so that a case can put an id or an interval in front of it.
    const std::string body = fmt::format(R"("customer_id": {}, "start_date": "2026-03-01",
                                         "next_run_date": "2026-03-01", "template_data": "{{}}")",
                                         customer_id);
    struct Case {
        const char* command;
        std::string args;
        const char* error;
    };
    const Case cases[] = {
        {"update_recurring_invoice", "{\"recurring\": {" + body + "}}",
         "Validation error: Recurring invoice ID required"},
        {"update_recurring_invoice", "{\"recurring\": {\"id\": 42, " + body + "}}",
         "Not found: Recurring invoice 42 not found"},
        {"get_recurring_invoice", R"({"id": 42})", "Not found: Recurring invoice 42 not found"},
        {"create_recurring_invoice", "{\"recurring\": {\"interval_count\": 0, " + body + "}}",
         "Validation error: Interval count must be at least 1"},
        {"preview_recurring_invoice", fmt::format(R"({{"id": {}}})", id), "Validation error: Invalid template data: "},
    };
    for (const auto& c : cases) {
        Reply r = call(c.command, c.args);
        EXPECT_FALSE(r.ok);
        // Compared as a prefix, because the template data message may go on after its colon.
        EXPECT_TRUE(r.text.starts_with(c.error)) << r.text;
    }
    // Just the first template is there: no refused create left a row.
    EXPECT_EQ(count("recurring_invoices"), 1);
    // Deleting an unknown id succeeds with null, unlike reading or updating one.
    EXPECT_TRUE(call_ok("delete_recurring_invoice", R"({"id": 42})").is_null());
}

TEST_F(RecurringInvoiceTest, PreviewAndGeneratedInvoiceAgreeOnTheFigures) {
    const auto tax = tax_rate(8.25);
    RecurringInvoice r = make("2026-03-15", content(tax));
    // The date passed in is the invoice date, although the template's next run is 2026-03-15.
    auto preview = collections::preview_recurring_invoice(*db, *r.id, "2026-03-01");
    ASSERT_TRUE(preview) << preview.error().display();
    EXPECT_EQ(preview->invoice_number, "INV-1000");
    EXPECT_EQ(preview->status, InvoiceStatus::draft);
    // 2 x 50 plus 1 x 100 is 200.00, and 10 % of that is the 20.00 discount.
    EXPECT_EQ(preview->subtotal, 200.0);
    EXPECT_EQ(preview->discount_amount, 20.0);
    // Each line's 90.00 share at 8.25 % is 7.425, 7.43: 14.86 on 180.00.
    EXPECT_EQ(preview->tax_amount, 14.86);
    // 200.00 less 20.00 plus 14.86 tax.
    EXPECT_EQ(preview->total, 194.86);
    // 30 days after the given 2026-03-01, not after the next run date.
    EXPECT_EQ(preview->due_date, "2026-03-31");

    // Has to be set before generating, since it decides between an issued invoice and a draft.
    settings([](CompanySettings& s) { s.auto_send_recurring_invoices = true; });
    auto made = collections::generate_single_recurring_invoice(*db, SessionKey{}, *r.id, "2026-03-01");
    ASSERT_TRUE(made) << made.error().display();
    Invoice inv = stored(made->invoice_id);
    EXPECT_EQ(inv.total, 194.86);
    EXPECT_EQ(inv.tax_amount, 14.86);
    EXPECT_NE(inv.status, InvoiceStatus::draft);  // issued (overdue by now)
    EXPECT_TRUE(inv.journal_entry_id);
    EXPECT_EQ(inv.line_items.at(0).service_id, service);
    EXPECT_EQ(inv.line_items.at(0).tax_rate_id, tax);
    // The whole total reaches account 1100; the same balance after the draft below is what shows
    // that a draft posts nothing.
    EXPECT_EQ(balance("1100"), 194.86);
    // Loaded again because r is a copy from before the generation.
    auto after = collections::load_recurring_invoice(*db, *r.id);
    ASSERT_TRUE(after);
    // Counted from the day of the generation: 2026-03-01 plus a month. Counting from the stored
    // 2026-03-15 would give 2026-04-15.
    EXPECT_EQ(after->next_run_date, "2026-04-01");
    EXPECT_EQ(after->last_run_date, "2026-03-01");

    // Off: a draft, nothing posted.
    settings([](CompanySettings& s) { s.auto_send_recurring_invoices = false; });
    // The next run is now 2026-04-01, so this also shows that a single generation does not wait
    // for the template to be due.
    auto draft = collections::generate_single_recurring_invoice(*db, SessionKey{}, *r.id, "2026-03-02");
    ASSERT_TRUE(draft);
    EXPECT_EQ(stored(draft->invoice_id).status, InvoiceStatus::draft);
    EXPECT_EQ(balance("1100"), 194.86);
}

// One rule for both: the same lines at the same rate and discount give the
// same figures whether generated or made by hand.
TEST_F(RecurringInvoiceTest, AGeneratedInvoiceHasTheFiguresOfTheSameInvoiceByHand) {
    const auto tax = tax_rate(8.25);
    RecurringInvoice r = make("2026-03-15", fmt::format(R"({{"line_items": [
        {{"description": "Design", "quantity": 2, "unit_price": 120}},
        {{"description": "Prints", "quantity": 1, "unit_price": 45.5}}], "discount_percent": 5, "tax_rate_id": {}}})",
                                                        tax));
    auto generated = collections::preview_recurring_invoice(*db, *r.id, "2026-03-01");
    ASSERT_TRUE(generated) << generated.error().display();
    // The page's lines name the same rate.
    Invoice hand = invoice(InvoiceStatus::draft, {line("Design", 2, 120), line("Prints", 1, 45.5)}, 5);
    // A template names one rate for the whole invoice, while an invoice made by hand names it on
    // its lines, so it is copied to each line.
    for (auto& l : hand.line_items) l.tax_rate_id = tax;
    Invoice by_hand = created(hand);
    for (const Invoice* inv : {&*generated, &by_hand}) {
        EXPECT_EQ(inv->subtotal, 285.50);
        // 5 % of 285.50 is 14.275, a half cent that goes up to 14.28.
        EXPECT_EQ(inv->discount_amount, 14.28);
        // 14.275 off leaves 271.22 sold, taxed 22.37565: 22.38.
        EXPECT_EQ(inv->tax_amount, 22.38);
        // 285.50 less 14.28 plus 22.38.
        EXPECT_EQ(inv->total, 293.60);
    }
}

TEST_F(RecurringInvoiceTest, ProcessingTakesEachDueTemplateOnce) {
    // The local name hides the method of the same name even in its own initializer, hence the
    // explicit this.
    const std::string today = this->today();
    RecurringInvoice broken = make(today, R"({"line_items": []})");
    // Stays active and due but has no lines, so it must yield no invoice and must not keep the
    // good template after it from being generated.
    RecurringInvoice empty = make(today, R"({"line_items": [], "discount_percent": 0})");
    RecurringInvoice good = make(today, content());
    RecurringInvoice later = make("2999-01-01", content());
    RecurringInvoice ended = make(today, content());
    // make() takes no end date, so it is added through an update of the returned template, which
    // already has its id.
    ended.end_date = "2000-01-01";
    ASSERT_TRUE(collections::update_recurring_invoice(*db, ended));

    auto due = call_ok("get_due_recurring_invoices");
    EXPECT_EQ(due.size(), 4u);  // the ended one is still listed as due
    exec("UPDATE recurring_invoices SET is_active = 0 WHERE id = " + std::to_string(*broken.id));
    struct Listing {
        std::string filter;
        std::size_t rows;
    };
    // Five templates in all, one of them switched off just above. The due filter looks at the date
    // and not at the active flag: it drops the one for 2999 and gives 4, and asking for active
    // ones as well leaves 3.
    const Listing listings[] = {{"{}", 5},
                                {R"({"is_active": false})", 1},
                                {R"({"due_only": true})", 4},
                                {R"({"is_active": true, "due_only": true})", 3},
                                {fmt::format(R"({{"customer_id": {}}})", customer_id), 5}};
    for (const auto& l : listings)
        EXPECT_EQ(call_ok("get_recurring_invoices", "{\"filter\": " + l.filter + "}").size(), l.rows) << l.filter;
    auto run = collections::process_recurring_invoices(*db, SessionKey{}, today);
    ASSERT_TRUE(run) << run.error().display();
    // Of the three active due templates, the one without lines and the ended one produce nothing.
    ASSERT_EQ(run->size(), 1u);
    EXPECT_EQ(run->front().recurring_invoice_id, *good.id);
    EXPECT_EQ(count("invoices"), 1);
    auto again = collections::process_recurring_invoices(*db, SessionKey{}, today);
    ASSERT_TRUE(again);
    // The good template's date has moved on, and the other two still yield nothing, so a repeated
    // run on the same day adds no invoice.
    EXPECT_TRUE(again->empty());
    EXPECT_EQ(count("invoices"), 1);

    // A generation that read the dates before another run moved them is
    // rolled back whole.
    auto stale = collections::load_recurring_invoice(*db, *good.id).value();
    // Puts back the date the row held before the run, so this copy in memory disagrees with the
    // stored row, as it would for a slower run.
    stale.next_run_date = today;
    // An invoice number is taken from this counter, so it is compared afterwards to show that the
    // rollback gives the number back as well.
    const auto numbers_before = value<std::int64_t>("SELECT next_invoice_number FROM company_settings");
    EXPECT_EQ(error_of(collections::generate_recurring_invoice(*db, SessionKey{}, stale, today)),
              fmt::format("Business rule violation: Recurring invoice {} was just generated by another run", *good.id));
    EXPECT_EQ(count("invoices"), 1);
    EXPECT_EQ(value<std::int64_t>("SELECT next_invoice_number FROM company_settings"), numbers_before);
    (void)broken;
    (void)empty;
    (void)later;
}

TEST_F(RecurringInvoiceTest, AnIntervalKeepsTheNextRunARealDate) {
    struct Case {
        const char* frequency;
        std::int64_t interval;
        const char* next_run;
        bool refused;
    };
    // An interval is refused when the run after next_run would pass the year 9999. 100000 months
    // are 8333 years and 4 months, so 2026 becomes 10359. 7000 years from 3000 reach 10000, but
    // from 2026 just 9026, which fits.
    const Case cases[] = {
        {"monthly", 100000, "2026-04-17", true},    {"yearly", 100000, "2026-12-17", true},
        {"weekly", 2147483647, "2026-12-17", true}, {"quarterly", 40000, "2026-12-17", true},
        {"yearly", 7000, "3000-01-01", true},        // counted from the later next run
        {"yearly", 7000, "2026-01-01", false},      {"monthly", 12, "2026-01-01", false},
    };
    // The interval is passed apart from the case so that the update below can send another one
    // with the same remaining fields.
    auto body = [&](const Case& c, std::int64_t interval) {
        return fmt::format(R"("customer_id": {}, "frequency": "{}", "interval_count": {}, "start_date": "2026-01-01",
                              "next_run_date": "{}", "template_data": "{{}}")",
                           customer_id, c.frequency, interval, c.next_run);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} from {}", c.frequency, c.interval, c.next_run));
        // Counted anew for each case, as the accepted ones add a row.
        const auto before = count("recurring_invoices");
        Reply created = call("create_recurring_invoice", "{\"recurring\": {" + body(c, c.interval) + "}}");
        if (c.refused) {
            EXPECT_EQ(created.text, "Validation error: Interval is too large");
            EXPECT_EQ(count("recurring_invoices"), before);
            continue;
        }
        ASSERT_TRUE(created.ok) << created.text;
        const auto id = Value::parse(created.text)["id"].get<std::int64_t>();
        // An update to a value too large is refused alike and changes nothing.
        Reply updated = call("update_recurring_invoice",
                             fmt::format(R"({{"recurring": {{"id": {}, {}}}}})", id, body(c, 2147483647)));
        EXPECT_EQ(updated.text, "Validation error: Interval is too large");
        // The row must still hold the interval it was created with.
        EXPECT_EQ(value<std::int64_t>("SELECT interval_count FROM recurring_invoices WHERE id = ?1", id), c.interval);
    }

    // A template stored before the check is refused at each run, not made
    // due on every one by a date that wrapped.
    const std::string today = this->today();
    for (const char* frequency : {"monthly", "yearly"}) {
        RecurringInvoice r = make(today, content());
        // Creating a template with this interval would be refused, so a valid one is stored first
        // and then changed by SQL.
        exec(fmt::format("UPDATE recurring_invoices SET frequency = '{}', interval_count = 100000 WHERE id = {}",
                         frequency, *r.id));
    }
    const auto invoices = count("invoices");
    // The second run shows that the templates are still due on the same date and are refused
    // again.
    for (int run = 0; run < 2; ++run) {
        // The run as a whole succeeds with an empty result, so the refusal of a template can be
        // seen on stderr alone.
        testing::internal::CaptureStderr();
        auto made = collections::process_recurring_invoices(*db, SessionKey{}, today);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->empty());
        // Searched for and not compared whole, because more than one template can write to stderr
        // in a run.
        EXPECT_NE(err.find(": Validation error: Interval is too large\n"), std::string::npos) << err;
    }
    EXPECT_EQ(count("invoices"), invoices);
    // Counts the templates with the planted interval whose date moved; there must be none.
    EXPECT_EQ(value<std::int64_t>("SELECT count(*) FROM recurring_invoices WHERE next_run_date <> ?1 AND "
                                  "interval_count = 100000",
                                  today),
              0);
}

TEST_F(RecurringInvoiceTest, ADeletedTaxRateGeneratesAsThePreviewShows) {
    const auto tax = tax_rate(8.25);
    RecurringInvoice r = make("2026-03-15", content(tax));
    // The template's JSON still names the deleted id, which is the state under test.
    exec("DELETE FROM tax_rates WHERE id = " + std::to_string(tax));
    auto preview = collections::preview_recurring_invoice(*db, *r.id, "2026-03-01");
    ASSERT_TRUE(preview) << preview.error().display();
    EXPECT_EQ(preview->tax_amount, 0.0);
    // 200.00 less the 10 % discount, with no tax added.
    EXPECT_EQ(preview->total, 180.0);

    // The notice has to come with each generation and not just the first, so the same template is
    // generated twice for the same day.
    for (int run = 0; run < 2; ++run) {
        testing::internal::CaptureStderr();
        auto made = collections::generate_single_recurring_invoice(*db, SessionKey{}, *r.id, "2026-03-01");
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(made) << made.error().display();
        Invoice inv = stored(made->invoice_id);
        EXPECT_EQ(inv.tax_amount, preview->tax_amount);
        EXPECT_EQ(inv.total, preview->total);
        EXPECT_EQ(inv.subtotal, preview->subtotal);
        // The lines must not keep an id whose rate is gone.
        for (const auto& line : inv.line_items) EXPECT_FALSE(line.tax_rate_id);
        // Compared whole, so one generation writes this line and nothing else.
        EXPECT_EQ(err,
                  fmt::format("Recurring invoice {}: tax rate {} no longer exists; invoice generated without tax\n",
                              *r.id, tax));
    }
}

}  // namespace
