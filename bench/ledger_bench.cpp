// The trial balance and hand-made posting on the books of a small business
// over eight years (about 400,000 entries with 1,000,000 lines), through the
// real dispatcher.
//
//     ledger_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
//
// The books are generated once through the posting service (a minute or
// two at full size) and kept in DIR (default: the temporary folder); each
// run works on a copy, so the measured postings never pile up. A small N
// (--ledger_entries=20000) makes a quick check.
#include "app/command_line.hpp"
#include "ledger_book.hpp"
#include "core/json_write.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<bench::WorkingBook> books;

Reply call(std::string_view command, const json::Value& args) { return books->call(command, args); }

void trial_balance(benchmark::State& st, std::int64_t days_back) {
    json::Value args = {{"asOfDate", bench::date_of_day(bench::today_day() - days_back)}};
    std::size_t bytes = 0;
    for (auto _ : st) {
        Reply r = call("get_trial_balance", args);
        if (!r.ok) st.SkipWithError(r.text.c_str());
        bytes = r.text.size();
        benchmark::DoNotOptimize(r.text.data());
    }
    st.counters["reply_bytes"] = static_cast<double>(bytes);
}

void BM_TrialBalanceToday(benchmark::State& st) { trial_balance(st, 0); }
void BM_TrialBalanceThreeYearsBack(benchmark::State& st) { trial_balance(st, 3 * 365 + 1); }

void BM_CreateJournalEntry(benchmark::State& st) {
    static int n = 0;
    const std::string date = bench::date_of_day(bench::today_day() - 30);
    for (auto _ : st) {
        json::Value args = {{"entry",
                             {{"entry_number", fmt::format("JE-BENCH{:08}", ++n)},
                              {"entry_date", date},
                              {"description", "Benchmark"},
                              {"is_posted", true},
                              {"lines",
                               {{{"account_id", 23}, {"debit_amount", 125.5}, {"line_order", 0}},
                                {{"account_id", 2}, {"credit_amount", 125.5}, {"line_order", 1}}}}}}};
        Reply r = call("create_journal_entry", args);
        if (!r.ok) st.SkipWithError(r.text.c_str());
    }
}

}  // namespace

BENCHMARK(BM_TrialBalanceToday)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TrialBalanceThreeYearsBack)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CreateJournalEntry)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    books = bench::working_copy(bench::cached_ledger_book(options.cache, options.entries));
    int n = static_cast<int>(options.rest.size());
    benchmark::Initialize(&n, options.rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    books.reset();
    return 0;
}
