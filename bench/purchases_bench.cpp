// The bill and vendor lists, the header's notifications and the bill
// postings on the shared book (1,000 vendors, about 100,000 bills over eight
// years, a third paid), through the real dispatcher with JSON arguments, as
// the page calls them.
//
//     purchases_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
//
// Goals: a list page, the list's figures, the vendor list and the bell's
// summary each under 10 ms; the first bell of a day, with every invoice
// fallen due still to turn overdue (70,000 on the 4 M book), under 500 ms,
// and no piece of that turn holding the lock beyond a few tens of ms.
//
// The book is the ledger benchmark's (ledger_book.hpp): made once, kept in
// the cache, and worked on as a copy.
#include "core/dates.hpp"
#include "core/json_write.hpp"
#include "db/document_status.hpp"
#include "db/transaction.hpp"
#include "ledger_book.hpp"
#include "services/sales/invoice_service.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace corvanta;

namespace {

std::unique_ptr<bench::WorkingBook> book;

Reply call(std::string_view command, const json::Value& args) { return book->call(command, args); }

std::int64_t number(const char* sql) { return book->database()->lock()->query_value<std::int64_t>(sql).value_or(0); }

void call_only(benchmark::State& st, const char* command, const json::Value& args) {
    std::size_t bytes = 0;
    for (auto _ : st) {
        Reply r = call(command, args);
        if (!r.ok) st.SkipWithError(r.text.c_str());
        bytes = r.text.size();
        benchmark::DoNotOptimize(r.text.data());
    }
    st.counters["reply_bytes"] = static_cast<double>(bytes);
}

void list(benchmark::State& st, const char* command, const json::Value& args) {
    std::string last;
    for (auto _ : st) {
        Reply r = call(command, args);
        if (!r.ok) st.SkipWithError(r.text.c_str());
        benchmark::DoNotOptimize(r.text.data());
        last = std::move(r.text);
    }
    st.counters["rows"] = static_cast<double>(json::Value::parse(last).size());
}

// The bill list as its screen asks for it: 200 bills a page, with the
// figures of its cards and its pager.
constexpr int kScreenPage = 200;

json::Value bill_page(json::Value filter, std::int64_t page) {
    filter["page"] = page;
    filter["per_page"] = kScreenPage;
    return {{"filter", std::move(filter)}};
}

std::int64_t last_page() {
    static const std::int64_t pages = (number("SELECT COUNT(*) FROM bills") + kScreenPage - 1) / kScreenPage;
    return pages;
}

void BM_BillsFirstPage(benchmark::State& st) { list(st, "get_bills", bill_page(json::Value::object(), 1)); }
void BM_BillsMiddlePage(benchmark::State& st) {
    list(st, "get_bills", bill_page(json::Value::object(), last_page() / 2));
}
void BM_BillsLastPage(benchmark::State& st) { list(st, "get_bills", bill_page(json::Value::object(), last_page())); }
// The unpaid bills, a hundred pages in: a status's page comes off its index.
void BM_BillsUnpaidPage100(benchmark::State& st) { list(st, "get_bills", bill_page({{"status", "unpaid"}}, 100)); }

std::int64_t busiest_vendor() {
    static const std::int64_t vendor = number("SELECT vendor_id FROM bills GROUP BY vendor_id ORDER BY COUNT(*) DESC");
    return vendor;
}

// The vendor's page: its five newest bills, and its figures.
void BM_BillsOfOneVendor(benchmark::State& st) {
    list(st, "get_bills", {{"filter", {{"vendor_id", busiest_vendor()}, {"per_page", 5}}}});
}

void BM_BillsOfOneMonth(benchmark::State& st) {
    const std::string month = bench::date_of_day(bench::today_day() - 400).substr(0, 8);
    list(st, "get_bills", bill_page({{"date_from", month + "01"}, {"date_to", month + "31"}}, 1));
}

// Every bill in one reply, as the list and the bell used to ask for them.
void BM_AllBills(benchmark::State& st) { list(st, "get_bills", {{"filter", {{"per_page", -1}}}}); }

void BM_BillTotals(benchmark::State& st) { call_only(st, "get_bill_totals", {{"filter", json::Value::object()}}); }
void BM_BillTotalsOfOneVendor(benchmark::State& st) {
    call_only(st, "get_bill_totals", {{"filter", {{"vendor_id", busiest_vendor()}}}});
}
void BM_BillTotalsUnpaid(benchmark::State& st) {
    call_only(st, "get_bill_totals", {{"filter", {{"status", "unpaid"}}}});
}

void BM_VendorsWithBalances(benchmark::State& st) { list(st, "get_vendors", {{"filter", json::Value::object()}}); }

// The header's bell: the overdue invoices and bills counted, five of each.
void BM_NotificationSummary(benchmark::State& st) { call_only(st, "get_notification_summary", json::Value::object()); }

// The invoices a fresh copy holds past their due date and not yet overdue
// (every partly paid one among them), with their statuses: the first bell of
// a day turns them all overdue.
std::vector<std::pair<std::int64_t, std::string>> falling_due;

void read_falling_due() {
    auto g = book->database()->lock();
    auto rows = g->query_all(
        "SELECT id, status FROM invoices WHERE " + document_status::kFallsOverdue.of("status") + " AND due_date < ?1",
        [](const db::Row& r) -> Result<std::pair<std::int64_t, std::string>> {
            return std::pair{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::string>(1))};
        },
        dates::local_today_iso());
    if (rows) falling_due = std::move(*rows);
}

// Puts the invoices that fall due back as they stood (untimed).
void put_back_falling_due(benchmark::State& st) {
    st.PauseTiming();
    {
        auto g = book->database()->lock();
        auto put = db::with_transaction(g.connection(), [&]() -> Status {
            for (const auto& [id, status] : falling_due)
                TRY(g->execute("UPDATE invoices SET status = ?2 WHERE id = ?1", id, status));
            return {};
        });
        if (!put) st.SkipWithError(put.error().message.c_str());
    }
    st.ResumeTiming();
}

// The first bell of a day: each repetition puts the falling invoices back
// and times the one call, which answers as the day's turn will leave them;
// the turn follows the answer on the call's thread, waited for untimed.
void BM_FirstBellOfDay(benchmark::State& st) {
    const std::string fallen = "SELECT EXISTS (SELECT 1 FROM open_invoice_day_totals WHERE " +
                               document_status::kFallsOverdue.of("status") + " AND due_date < ?1)";
    for (auto _ : st) {
        put_back_falling_due(st);
        Reply r = call("get_notification_summary", json::Value::object());
        if (!r.ok) st.SkipWithError(r.text.c_str());
        benchmark::DoNotOptimize(r.text.data());
        st.PauseTiming();
        const std::string today = dates::local_today_iso();
        while (book->database()->lock()->query_value<std::int64_t>(fallen, today).value_or(0) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The turn's last look finds nothing left before the next put back.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        st.ResumeTiming();
    }
    st.counters["turned"] = static_cast<double>(falling_due.size());
}

// The whole turn of a day, piece after piece, as the first invoice list
// runs it: the time of all of them, and the longest hold of the lock.
void BM_DayTurnInPieces(benchmark::State& st) {
    const std::string today = dates::local_today_iso();
    std::int64_t pieces = 0;
    std::chrono::steady_clock::duration longest{};
    for (auto _ : st) {
        put_back_falling_due(st);
        pieces = 0;
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            auto turned = sales::turn_overdue_piece(*book->database(), today);
            longest = std::max(longest, std::chrono::steady_clock::now() - start);
            if (!turned) st.SkipWithError(turned.error().message.c_str());
            if (!turned || *turned == 0) break;
            ++pieces;
        }
    }
    st.counters["pieces"] = static_cast<double>(pieces);
    st.counters["longest_piece_ms"] = std::chrono::duration<double, std::milli>(longest).count();
}

json::Value bill_args(int n) {
    static const std::int64_t vendor = number("SELECT MIN(id) FROM vendors");
    static const std::int64_t account = number("SELECT id FROM accounts WHERE account_number = '6200'");
    json::Value line = {{"account_id", account}, {"description", "Benchmark"}, {"quantity", 2},
                        {"unit_price", 62.75},   {"line_total", 125.5},        {"line_order", 0}};
    return {{"bill",
             {{"bill_number", fmt::format("BENCH-{:08}", n)},
              {"vendor_id", vendor},
              {"bill_date", bench::date_of_day(bench::today_day() - 10)},
              {"due_date", bench::date_of_day(bench::today_day() + 20)},
              {"status", "unpaid"},
              {"subtotal", 125.5},
              {"tax_amount", 10},
              {"total", 135.5},
              {"amount_paid", 0},
              {"balance_due", 135.5},
              {"line_items", json::Value::array({line})}}}};
}

int created = 0;

void BM_CreateBill(benchmark::State& st) {
    for (auto _ : st) {
        Reply r = call("create_bill", bill_args(++created));
        if (!r.ok) st.SkipWithError(r.text.c_str());
    }
}

void BM_RecordBillPayment(benchmark::State& st) {
    // Bills to pay, made before the clock runs: one per iteration.
    std::vector<std::int64_t> bills;
    for (benchmark::IterationCount i = 0; i < st.max_iterations; ++i) {
        Reply r = call("create_bill", bill_args(++created));
        if (!r.ok) return st.SkipWithError(r.text.c_str());
        bills.push_back(std::stoll(r.text));
    }
    std::size_t next = 0;
    const std::string date = bench::date_of_day(bench::today_day() - 5);
    for (auto _ : st) {
        json::Value args = {
            {"payment",
             {{"bill_id", bills[next++]}, {"payment_date", date}, {"amount", 135.5}, {"payment_method", "check"}}}};
        Reply r = call("record_bill_payment", args);
        if (!r.ok) st.SkipWithError(r.text.c_str());
    }
}

}  // namespace

#define LIST_BENCHMARK(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)
LIST_BENCHMARK(BM_BillsFirstPage);
LIST_BENCHMARK(BM_BillsMiddlePage);
LIST_BENCHMARK(BM_BillsLastPage);
LIST_BENCHMARK(BM_BillsUnpaidPage100);
LIST_BENCHMARK(BM_BillsOfOneVendor);
LIST_BENCHMARK(BM_BillsOfOneMonth);
LIST_BENCHMARK(BM_BillTotals);
LIST_BENCHMARK(BM_BillTotalsOfOneVendor);
LIST_BENCHMARK(BM_BillTotalsUnpaid);
LIST_BENCHMARK(BM_VendorsWithBalances);
LIST_BENCHMARK(BM_NotificationSummary);
BENCHMARK(BM_FirstBellOfDay)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DayTurnInPieces)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
LIST_BENCHMARK(BM_AllBills);
BENCHMARK(BM_CreateBill)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordBillPayment)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(500)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    book = bench::working_copy(bench::cached_ledger_book(options.cache, options.entries));
    read_falling_due();
    bench::run_benchmarks(options);
    book.reset();
    return 0;
}
