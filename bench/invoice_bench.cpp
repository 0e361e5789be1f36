// The sales documents on the shared book (200,000 invoices of 1 to 10
// lines over 10,000 customers, 20,000 estimates), through the real
// dispatcher. Targets: a list page under 20 ms median, a search that finds
// nothing under 50 ms, the create of a sent invoice of 10 taxed lines under
// 2 ms.
//
//     invoice_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
#include "book_calls.hpp"
#include "ledger_book.hpp"

#include <benchmark/benchmark.h>

using namespace corvanta;

namespace {

std::unique_ptr<bench::WorkingBook> books;

std::int64_t scalar(const char* sql) { return books->database()->lock()->query_value<std::int64_t>(sql).value_or(1); }
// A customer with many invoices, and an invoice with several payments.
std::int64_t busy_customer() {
    static const std::int64_t id =
        scalar("SELECT customer_id FROM invoices GROUP BY customer_id ORDER BY COUNT(*) DESC LIMIT 1");
    return id;
}
std::int64_t paid_invoice() {
    static const std::int64_t id =
        scalar("SELECT invoice_id FROM payments GROUP BY invoice_id ORDER BY COUNT(*) DESC LIMIT 1");
    return id;
}

void call(benchmark::State& st, const char* command, const json::Value& args) {
    bench::measure_call(st, *books, command, args, "objects");
}

json::Value filter(json::Value f) { return {{"filter", std::move(f)}}; }

void BM_InvoicesFirstPage(benchmark::State& st) { call(st, "get_invoices", filter(json::Value::object())); }
void BM_InvoicesPage100(benchmark::State& st) { call(st, "get_invoices", filter({{"page", 100}})); }
// The list's last page of 50, read from the list's far end.
void BM_InvoicesLastPage(benchmark::State& st) {
    static const std::int64_t last = (scalar("SELECT COUNT(*) FROM invoices") + 49) / 50;
    call(st, "get_invoices", filter({{"page", last}, {"per_page", 50}}));
}
void BM_InvoicesPaid(benchmark::State& st) { call(st, "get_invoices", filter({{"status", "paid"}})); }
void BM_InvoicesDraft(benchmark::State& st) { call(st, "get_invoices", filter({{"status", "draft"}})); }
void BM_InvoicesOverdue(benchmark::State& st) { call(st, "get_invoices", filter({{"overdue_only", true}})); }
void BM_InvoicesOfCustomer(benchmark::State& st) {
    call(st, "get_invoices", filter({{"customer_id", busy_customer()}}));
}
void BM_InvoicesOfAYear(benchmark::State& st) {
    call(st, "get_invoices", filter({{"date_from", "2022-01-01"}, {"date_to", "2022-12-31"}}));
}
void BM_InvoicesSearchFound(benchmark::State& st) { call(st, "get_invoices", filter({{"search", "lumber"}})); }
void BM_InvoicesSearchNothing(benchmark::State& st) { call(st, "get_invoices", filter({{"search", "zzqx"}})); }
void BM_EstimatesFirstPage(benchmark::State& st) { call(st, "get_estimates", filter(json::Value::object())); }
void BM_EstimatesSent(benchmark::State& st) { call(st, "get_estimates", filter({{"status", "sent"}})); }
void BM_EstimatesSearchNothing(benchmark::State& st) { call(st, "get_estimates", filter({{"search", "zzqx"}})); }
void BM_CustomersFirstPage(benchmark::State& st) { call(st, "get_customers", filter(json::Value::object())); }
void BM_InvoicePayments(benchmark::State& st) { call(st, "get_invoice_payments", {{"invoiceId", paid_invoice()}}); }
void BM_CustomerPayments(benchmark::State& st) { call(st, "get_customer_payments", {{"customerId", busy_customer()}}); }
void BM_OneInvoice(benchmark::State& st) { call(st, "get_invoice", {{"id", paid_invoice()}}); }

// A sent invoice of 10 taxed lines, 5 of them products: numbered, stored,
// stock taken, posted, its tax rows written, audited.
void BM_CreateSentInvoice(benchmark::State& st) {
    const std::int64_t customer = busy_customer();
    const std::int64_t rate = scalar("SELECT id FROM tax_rates ORDER BY id LIMIT 1");
    json::Value lines = json::Value::array();
    for (int i = 0; i < 10; ++i) {
        json::Value l = {{"description", fmt::format("Line {}", i + 1)},
                         {"quantity", 3},
                         {"unit_price", 19.99},
                         {"tax_rate_id", rate},
                         {"tax_amount", 4.95},
                         {"line_order", i + 1}};
        if (i < 5) l["product_id"] = 1 + i * 37;
        lines.push_back(std::move(l));
    }
    json::Value args = {{"invoice",
                         {{"invoice_number", ""},
                          {"customer_id", customer},
                          {"invoice_date", "2026-01-15"},
                          {"due_date", "2026-02-14"},
                          {"status", "sent"},
                          {"line_items", lines}}}};
    call(st, "create_invoice", args);
}

}  // namespace

#define INVOICE_BENCH(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)
INVOICE_BENCH(BM_InvoicesFirstPage);
INVOICE_BENCH(BM_InvoicesPage100);
INVOICE_BENCH(BM_InvoicesLastPage);
INVOICE_BENCH(BM_InvoicesPaid);
INVOICE_BENCH(BM_InvoicesDraft);
INVOICE_BENCH(BM_InvoicesOverdue);
INVOICE_BENCH(BM_InvoicesOfCustomer);
INVOICE_BENCH(BM_InvoicesOfAYear);
INVOICE_BENCH(BM_InvoicesSearchFound);
INVOICE_BENCH(BM_InvoicesSearchNothing);
INVOICE_BENCH(BM_EstimatesFirstPage);
INVOICE_BENCH(BM_EstimatesSent);
INVOICE_BENCH(BM_EstimatesSearchNothing);
INVOICE_BENCH(BM_CustomersFirstPage);
INVOICE_BENCH(BM_InvoicePayments);
INVOICE_BENCH(BM_CustomerPayments);
INVOICE_BENCH(BM_OneInvoice);
// The posting runs on the serial commands' thread: its CPU column is the
// whole process's, so it holds the posting's own work, not the wait for it.
INVOICE_BENCH(BM_CreateSentInvoice)->MeasureProcessCPUTime();

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    books = bench::working_copy(bench::cached_ledger_book(options.cache, options.entries));
    bench::run_benchmarks(options);
    books.reset();
    return 0;
}
