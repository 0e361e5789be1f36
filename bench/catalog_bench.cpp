// The catalog's list pages on the shared book (10,000 customers over
// 200,000 invoices, 10,000 products, 500 services), through the real
// dispatcher. Target: a page under 20 ms median.
//
//     catalog_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
//
// The book is the one ledger_bench uses, generated once into DIR.
#include "book_calls.hpp"
#include "ledger_book.hpp"

#include <benchmark/benchmark.h>

using namespace corvanta;

namespace {

std::unique_ptr<bench::WorkingBook> books;

// The id of a product with the most stock movements.
std::int64_t busiest_product() {
    auto db = books->database();
    return db->lock()
        ->query_value<std::int64_t>(
            "SELECT product_id FROM stock_adjustments GROUP BY product_id ORDER BY COUNT(*) DESC LIMIT 1")
        .value_or(1);
}

void list_page(benchmark::State& st, const char* command, const json::Value& args) {
    bench::measure_call(st, *books, command, args);
}

void BM_CustomersFirstPage(benchmark::State& st) {
    list_page(st, "get_customers", {{"filter", json::Value::object()}});
}
void BM_CustomersPage100(benchmark::State& st) { list_page(st, "get_customers", {{"filter", {{"page", 100}}}}); }
void BM_CustomersActive(benchmark::State& st) { list_page(st, "get_customers", {{"filter", {{"is_active", true}}}}); }
void BM_CustomersSearch(benchmark::State& st) { list_page(st, "get_customers", {{"filter", {{"search", "lumber"}}}}); }
void BM_ProductsFirstPage(benchmark::State& st) { list_page(st, "get_products", {{"filter", json::Value::object()}}); }
void BM_ProductsLowStock(benchmark::State& st) { list_page(st, "get_products", {{"filter", {{"low_stock", true}}}}); }
void BM_ProductsSearch(benchmark::State& st) { list_page(st, "get_products", {{"filter", {{"search", "hinge"}}}}); }
void BM_Services(benchmark::State& st) { list_page(st, "get_services", {{"filter", json::Value::object()}}); }
void BM_StockHistory(benchmark::State& st) {
    static const std::int64_t product = busiest_product();
    list_page(st, "get_stock_history", {{"productId", product}});
}

}  // namespace

#define CATALOG_BENCH(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)
CATALOG_BENCH(BM_CustomersFirstPage);
CATALOG_BENCH(BM_CustomersPage100);
CATALOG_BENCH(BM_CustomersActive);
CATALOG_BENCH(BM_CustomersSearch);
CATALOG_BENCH(BM_ProductsFirstPage);
CATALOG_BENCH(BM_ProductsLowStock);
CATALOG_BENCH(BM_ProductsSearch);
CATALOG_BENCH(BM_Services);
CATALOG_BENCH(BM_StockHistory);

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    books = bench::working_copy(bench::cached_ledger_book(options.cache, options.entries));
    bench::run_benchmarks(options);
    books.reset();
    return 0;
}
