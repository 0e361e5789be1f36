// The mileage log on the shared book with 20 vehicles, 100 rates and
// 40,000 trips over eight years, through the real dispatcher. Targets
// (medians): the first page of one vehicle's month under 20 ms; the
// summary and each grouped summary under 20 ms for a year and under 50 ms
// over every trip; the rate in force under 1 ms; a new trip (one commit
// with its audit row) under 2 ms.
//
//     mileage_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
#include "book_calls.hpp"
#include "ledger_book.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace corvanta;

namespace {

std::unique_ptr<bench::WorkingBook> books;
std::string last_year;  // "YYYY": the book's latest whole year of trips

json::Value year_filter() { return {{"date_from", last_year + "-01-01"}, {"date_to", last_year + "-12-31"}}; }

void BM_EntriesVehicleMonth(benchmark::State& st) {
    bench::measure_call(
        st, *books, "get_mileage_entries",
        {{"filter", {{"vehicle_id", 7}, {"date_from", last_year + "-06-01"}, {"date_to", last_year + "-06-30"}}}});
}
void BM_EntriesFirstPage(benchmark::State& st) {
    bench::measure_call(st, *books, "get_mileage_entries", {{"filter", json::Value::object()}});
}
void BM_SummaryYear(benchmark::State& st) {
    bench::measure_call(st, *books, "get_mileage_summary", {{"filter", year_filter()}});
}
void BM_SummaryAll(benchmark::State& st) {
    bench::measure_call(st, *books, "get_mileage_summary", {{"filter", json::Value::object()}});
}
void grouped(benchmark::State& st, const char* command, bool year) {
    bench::measure_call(st, *books, command, {{"filter", year ? year_filter() : json::Value::object()}});
}
void BM_ByVehicleYear(benchmark::State& st) { grouped(st, "get_mileage_summary_by_vehicle", true); }
void BM_ByVehicleAll(benchmark::State& st) { grouped(st, "get_mileage_summary_by_vehicle", false); }
void BM_ByProjectYear(benchmark::State& st) { grouped(st, "get_mileage_summary_by_project", true); }
void BM_ByProjectAll(benchmark::State& st) { grouped(st, "get_mileage_summary_by_project", false); }
void BM_ByCustomerYear(benchmark::State& st) { grouped(st, "get_mileage_summary_by_customer", true); }
void BM_ByCustomerAll(benchmark::State& st) { grouped(st, "get_mileage_summary_by_customer", false); }
void BM_CurrentRate(benchmark::State& st) {
    bench::measure_call(st, *books, "get_current_mileage_rate", {{"date", last_year + "-03-15"}});
}
void BM_CreateEntry(benchmark::State& st) {
    bench::measure_call(st, *books, "create_mileage_entry",
                        {{"entry",
                          {{"entry_date", last_year + "-05-05"},
                           {"starting_location", "Office"},
                           {"ending_location", "Client"},
                           {"distance", 12.5},
                           {"vehicle_id", 3},
                           {"rate_per_mile", 0.7},
                           {"total_amount", 8.75},
                           {"purpose", "Visit"}}}});
}

}  // namespace

#define MILEAGE_BENCH(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)
MILEAGE_BENCH(BM_EntriesVehicleMonth);
MILEAGE_BENCH(BM_EntriesFirstPage);
MILEAGE_BENCH(BM_SummaryYear);
MILEAGE_BENCH(BM_SummaryAll);
MILEAGE_BENCH(BM_ByVehicleYear);
MILEAGE_BENCH(BM_ByVehicleAll);
MILEAGE_BENCH(BM_ByProjectYear);
MILEAGE_BENCH(BM_ByProjectAll);
MILEAGE_BENCH(BM_ByCustomerYear);
MILEAGE_BENCH(BM_ByCustomerAll);
MILEAGE_BENCH(BM_CurrentRate);
MILEAGE_BENCH(BM_CreateEntry);

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    books = bench::working_copy(bench::cached_ledger_book(options.cache, options.entries));
    if (auto made = bench::add_mileage_log(*books->database()); !made) {
        std::fprintf(stderr, "mileage log failed: %s\n", made.error().display().c_str());
        return 1;
    }
    last_year = bench::date_of_day(bench::today_day() - 365).substr(0, 4);
    bench::run_benchmarks(options);
    books.reset();
    return 0;
}
