// The class tree, locations, currencies and exchange rates on the shared
// book with its tracking data (tracking_book.hpp), through the real
// dispatcher with JSON arguments.
//
//     tracking_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
//
// Goals: get_classes under 20 ms, get_locations and get_currencies under
// 5 ms, get_exchange_rates under 20 ms, a rate lookup and a conversion under
// 1 ms.
#include "book_calls.hpp"
#include "tracking_book.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace corvanta;

namespace {

std::unique_ptr<bench::WorkingBook> book;

void measure(benchmark::State& st, const char* command, const json::Value& args) {
    bench::measure_call(st, *book, command, args);
}
const json::Value kNoFilter = {{"filter", json::Value::object()}};

void BM_Classes(benchmark::State& st) { measure(st, "get_classes", kNoFilter); }
void BM_ActiveClasses(benchmark::State& st) { measure(st, "get_classes", {{"filter", {{"is_active", true}}}}); }
void BM_Locations(benchmark::State& st) { measure(st, "get_locations", kNoFilter); }
void BM_Currencies(benchmark::State& st) { measure(st, "get_currencies", kNoFilter); }
void BM_ExchangeRates(benchmark::State& st) { measure(st, "get_exchange_rates", kNoFilter); }
void BM_RateForDate(benchmark::State& st) {
    measure(st, "get_exchange_rate_for_date",
            {{"fromCode", "USD"}, {"toCode", "EUR"}, {"date", bench::date_of_day(bench::today_day() - 1500)}});
}
// No direct rate: the reverse one is found and turned round.
void BM_InverseRateForDate(benchmark::State& st) {
    measure(st, "get_exchange_rate_for_date",
            {{"fromCode", "KRW"}, {"toCode", "JPY"}, {"date", bench::date_of_day(bench::today_day() - 1500)}});
}
void BM_ConvertCurrency(benchmark::State& st) {
    measure(st, "convert_currency",
            {{"fromCode", "GBP"},
             {"toCode", "USD"},
             {"amount", 1234.56},
             {"date", bench::date_of_day(bench::today_day() - 700)}});
}

}  // namespace

BENCHMARK(BM_Classes)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ActiveClasses)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Locations)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Currencies)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExchangeRates)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RateForDate)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_InverseRateForDate)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ConvertCurrency)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    book = bench::working_copy(bench::cached_ledger_book(options.cache, options.entries));
    if (Status s = bench::add_tracking_data(*book->database()); !s) {
        std::fprintf(stderr, "tracking data failed: %s\n", s.error().display().c_str());
        return 1;
    }
    bench::run_benchmarks(options);
    book.reset();
    return 0;
}
