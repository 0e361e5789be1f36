// Statement import and matching on the shared book (400,000 entries) with
// its banking (50,000 bank transactions, 20,000 matched), through the real
// dispatcher with JSON both ways.
//
//     bank_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
//
// Goals: a 50,000-transaction OFX file parsed and imported under 2 s, its
// re-import (all duplicates) under 2 s, find_transaction_matches under
// 10 ms a call, a page of the account's transaction list under 10 ms.
#include "app/command_line.hpp"
#include "bank_book.hpp"
#include "core/json_write.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string_view>

using namespace corvanta;

namespace {

std::unique_ptr<bench::WorkingBook> books;
std::string statement;                // a 50,000-transaction OFX file
std::vector<std::int64_t> unmatched;  // bank transactions to find matches for
std::int64_t checking = 0;            // the ledger account 1010
std::int64_t book_account = 0;        // the bank account holding the book's transactions
std::int64_t book_pages = 0;          // its list's pages of 100

Reply call(std::string_view command, json::Value args) { return books->call(command, std::move(args)); }

// A statement as a bank writes it (SGML, unclosed values), one transaction
// a few minutes apart over the last months.
std::string ofx_statement(int transactions) {
    std::string s =
        "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<STMTRS>\n<CURDEF>USD\n"
        "<BANKACCTFROM>\n<BANKID>021000021\n<ACCTID>000987654321\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n"
        "<BANKTRANLIST>\n";
    const std::int64_t last = bench::today_day();
    for (int i = 0; i < transactions; ++i) {
        std::string date = bench::date_of_day(last - i / 300);
        date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
        s += fmt::format(
            "<STMTTRN>\n<TRNTYPE>{}\n<DTPOSTED>{}120000\n<TRNAMT>{}{}.{:02}\n<FITID>BENCH{:08}\n<NAME>{}\n<MEMO>{}\n"
            "</STMTTRN>\n",
            i % 3 ? "DEBIT" : "CREDIT", date, i % 3 ? "-" : "", 1 + (i * 37) % 4000, (i * 7) % 100, i,
            i % 3 ? "CARD PURCHASE STORE " + std::to_string(i % 97) : "CUSTOMER DEPOSIT",
            "REF " + std::to_string(i * 13));
    }
    return s + "</BANKTRANLIST>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
}

std::int64_t new_account(benchmark::State& st) {
    static int n = 0;
    Reply r = call("create_bank_account", {{"account",
                                            {{"name", fmt::format("Bench import {}", ++n)},
                                             {"account_type", "checking"},
                                             {"ledger_account_id", checking},
                                             {"current_balance", 0}}}});
    if (!r.ok) st.SkipWithError(r.text.c_str());
    return r.ok ? json::Value::parse(r.text)["id"].get<std::int64_t>() : 0;
}

// parse_bank_file and import_bank_transactions as the import screen makes
// them: the parsed rows travel back to the page and from it again.
json::Value parse_and_import(benchmark::State& st, std::int64_t account) {
    Reply parsed = call("parse_bank_file", {{"content", statement}, {"filename", "statement.ofx"}});
    if (!parsed.ok) st.SkipWithError(parsed.text.c_str());
    json::Value answer = json::Value::parse(parsed.text);
    json::Value rows = std::move(answer["transactions"]);
    Reply imported = call("import_bank_transactions", {{"bankAccountId", account}, {"transactions", std::move(rows)}});
    if (!imported.ok) st.SkipWithError(imported.text.c_str());
    return imported.ok ? json::Value::parse(imported.text) : json::Value();
}

// The parse alone, to tell its share from the import's.
void BM_ParseStatement(benchmark::State& st) {
    for (auto _ : st) {
        Reply parsed = call("parse_bank_file", {{"content", statement}, {"filename", "statement.ofx"}});
        if (!parsed.ok) st.SkipWithError(parsed.text.c_str());
        benchmark::DoNotOptimize(parsed.text.data());
    }
}

void BM_ImportStatement(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        std::int64_t account = new_account(st);
        st.ResumeTiming();
        json::Value r = parse_and_import(st, account);
        st.counters["imported"] = r.value("imported", 0);
    }
}

void BM_ReimportStatement(benchmark::State& st) {
    std::int64_t account = new_account(st);
    parse_and_import(st, account);
    for (auto _ : st) {
        json::Value r = parse_and_import(st, account);
        st.counters["duplicates"] = r.value("duplicates_skipped", 0);
    }
}

// The account's register as its screen pages it, 100 transactions a page.
void transaction_page(benchmark::State& st, std::int64_t page) {
    std::size_t rows = 0;
    for (auto _ : st) {
        Reply r = call("get_bank_transactions", {{"filter", {{"bank_account_id", book_account}, {"page", page}}}});
        if (!r.ok) st.SkipWithError(r.text.c_str());
        rows = static_cast<std::size_t>(std::count(r.text.begin(), r.text.end(), '{'));
        benchmark::DoNotOptimize(r.text.data());
    }
    st.counters["rows"] = static_cast<double>(rows);
}
void BM_TransactionsFirstPage(benchmark::State& st) { transaction_page(st, 1); }
void BM_TransactionsLastPage(benchmark::State& st) { transaction_page(st, book_pages); }

void BM_FindTransactionMatches(benchmark::State& st) {
    std::size_t i = 0, proposals = 0;
    for (auto _ : st) {
        Reply r = call("find_transaction_matches", {{"transactionId", unmatched[i++ % unmatched.size()]}});
        if (!r.ok) st.SkipWithError(r.text.c_str());
        proposals += json::Value::parse(r.text).size();
    }
    st.counters["proposals_per_call"] =
        benchmark::Counter(static_cast<double>(proposals), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_TransactionsFirstPage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TransactionsLastPage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseStatement)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ImportStatement)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReimportStatement)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FindTransactionMatches)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1000);

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    books = bench::working_copy(bench::cached_bank_book(options.cache, options.entries));
    statement = ofx_statement(50000);
    {
        auto db = books->database();
        checking = ledger::find_account_id_by_number(*db, "1010").value_or(0);
        auto g = db->lock();
        // 1,000 unmatched transactions spread over the whole book.
        auto ids = g->query_all("SELECT id FROM bank_transactions WHERE matched_journal_entry_id IS NULL ORDER BY id",
                                [](const db::Row& r) { return r.get<std::int64_t>(0); });
        if (!ids || ids->empty()) {
            std::fprintf(stderr, "the bank book has no unmatched transactions\n");
            return 1;
        }
        for (std::size_t i = 0; i < 1000; ++i) unmatched.push_back((*ids)[i * ids->size() / 1000]);
        book_account = g->query_value<std::int64_t>("SELECT bank_account_id FROM bank_transactions GROUP BY "
                                                    "bank_account_id ORDER BY COUNT(*) DESC LIMIT 1")
                           .value_or(0);
        book_pages = (g->query_value<std::int64_t>("SELECT COUNT(*) FROM bank_transactions WHERE bank_account_id = ?1",
                                                   book_account)
                          .value_or(0) +
                      99) /
                     100;
    }
    bench::run_benchmarks(options);
    books.reset();
    return 0;
}
