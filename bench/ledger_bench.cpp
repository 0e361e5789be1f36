// The trial balance, the journal list and hand-made posting on the books of
// a small business over eight years (about 400,000 entries with 1,000,000
// lines), through the real dispatcher; the posting also in the service, with
// its audit row in the same commit and, for comparison, in a second one.
//
//     ledger_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
//
// The books are generated once through the posting service (a minute or
// two at full size) and kept in DIR (default: the temporary folder); each
// run works on a copy, so the measured postings never pile up. A small N
// (--ledger_entries=20000) makes a quick check.
#include "core/json_write.hpp"
#include "db/audit.hpp"
#include "ledger_book.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

using namespace corvanta;

namespace {

std::unique_ptr<bench::WorkingBook> books;

Reply call(std::string_view command, json::Value args) { return books->call(command, std::move(args)); }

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

// One page of the journal list as the page asks for it; `where` is the
// page's place in the book, from 0 (newest) to 1 (the last page).
void journal_page(benchmark::State& st, double where) {
    static const std::int64_t entries = [] {
        auto db = books->backend.states->get<db::Database>();
        return db->lock()->query_value<std::int64_t>("SELECT COUNT(*) FROM journal_entries").value_or(0);
    }();
    const std::int64_t last = (entries + 49) / 50;
    const auto page = std::max<std::int64_t>(1, static_cast<std::int64_t>(where * static_cast<double>(last)));
    json::Value args = {{"filter", {{"page", page}, {"per_page", 50}}}};
    for (auto _ : st) {
        Reply r = call("get_journal_entries", args);
        if (!r.ok || r.text.size() < 100) st.SkipWithError(r.text.c_str());
        benchmark::DoNotOptimize(r.text.data());
    }
    st.counters["page"] = static_cast<double>(page);
}

void BM_JournalListFirstPage(benchmark::State& st) { journal_page(st, 0); }
void BM_JournalListMiddlePage(benchmark::State& st) { journal_page(st, 0.5); }
void BM_JournalListLastPage(benchmark::State& st) { journal_page(st, 1); }

// Commits on the book's connection, counted by the engine's commit hook.
int commits = 0;

JournalEntry bench_entry() {
    static int n = 0;
    static const std::string date = bench::date_of_day(bench::today_day() - 30);
    JournalEntry e;
    e.entry_number = fmt::format("JE-BENCH{:08}", ++n);
    e.entry_date = date;
    e.description = "Benchmark";
    e.is_posted = true;
    const Money amount = Money::from_cents(12550);
    e.lines = {ledger::entry_line(23, "", amount, Money{}, 0), ledger::entry_line(2, "", Money{}, amount, 1)};
    for (auto& l : e.lines) l.description.reset();
    return e;
}

void report_commits(benchmark::State& st) {
    st.counters["commits_per_posting"] = static_cast<double>(commits) / static_cast<double>(st.iterations());
}

// The hand-made posting as the page sends it, through the dispatcher.
void BM_CreateJournalEntry(benchmark::State& st) {
    commits = 0;
    for (auto _ : st) {
        JournalEntry e = bench_entry();
        json::Value args = {{"entry",
                             {{"entry_number", e.entry_number},
                              {"entry_date", e.entry_date},
                              {"description", "Benchmark"},
                              {"is_posted", true},
                              {"lines",
                               {{{"account_id", 23}, {"debit_amount", 125.5}, {"line_order", 0}},
                                {{"account_id", 2}, {"credit_amount", 125.5}, {"line_order", 1}}}}}}};
        Reply r = call("create_journal_entry", args);
        if (!r.ok) st.SkipWithError(r.text.c_str());
    }
    report_commits(st);
}

// The same posting and audit row in the service, as one commit, beside
// the shape it had before: the entry committed, then its audit row in a
// second transaction.
void BM_PostWithAuditOneCommit(benchmark::State& st) {
    auto db = books->backend.states->get<db::Database>();
    commits = 0;
    for (auto _ : st) {
        auto r = ledger::create_journal_entry(*db, bench_entry());
        if (!r) st.SkipWithError(r.error().display().c_str());
    }
    report_commits(st);
}

void BM_PostThenAuditTwoCommits(benchmark::State& st) {
    auto db = books->backend.states->get<db::Database>();
    commits = 0;
    for (auto _ : st) {
        JournalEntry e = bench_entry();
        auto id = ledger::post_journal_entry(*db, e);
        if (!id) st.SkipWithError(id.error().display().c_str());
        auto g = db->lock();
        auto a = db::write_audit_log(g.connection(), "journal_entries", id.value_or(0), "INSERT", std::nullopt,
                                     R"({"description":"Benchmark","entry_number":"x"})");
        if (!a) st.SkipWithError(a.error().display().c_str());
    }
    report_commits(st);
}

}  // namespace

BENCHMARK(BM_TrialBalanceToday)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TrialBalanceThreeYearsBack)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_JournalListFirstPage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_JournalListMiddlePage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_JournalListLastPage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CreateJournalEntry)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PostWithAuditOneCommit)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PostThenAuditTwoCommits)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    books = bench::working_copy(bench::cached_ledger_book(options.cache, options.entries));
    sqlite3_commit_hook(books->database()->lock()->handle(), [](void*) { return ++commits, 0; }, nullptr);
    bench::run_benchmarks(options);
    books.reset();
    return 0;
}
