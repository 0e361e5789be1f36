// The sales-tax commands on the books of eight years (three jurisdictions'
// rows of tax collected on every taxed invoice) with 300 filings, through
// the real dispatcher, as the sales-tax screens ask for them.
//
//     sales_tax_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
#include "ledger_book.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

using namespace corvanta;

namespace {

// Both are set in main before the benchmarks run: books directly, ohio by add_filings. The
// benchmark bodies read them only when they are called, so it does not matter that registration
// happens earlier.
std::unique_ptr<bench::WorkingBook> books;
std::int64_t ohio = 0;

std::string days_back(std::int64_t n) { return bench::date_of_day(bench::today_day() - n); }

// The caller builds the arguments before the loop, so the timing covers the call and the release
// of its reply but not the making of the JSON. The counter shows the size of the last reply.
void run(benchmark::State& st, std::string_view command, const json::Value& args) {
    std::size_t bytes = 0;
    for (auto _ : st) {
        Reply r = books->call(command, args);
        if (!r.ok) st.SkipWithError(r.text.c_str());
        bytes = r.text.size();
        benchmark::DoNotOptimize(r.text.data());
    }
    st.counters["reply_bytes"] = static_cast<double>(bytes);
}

// Ends today and starts the given number of days earlier: on 31 March, period(30) runs from 1
// March to 31 March.
json::Value period(std::int64_t days) { return {{"periodStart", days_back(days)}, {"periodEnd", days_back(0)}}; }

// 100 months of filings for each of the three jurisdictions, and a next
// filing date within the deadline window.
void add_filings() {
    auto db = books->database();
    auto g = db->lock();
    // m yields 0 to 99 and is crossed with the jurisdictions, so three of them give 300 rows. Each
    // row covers one whole calendar month before the current one: in June, i = 0 is 1 to 31 May
    // and i = 1 is 1 to 30 April. For each jurisdiction the newest two are drafts, the next two
    // filed and the other 96 paid.
    auto ok = g->execute_batch(
        "UPDATE tax_jurisdictions SET next_filing_date = date('now', '+10 days');"
        "WITH RECURSIVE m(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM m WHERE i < 99)"
        " INSERT INTO sales_tax_filings (jurisdiction_id, period_start, period_end, gross_sales, taxable_sales,"
        " exempt_sales, tax_collected, tax_due, adjustments, status)"
        " SELECT tj.id, date('now', 'start of month', '-' || (m.i + 1) || ' months'),"
        " date('now', 'start of month', '-' || m.i || ' months', '-1 day'), 1000, 800, 200, 50, 50, 0,"
        " CASE WHEN m.i < 2 THEN 'draft' WHEN m.i < 4 THEN 'filed' ELSE 'paid' END"
        " FROM tax_jurisdictions tj, m");
    if (!ok) std::fprintf(stderr, "filings: %s\n", ok.error().display().c_str());
    // Id 1 stands in when the lookup gives no value.
    ohio = g->query_value<std::int64_t>("SELECT id FROM tax_jurisdictions WHERE name = 'Ohio'").value_or(1);
}

void BM_SalesTaxReportMonth(benchmark::State& st) { run(st, "get_sales_tax_report", period(30)); }
void BM_SalesTaxReportYear(benchmark::State& st) { run(st, "get_sales_tax_report", period(365)); }
void BM_DraftFilingQuarter(benchmark::State& st) {
    json::Value args = period(91);
    args["jurisdictionId"] = ohio;
    run(st, "generate_sales_tax_filing_report", args);
}
void BM_CollectedByPeriodMonth(benchmark::State& st) {
    json::Value args = period(30);
    args["jurisdictionId"] = ohio;
    run(st, "get_sales_tax_collected_by_period", args);
}
void BM_UpcomingFilings(benchmark::State& st) { run(st, "get_upcoming_sales_tax_filings", json::Value::object()); }
void BM_FilingList(benchmark::State& st) { run(st, "get_sales_tax_filings", {{"filter", json::Value::object()}}); }
void BM_JurisdictionList(benchmark::State& st) {
    run(st, "get_tax_jurisdictions", {{"filter", {{"is_active", true}}}});
}

}  // namespace

// Real time also counts waiting for work done on other threads, which the main thread's CPU time
// would miss. Five repetitions are reduced to their aggregates.
#define SALES_TAX_BENCHMARK(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)

SALES_TAX_BENCHMARK(BM_SalesTaxReportMonth);
SALES_TAX_BENCHMARK(BM_SalesTaxReportYear);
SALES_TAX_BENCHMARK(BM_DraftFilingQuarter);
SALES_TAX_BENCHMARK(BM_CollectedByPeriodMonth);
SALES_TAX_BENCHMARK(BM_UpcomingFilings);
SALES_TAX_BENCHMARK(BM_FilingList);
SALES_TAX_BENCHMARK(BM_JurisdictionList);

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    auto book = bench::cached_ledger_book(options.cache, options.entries);
    books = bench::working_copy(book);
    // Needs books to be set, and must precede the benchmarks because two of them filter by ohio.
    add_filings();
    auto rows = books->database()->lock()->query_value<std::int64_t>("SELECT COUNT(*) FROM sales_tax_collected");
    std::fprintf(stderr, "%lld rows of tax collected\n", static_cast<long long>(rows.value_or(0)));
    bench::run_benchmarks(options);
}
