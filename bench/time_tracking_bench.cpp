// Projects and time on the shared book (1,000 projects, 50 employees,
// 200,000 time entries over eight years, a fifth billed), through the real
// dispatcher. Targets (medians): the project list's first page and a
// status under 20 ms (10 ms with the totals index), a project and its
// entries under 20 ms, a timer stopped under 2 ms, an invoice billing 50
// entries under 5 ms.
//
//     time_tracking_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
#include "book_calls.hpp"
#include "time_book.hpp"

#include <benchmark/benchmark.h>

using namespace corvanta;

namespace {

std::unique_ptr<bench::WorkingBook> books;

std::int64_t busiest_project() {
    return books->database()
        ->lock()
        ->query_value<std::int64_t>(
            "SELECT project_id FROM time_entries GROUP BY project_id ORDER BY COUNT(*) DESC LIMIT 1")
        .value_or(1);
}

void BM_ProjectsFirstPage(benchmark::State& st) {
    bench::measure_call(st, *books, "get_projects", {{"filter", json::Value::object()}});
}
void BM_ProjectsActive(benchmark::State& st) {
    bench::measure_call(st, *books, "get_projects", {{"filter", {{"status", "active"}}}});
}
void BM_Project(benchmark::State& st) {
    static const std::int64_t p = busiest_project();
    bench::measure_call(st, *books, "get_project", {{"id", p}});
}
void BM_ProjectEntries(benchmark::State& st) {
    static const std::int64_t p = busiest_project();
    bench::measure_call(st, *books, "get_time_entries", {{"filter", {{"project_id", p}}}});
}
void BM_ProjectUnbilled(benchmark::State& st) {
    static const std::int64_t p = busiest_project();
    bench::measure_call(
        st, *books, "get_time_entries",
        {{"filter", {{"project_id", p}, {"is_billable", true}, {"is_billed", false}, {"per_page", -1}}}});
}

// Each iteration starts a timer untimed, then stops it.
void BM_StopTimer(benchmark::State& st) {
    static const std::int64_t p = busiest_project();
    const json::Value start = {{"timer", {{"project_id", p}, {"employee_id", 1}, {"started_at", "x"}}}};
    for (auto _ : st) {
        st.PauseTiming();
        Reply id = books->call("start_timer", start);
        st.ResumeTiming();
        Reply r = books->call("stop_timer", {{"timerId", std::stoll(id.text)}});
        if (!r.ok) {
            st.SkipWithError(r.text.c_str());
            break;
        }
    }
}

// Each iteration makes 50 unbilled entries untimed, then an invoice billing them.
void BM_InvoiceBilling50(benchmark::State& st) {
    static const std::int64_t p = busiest_project();
    const std::int64_t customer = books->database()
                                      ->lock()
                                      ->query_value<std::int64_t>("SELECT customer_id FROM projects WHERE id = ?1", p)
                                      .value_or(1);
    for (auto _ : st) {
        st.PauseTiming();
        json::Value ids = json::Value::array();
        for (int i = 0; i < 50; ++i) {
            Reply e = books->call("create_time_entry", {{"entry",
                                                         {{"project_id", p},
                                                          {"customer_id", customer},
                                                          {"entry_date", "2026-03-01"},
                                                          {"duration_minutes", 30}}}});
            ids.push_back(json::Value::parse(e.text)["id"]);
        }
        json::Value args = {
            {"invoice",
             {{"invoice_number", ""},
              {"customer_id", customer},
              {"invoice_date", "2026-03-02"},
              {"due_date", "2026-04-01"},
              {"status", "sent"},
              {"line_items", {{{"description", "Time"}, {"quantity", 25}, {"unit_price", 100}, {"line_order", 1}}}}}},
            {"timeEntryIds", ids}};
        st.ResumeTiming();
        Reply r = books->call("create_invoice", args);
        if (!r.ok) {
            st.SkipWithError(r.text.c_str());
            break;
        }
    }
}

}  // namespace

#define TIME_BENCH(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)
TIME_BENCH(BM_ProjectsFirstPage);
TIME_BENCH(BM_ProjectsActive);
TIME_BENCH(BM_Project);
TIME_BENCH(BM_ProjectEntries);
TIME_BENCH(BM_ProjectUnbilled);
TIME_BENCH(BM_StopTimer);
TIME_BENCH(BM_InvoiceBilling50);

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    books = bench::working_copy(bench::cached_time_book(options.cache, options.entries));
    bench::run_benchmarks(options);
    books.reset();
    return 0;
}
