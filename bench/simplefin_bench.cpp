// The SimpleFIN feed's reply on the shared book with its banking (400,000
// entries, 50,000 bank transactions): a reply of 20 accounts of 2,500
// transactions each read, imported into 20 mapped bank accounts, and
// imported again (every row already stored).
//
//     simplefin_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
//
// Goals: the reply read under 300 ms, imported under 1 s, imported again
// under 1 s. Each feed account's rows, balance and stamps share one
// transaction: autocommit inserts cost ~165 µs each.
#include "bank_book.hpp"
#include "services/banking/simplefin_format.hpp"
#include "services/banking/simplefin_import.hpp"
#include "services/banking/simplefin_store.hpp"

#include <benchmark/benchmark.h>

using namespace corvanta;

namespace {

// Together these make 50,000 rows, the exact count both import benchmarks demand in every
// iteration.
constexpr int kAccounts = 20;
constexpr int kTransactions = 2500;

std::unique_ptr<bench::WorkingBook> books;
std::string reply;
// The ledger account shared by all the bank accounts made here; main looks it up before the
// benchmarks run.
std::int64_t checking = 0;

// Builds the JSON as text; doubled braces are fmt's escape for literal ones. The ids depend only
// on the two counters, so they are unique within the reply and the same on every import.
std::string feed_reply() {
    std::string s = R"({"errors":[],"accounts":[)";
    const std::int64_t now = bench::today_day() * 86400;
    for (int a = 0; a < kAccounts; ++a) {
        s += fmt::format(
            R"({}{{"org":{{"name":"Bench Bank","domain":"bench.example"}},"id":"ACT-{}","name":"Account {}",)"
            R"("currency":"USD","balance":"{}.{:02}","balance-date":{},"transactions":[)",
            a ? "," : "", a, a, 1000 + a * 37, a % 100, now);
        // Rows go back 3,000 seconds at a time, so 2,500 of them span nearly 87 days. Every third
        // row is a deposit and the others are negative: t = 4 gives the amount -149.28, store 4
        // and the memo Ref 52.
        for (std::int64_t t = 0; t < kTransactions; ++t) {
            s += fmt::format(R"({}{{"id":"TRN-{}-{}","posted":{},"amount":"{}{}.{:02}","description":"{}",)"
                             R"("payee":"Payee {}","memo":"Ref {}","transacted_at":{},"pending":false}})",
                             t ? "," : "", a, t, now - t * 3000, t % 3 ? "-" : "", 1 + (t * 37) % 4000, (t * 7) % 100,
                             t % 3 ? "CARD PURCHASE STORE " + std::to_string(t % 97) : "CUSTOMER DEPOSIT", t % 211,
                             t * 13, now - t * 3000 - 600);
        }
        s += "]}";
    }
    return s + "]}";
}

// Twenty new bank accounts, each mapped to one feed account.
std::vector<SimplefinAccountMapping> mapped_accounts(benchmark::State& st) {
    // Kept across calls so that each round's bank accounts get new names, such as "Feed 1 0" and
    // then "Feed 2 0".
    static int round = 0;
    ++round;
    auto db = books->database();
    {
        auto g = db->lock();
        // The feed account ids are the same in each round, so the earlier mappings must go before
        // those ids are mapped to the new accounts. The inner block releases the lock before the
        // service calls below.
        if (!g->execute("DELETE FROM simplefin_account_mappings")) st.SkipWithError("mappings not cleared");
    }
    for (int a = 0; a < kAccounts; ++a) {
        BankAccount account;
        account.name = fmt::format("Feed {} {}", round, a);
        account.ledger_account_id = checking;
        auto created = banking::create_bank_account(*db, account);
        if (!created) {
            st.SkipWithError(created.error().display().c_str());
            return {};
        }
        SimplefinAccountMapping m;
        m.simplefin_account_id = fmt::format("ACT-{}", a);
        m.bank_account_id = *created->id;
        m.is_active = true;
        if (!banking::create_simplefin_mapping(*db, m)) st.SkipWithError("mapping refused");
    }
    return banking::list_active_simplefin_mappings(*db).value_or(std::vector<SimplefinAccountMapping>{});
}

SimplefinAccountSet read_reply(benchmark::State& st) {
    auto set = banking::simplefin_account_set_from_json(reply);
    if (!set) st.SkipWithError(set.error().c_str());
    // After an error the caller gets an empty set, so the benchmark goes on without dereferencing
    // a failed result.
    return set.value_or(SimplefinAccountSet{});
}

void BM_ReadReply(benchmark::State& st) {
    for (auto _ : st) {
        auto set = read_reply(st);
        benchmark::DoNotOptimize(set.accounts.data());
    }
    st.counters["bytes"] = static_cast<double>(reply.size());
}

// The reply is parsed once, outside the timing. Its ids repeat in each iteration, so every import
// needs accounts that hold none of its rows yet; making them is excluded by pausing the timer.
void BM_ImportReply(benchmark::State& st) {
    const SimplefinAccountSet set = read_reply(st);
    for (auto _ : st) {
        st.PauseTiming();
        auto mappings = mapped_accounts(st);
        st.ResumeTiming();
        auto r = banking::import_simplefin_transactions(*books->database(), set, mappings);
        st.counters["imported"] = r.transactions_imported;
        if (r.transactions_imported != kAccounts * kTransactions) st.SkipWithError("not every row was imported");
    }
}

void BM_ReimportReply(benchmark::State& st) {
    const SimplefinAccountSet set = read_reply(st);
    auto mappings = mapped_accounts(st);
    // This untimed import stores the rows that the timed ones must then skip. Any row it left out
    // would lower the skipped count and fail the check below.
    banking::import_simplefin_transactions(*books->database(), set, mappings);
    for (auto _ : st) {
        auto r = banking::import_simplefin_transactions(*books->database(), set, mappings);
        st.counters["skipped"] = r.transactions_skipped;
        if (r.transactions_skipped != kAccounts * kTransactions) st.SkipWithError("not every row was skipped");
    }
}

}  // namespace

BENCHMARK(BM_ReadReply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// Each iteration leaves 20 more accounts and 50,000 more rows in the book, so the fixed count
// limits its growth to 150,000 rows here.
BENCHMARK(BM_ImportReply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReimportReply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    books = bench::working_copy(bench::cached_bank_book(options.cache, options.entries));
    reply = feed_reply();
    checking = ledger::find_account_id_by_number(*books->database(), "1010").value_or(0);
    bench::run_benchmarks(options);
    // Releases the book while main is still running rather than during static destruction.
    books.reset();
    return 0;
}
