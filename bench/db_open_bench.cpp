// Opening the books: an up-to-date file (the start-up path, target under
// 20 ms), building a new file through every migration step (under 300 ms),
// and the per-statement cost of a cached, bound insert inside a transaction.
#include "db/connection.hpp"
#include "db/transaction.hpp"

#include "temp_folder.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace corvanta;

namespace {

namespace fs = std::filesystem;

using bench::Folder;

// A journal or shared-memory file left behind would belong to the deleted database, so all three
// go together. fs::remove only returns false for a file that is not there, so the first iteration,
// with nothing built yet, passes too.
void remove_db(const fs::path& p) {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p.string() + suffix);
}

void BM_OpenUpToDateFile(benchmark::State& st) {
    Folder dir;
    const std::string path = (dir.path / "accounting.db").string();
    // Builds the file once before the loop, so that each timed open finds it up to date.
    if (!db::open_database(path)) st.SkipWithError("could not build the file");
    for (auto _ : st) {
        auto d = db::open_database(path);
        if (!d) st.SkipWithError(d.error().message.c_str());
        // d ends with the iteration, so letting the database go is timed along with opening it.
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_OpenUpToDateFile)->Unit(benchmark::kMillisecond);

void BM_BuildNewFile(benchmark::State& st) {
    Folder dir;
    const fs::path path = dir.path / "accounting.db";
    for (auto _ : st) {
        st.PauseTiming();
        // The previous iteration's d is already destroyed here, so the files are deleted after it
        // has let go of them, and with the clock stopped.
        remove_db(path);
        st.ResumeTiming();
        auto d = db::open_database(path.string());
        if (!d) st.SkipWithError(d.error().message.c_str());
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_BuildNewFile)->Unit(benchmark::kMillisecond);

// One journal line's worth of work: lock, cached statement, five values.
void BM_CachedInsert(benchmark::State& st) {
    Folder dir;
    auto d = db::open_connection((dir.path / "insert.db").string(), {});
    if (!d) {
        st.SkipWithError(d.error().message.c_str());
        return;
    }
    db::Database database(std::move(*d));
    {
        // The guard ends with this block, but the transaction belongs to the connection and stays
        // open: every insert below runs in it, and no commit falls inside the timed loop.
        auto g = database.lock();
        (void)g->execute_batch("CREATE TABLE lines (id INTEGER PRIMARY KEY, entry_id INTEGER, account_id INTEGER,"
                               " description TEXT, debit REAL, credit REAL)");
        (void)g->execute("BEGIN");
    }
    std::int64_t n = 0;
    const std::string memo = "Invoice INV-1042 sales revenue";
    for (auto _ : st) {
        auto g = database.lock();
        // Integer division gives two lines to an entry: n = 0 and 1 go to entry 0, n = 2 and 3 to
        // entry 1.
        auto r = g->execute(
            "INSERT INTO lines (entry_id, account_id, description, debit, credit) VALUES (?1, ?2, ?3, ?4, ?5)", n / 2,
            std::int64_t{4000}, memo, 125.5, 0.0);
        if (!r) st.SkipWithError(r.error().message.c_str());
        ++n;
    }
    auto g = database.lock();
    (void)g->execute("COMMIT");
    st.SetItemsProcessed(n);
}
BENCHMARK(BM_CachedInsert);

}  // namespace
BENCHMARK_MAIN();
