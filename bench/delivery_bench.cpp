// Invoice delivery on a company file of its own: the invoice PDF of 10 and
// of 200 lines, the invoice template's three renders, and one invoice's
// e-mail log among 100,000 rows. Targets: the PDF of 10 lines under 5 ms
// median and of 200 lines under 20 ms; the three renders under 50 us; the
// log under 5 ms.
//
//     delivery_bench [benchmark flags]
#include "services/company/company_file.hpp"
#include "services/documents/invoice_pdf.hpp"
#include "services/email/document_email.hpp"
#include "services/email/email_settings.hpp"
#include "services/sales/customer_service.hpp"
#include "services/sales/invoice_service.hpp"
#include "services/sales/invoice_store.hpp"
#include "temp_folder.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <iostream>

using namespace corvanta;

namespace {

// The company file that the benchmarks share, filled once by the constructor. Members are
// destroyed in reverse order, so folder has to stay declared before db: the reference to the
// database is dropped first and the folder goes last.
struct DeliveryBook {
    bench::Folder folder;
    std::shared_ptr<db::Database> db;
    std::int64_t ten_lines = 0, two_hundred_lines = 0, logged = 0;

    DeliveryBook() {
        auto opened = company::open_company_file((folder.path / "accounting.db").string());
        if (!opened) fatal(opened.error().display());
        db = *opened;
        Customer c;
        c.company_name = "Harbor Supply";
        c.billing_address_line1 = "1 Dock Rd";
        c.billing_city = "Portland";
        // The customer comes first, since both invoices carry its id.
        std::int64_t customer = must(sales::insert_customer(*db, c));
        ten_lines = invoice(customer, 10);
        two_hundred_lines = invoice(customer, 200);
        // 100,000 attempts over 20,000 documents, five each.
        auto g = db->lock();
        // One transaction around the whole fill spares a commit for each of the 100,000 rows.
        must_ok(g->execute_batch("BEGIN"));
        // The ids run from 0 to 19999 and come round five times, while the type follows i % 7. Id
        // 4242 is written at i = 4242, 24242, 44242, 64242 and 84242, whose remainders are 0, 1,
        // 2, 3 and 4: one estimate row and four invoice rows. The minutes added equal i, so later
        // rows have later times.
        for (int i = 0; i < 100000; ++i)
            must_ok(g->execute(
                "INSERT INTO email_log (entity_type, entity_id, recipient_email, subject, template_type, "
                "status, sent_at) VALUES (?1, ?2, 'ann@example.com', 'Invoice', ?1, 'sent', "
                "datetime('2025-01-01', ?3))",
                i % 7 ? std::string("invoice") : std::string("estimate"), i % 20000, fmt::format("+{} minutes", i)));
        must_ok(g->execute_batch("COMMIT"));
        // An id from the log's range, not one of the two invoices made above. It has to stay below
        // 20000 and keep rows of type invoice, or the log benchmark stops with "no rows".
        logged = 4242;
    }
    // Stores an invoice with the given number of lines and returns its id. Quantities cycle
    // through 1 to 4 and prices rise by one: i = 5 gives quantity 2 at 17.5. Everything but the
    // lines is the same for both sizes, so their PDF times differ by the line count alone.
    std::int64_t invoice(std::int64_t customer, int lines) {
        Invoice inv;
        inv.customer_id = customer;
        inv.invoice_date = "2026-01-05";
        inv.due_date = "2099-02-05";
        inv.notes = "Payment within thirty days of the invoice date, by check or bank transfer to the account below.";
        inv.footer = "Thank you for your business";
        for (int i = 0; i < lines; ++i) {
            InvoiceLineItem l;
            l.line_order = i + 1;
            l.description = fmt::format("Harbor survey, section {}", i + 1);
            l.quantity = 1 + i % 4;
            l.unit_price = 12.5 + i;
            inv.line_items.push_back(l);
        }
        return *must(sales::create_invoice(*db, inv)).id;
    }
    // Unwraps a result or ends the program, so the set-up code can use the value directly.
    template <typename T>
    static T must(Result<T> r) {
        if (!r) fatal(r.error().display());
        return std::move(*r);
    }
    static void must_ok(const Result<std::int64_t>& r) {
        if (!r) fatal(r.error().display());
    }
    static void must_ok(const Status& r) {
        if (!r) fatal(r.error().display());
    }
    // Being noreturn, it lets must go on to the value after its check. abort runs no destructors,
    // the folder's included.
    [[noreturn]] static void fatal(const std::string& why) {
        std::cerr << "delivery_bench: " << why << "\n";
        std::abort();
    }
};

// Built on the first call rather than at program start, and shared by the benchmarks from then on.
DeliveryBook& book() {
    static DeliveryBook b;
    return b;
}

// The builder gets the database and an id, not a loaded invoice, so what it reads to make the PDF
// is part of the time.
void pdf_of(benchmark::State& st, std::int64_t id) {
    for (auto _ : st) {
        auto bytes = documents::build_invoice_pdf(*book().db, id);
        if (!bytes) st.SkipWithError(bytes.error().display().c_str());
        benchmark::DoNotOptimize(bytes);
    }
}
// The argument is evaluated before pdf_of starts its loop, so a book first built here stays out of
// the measured time.
void BM_InvoicePdf10Lines(benchmark::State& st) { pdf_of(st, book().ten_lines); }
void BM_InvoicePdf200Lines(benchmark::State& st) { pdf_of(st, book().two_hundred_lines); }

// Template, invoice, customer and data are prepared before the loop, which leaves only the three
// renders in the figure.
void BM_InvoiceTemplateThreeRenders(benchmark::State& st) {
    EmailTemplate t = *email::find_email_template_by_type(*book().db, "invoice");
    Invoice inv = *sales::load_invoice(*book().db, book().ten_lines);
    Customer c = *sales::load_customer(*book().db, inv.customer_id);
    CompanySettings company;
    // The apostrophe and the ampersand give the HTML render characters to escape; the subject and
    // the text body are rendered with escaping off.
    company.company_name = "O'Brien & Sons";
    const email::TemplateData data = email::invoice_template_data(inv, c, company);
    for (auto _ : st) {
        auto subject = email::render_email_template(t.subject, data, email::Escaping::none);
        auto html = email::render_email_template(t.body_html, data, email::Escaping::html);
        // body_text is optional and is dereferenced without a check, so the invoice template must
        // have a text body.
        auto text = email::render_email_template(*t.body_text, data, email::Escaping::none);
        benchmark::DoNotOptimize(subject);
        benchmark::DoNotOptimize(html);
        benchmark::DoNotOptimize(text);
    }
}

void BM_EmailLogsOfOneInvoice(benchmark::State& st) {
    for (auto _ : st) {
        auto rows = email::list_email_logs(*book().db, "invoice", book().logged);
        // An empty list counts as a failure too, since timing a lookup that finds nothing would
        // say little about reading the log.
        if (!rows || rows->empty()) st.SkipWithError("no rows");
        benchmark::DoNotOptimize(rows);
    }
}

}  // namespace

// Five repetitions reported only as aggregates, among them the median that the targets are set
// against.
BENCHMARK(BM_InvoicePdf10Lines)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_InvoicePdf200Lines)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// Reported in microseconds, the unit of this benchmark's target, where the others use
// milliseconds.
BENCHMARK(BM_InvoiceTemplateThreeRenders)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EmailLogsOfOneInvoice)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
