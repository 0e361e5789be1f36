// The financial reports on the books of a small business over eight years
// (about 400,000 entries with 1,000,000 lines), through the real
// dispatcher, as the report pages ask for them.
//
//     report_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
//
// The books are generated once and kept in DIR (ledger_book.hpp); each run
// works on a copy, on which opening the company file builds the general
// ledger's per-account lines before the first measurement.
#include "ledger_book.hpp"
#include "services/reports/general_ledger.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

using namespace corvanta;

namespace {

std::unique_ptr<bench::WorkingBook> books;

std::string days_back(std::int64_t n) { return bench::date_of_day(bench::today_day() - n); }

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

const json::Value& last_year() {
    static const json::Value args = {{"startDate", days_back(365)}, {"endDate", days_back(0)}};
    return args;
}

void BM_ProfitLossYear(benchmark::State& st) { run(st, "get_profit_loss", last_year()); }
void BM_CashFlowYear(benchmark::State& st) { run(st, "get_cash_flow", last_year()); }
void BM_BalanceSheetToday(benchmark::State& st) { run(st, "get_balance_sheet", {{"asOfDate", days_back(0)}}); }
void BM_BalanceSheetThreeYearsBack(benchmark::State& st) {
    run(st, "get_balance_sheet", {{"asOfDate", days_back(3 * 365 + 1)}});
}
void BM_TrialBalanceReportToday(benchmark::State& st) {
    run(st, "get_trial_balance_report", {{"asOfDate", days_back(0)}});
}
void BM_TrialBalanceReportThreeYearsBack(benchmark::State& st) {
    run(st, "get_trial_balance_report", {{"asOfDate", days_back(3 * 365 + 1)}});
}

// The general ledger's first page of a year, as the page loads it: all
// accounts, and one busy account (receivables).
// Page 0: the command unpaged, which answers the first of the pages of the
// most lines an answer holds (the whole year when it has no more).
void general_ledger_page(benchmark::State& st, std::optional<std::string> account, std::int64_t page) {
    json::Value args = last_year();
    if (page > 0) {
        args["page"] = page;
        args["perPage"] = 500;
    }
    if (account) {
        auto db = books->database();
        args["accountId"] =
            db->lock()
                ->query_value<std::int64_t>("SELECT id FROM accounts WHERE account_number = ?1", *account)
                .value_or(0);
    }
    run(st, "get_general_ledger", args);
}
void BM_GeneralLedgerFirstPageAllAccounts(benchmark::State& st) { general_ledger_page(st, std::nullopt, 1); }
void BM_GeneralLedgerFirstPageOneAccount(benchmark::State& st) { general_ledger_page(st, "1100", 1); }
// A page deep into the year: the running balance starts from the day totals.
void BM_GeneralLedgerPage100AllAccounts(benchmark::State& st) { general_ledger_page(st, std::nullopt, 100); }
void BM_GeneralLedgerWholeYearOneAccount(benchmark::State& st) { general_ledger_page(st, "1100", 0); }
// Every line of the year, in the answers of the most lines each holds,
// asked one after the other as a caller continues from total_lines.
void BM_GeneralLedgerWholeYearOneAccountAllAnswers(benchmark::State& st) {
    json::Value args = last_year();
    args["accountId"] = books->database()
                            ->lock()
                            ->query_value<std::int64_t>("SELECT id FROM accounts WHERE account_number = '1100'")
                            .value_or(0);
    args["perPage"] = reports::kMostLinesPerAnswer;
    std::size_t bytes = 0, answers = 0;
    for (auto _ : st) {
        bytes = answers = 0;
        for (std::int64_t page = 1;; ++page) {
            args["page"] = page;
            Reply r = books->call("get_general_ledger", args);
            if (!r.ok) {
                st.SkipWithError(r.text.c_str());
                return;
            }
            bytes += r.text.size();
            ++answers;
            // The answer ends with its total: ...],"total_lines":N}
            const std::int64_t total = std::stoll(r.text.substr(r.text.rfind(':') + 1));
            if (page * reports::kMostLinesPerAnswer >= total) break;
        }
    }
    st.counters["reply_bytes"] = static_cast<double>(bytes);
    st.counters["answers"] = static_cast<double>(answers);
}

void BM_DashboardData(benchmark::State& st) { run(st, "get_dashboard_data", json::Value::object()); }
// Asks the system to drop its cached pages of `file` (written out first, as
// dirty pages stay).
void evict_from_file_cache(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The first dashboard after start: the program started afresh on the copy
// before each call, so the connection's page cache is empty. With
// `evicted`, the system is asked to drop its cached pages of the file too
// (posix_fadvise), as after a reboot.
void dashboard_after_start(benchmark::State& st, bool evicted) {
    const auto file = books->dir->path() / "accounting.db";
    std::size_t bytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        books->backend = app::Backend{};
        if (evicted) evict_from_file_cache(file);
        books->backend = app::start_backend(books->dir->path());
        st.ResumeTiming();
        Reply r = books->call("get_dashboard_data", json::Value::object());
        if (!r.ok) st.SkipWithError(r.text.c_str());
        bytes = r.text.size();
    }
    st.counters["reply_bytes"] = static_cast<double>(bytes);
}
void BM_DashboardDataAfterStart(benchmark::State& st) { dashboard_after_start(st, false); }
void BM_DashboardDataAfterStartEvicted(benchmark::State& st) { dashboard_after_start(st, true); }
void BM_DashboardChart(benchmark::State& st) { run(st, "get_dashboard_chart_data", json::Value::object()); }
void BM_ReceivableAgingToday(benchmark::State& st) {
    run(st, "get_accounts_receivable_aging", {{"asOfDate", days_back(0)}});
}
void BM_PayableAgingToday(benchmark::State& st) { run(st, "get_accounts_payable_aging", {{"asOfDate", days_back(0)}}); }
// As of a year-end a year back: the books of that day, from the documents
// open now or paid since.
void BM_ReceivableAgingYearBack(benchmark::State& st) {
    run(st, "get_accounts_receivable_aging", {{"asOfDate", days_back(365)}});
}
void BM_PayableAgingYearBack(benchmark::State& st) {
    run(st, "get_accounts_payable_aging", {{"asOfDate", days_back(365)}});
}

void BM_IncomeByCustomerYear(benchmark::State& st) { run(st, "get_income_by_customer", last_year()); }
void BM_ExpenseByVendorYear(benchmark::State& st) { run(st, "get_expense_by_vendor", last_year()); }
void BM_ProfitMarginYear(benchmark::State& st) { run(st, "get_profit_margin_report", last_year()); }
void BM_Report1099LastYear(benchmark::State& st) {
    run(st, "get_1099_report", {{"taxYear", std::stoi(days_back(365).substr(0, 4))}});
}

// A budget of 50 items over the year, refreshed from the posted journal.
void BM_RefreshBudgetActuals50Items(benchmark::State& st) {
    static const std::int64_t budget = [] {
        json::Value b = {{"name", "Bench"},          {"fiscal_year", 2025},     {"start_date", days_back(365)},
                         {"end_date", days_back(0)}, {"budget_type", "annual"}, {"status", "active"},
                         {"total_budgeted", 0},      {"total_spent", 0}};
        Reply r = books->call("create_budget", {{"budget", b}});
        std::int64_t id = r.ok ? std::stoll(r.text) : 0;
        auto accounts =
            books->database()->lock()->query_all("SELECT id FROM accounts ORDER BY account_number",
                                                 [](const db::Row& row) { return row.get<std::int64_t>(0); });
        for (int i = 0; i < 50 && accounts && !accounts->empty(); ++i) {
            json::Value item = {{"budget_id", id},
                                {"account_id", (*accounts)[i % accounts->size()]},
                                {"period_start", days_back(365)},
                                {"period_end", days_back(0)},
                                {"budgeted_amount", 100000},
                                {"actual_amount", 0},
                                {"variance", 0}};
            books->call("create_budget_item", {{"item", item}});
        }
        return id;
    }();
    run(st, "refresh_budget_actuals", {{"budgetId", budget}});
}

}  // namespace

#define REPORT_BENCHMARK(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)

REPORT_BENCHMARK(BM_ProfitLossYear);
REPORT_BENCHMARK(BM_CashFlowYear);
REPORT_BENCHMARK(BM_BalanceSheetToday);
REPORT_BENCHMARK(BM_BalanceSheetThreeYearsBack);
REPORT_BENCHMARK(BM_TrialBalanceReportToday);
REPORT_BENCHMARK(BM_TrialBalanceReportThreeYearsBack);
REPORT_BENCHMARK(BM_GeneralLedgerFirstPageAllAccounts);
REPORT_BENCHMARK(BM_GeneralLedgerFirstPageOneAccount);
REPORT_BENCHMARK(BM_GeneralLedgerPage100AllAccounts);
REPORT_BENCHMARK(BM_GeneralLedgerWholeYearOneAccount);
REPORT_BENCHMARK(BM_GeneralLedgerWholeYearOneAccountAllAnswers);
REPORT_BENCHMARK(BM_RefreshBudgetActuals50Items);
REPORT_BENCHMARK(BM_DashboardData);
BENCHMARK(BM_DashboardDataAfterStart)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DashboardDataAfterStartEvicted)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
REPORT_BENCHMARK(BM_DashboardChart);
REPORT_BENCHMARK(BM_ReceivableAgingToday);
REPORT_BENCHMARK(BM_PayableAgingToday);
REPORT_BENCHMARK(BM_ReceivableAgingYearBack);
REPORT_BENCHMARK(BM_PayableAgingYearBack);
REPORT_BENCHMARK(BM_IncomeByCustomerYear);
REPORT_BENCHMARK(BM_ExpenseByVendorYear);
REPORT_BENCHMARK(BM_ProfitMarginYear);
REPORT_BENCHMARK(BM_Report1099LastYear);

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    auto book = bench::cached_ledger_book(options.cache, options.entries);
    auto started = std::chrono::steady_clock::now();
    books = bench::working_copy(book);
    // Opening a book made before the reports' derived tables builds them.
    std::fprintf(stderr, "opened the copy in %.1f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    bench::run_benchmarks(options);
    books.reset();
    return 0;
}
