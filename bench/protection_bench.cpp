// Data protection on the shared book (about 400,000 entries, 1,000,000
// journal lines): the verified and the plain backup, the restore, the CSV
// and JSON exports written to a file, audit-log pages over 1,000,000 rows,
// and the lock's check before every command.
//
//     protection_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
#include "ledger_book.hpp"
#include "services/protection/auth_service.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace corvanta;

namespace {

// One working copy serves all the benchmarks, so what one of them changes, the later ones see.
std::unique_ptr<bench::WorkingBook> book;

Reply call(std::string_view command, const json::Value& args = json::Value::object()) {
    return book->call(command, args);
}

void expect_ok(benchmark::State& st, const Reply& r) {
    if (!r.ok) st.SkipWithError(r.text.c_str());
}

double peak_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in KiB, so 204,800 becomes 200 MiB. It is the highest mark since the
    // process started and never falls: a later benchmark's figure includes the peaks of the
    // earlier ones.
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Lies inside the working copy's folder; main creates it before any benchmark writes there.
std::filesystem::path out_dir() { return book->dir->path() / "bench-out"; }

void BM_CreateVerifiedBackup(benchmark::State& st) {
    auto folder = book->dir->path() / "backups";
    for (auto _ : st) {
        expect_ok(st, call("create_verified_backup"));
        st.PauseTiming();
        std::filesystem::remove_all(folder);  // the next copy gets the same second's name
        st.ResumeTiming();
    }
}

void BM_CreateDatabaseBackup(benchmark::State& st) {
    auto backup = out_dir() / "plain.db";
    for (auto _ : st) {
        expect_ok(st, call("create_database_backup", {{"backupPath", backup.string()}}));
        st.PauseTiming();
        std::filesystem::remove(backup);  // the next copy takes the same name
        st.ResumeTiming();
    }
}

void BM_RestoreBackup(benchmark::State& st) {
    auto backup = out_dir() / "restore-source.db";
    // Made before the loop, so it is not timed, and reused if the function is called again. It is
    // a backup of this same book, audit rows and password included, so the benchmarks after the
    // restore find the data they need.
    if (!std::filesystem::exists(backup))
        expect_ok(st, call("create_database_backup", {{"backupPath", backup.string()}}));
    for (auto _ : st) expect_ok(st, call("restore_database_backup", {{"backupPath", backup.string()}}));
}

void BM_SaveCsvJournalLines(benchmark::State& st) {
    auto file = out_dir() / "lines.csv";
    for (auto _ : st)
        expect_ok(st, call("save_csv_export", {{"tableName", "journal_entry_lines"}, {"filePath", file.string()}}));
    // Read after the loop, outside the timing: the size of the last export, as every iteration
    // writes to the same path.
    st.counters["MiB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    st.counters["peak_MiB"] = peak_mib();
}

void BM_SaveJsonExport(benchmark::State& st) {
    auto file = out_dir() / "books.json";
    for (auto _ : st) expect_ok(st, call("save_json_export", {{"filePath", file.string()}}));
    st.counters["MiB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    st.counters["peak_MiB"] = peak_mib();
}

// A million audit rows over 50 tables and two years.
void fill_audit_log() {
    auto g = book->database()->lock();
    // Row 7 becomes an UPDATE of record 7 in table_7, stamped seven minutes after the start. A row
    // a minute makes about 694 days, from November 2023 to October 2025. As 20,000 is a multiple
    // of 50, a record id always falls in the same table.
    auto done = g->execute_batch(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
        "INSERT INTO audit_log (table_name, record_id, action, old_values, new_values, timestamp) "
        "SELECT 'table_' || (i % 50), i % 20000, CASE i % 3 WHEN 0 THEN 'INSERT' WHEN 1 THEN 'UPDATE' ELSE 'DELETE' END, "
        "NULL, '{\"n\":' || i || '}', datetime(1700000000 + i * 60, 'unixepoch') FROM n;");
    if (!done) std::fprintf(stderr, "filling the audit log failed: %s\n", done.error().message.c_str());
}

void audit_page(benchmark::State& st, const char* command, const json::Value& args) {
    std::size_t rows = 0;
    for (auto _ : st) {
        Reply r = call(command, args);
        expect_ok(st, r);
        // Holds the length of the last reply in bytes, not a count of rows.
        rows = r.text.size();
    }
    st.counters["bytes"] = static_cast<double>(rows);
}

void BM_AuditNewestPage(benchmark::State& st) { audit_page(st, "get_audit_log", {{"filter", json::Value::object()}}); }
void BM_AuditTableAndDates(benchmark::State& st) {
    // The half year lies inside the generated span; a fiftieth of its minutes belongs to table_7,
    // about 5,200 rows.
    audit_page(st, "get_audit_log",
               {{"filter", {{"table_name", "table_7"}, {"date_from", "2024-01-01"}, {"date_to", "2024-06-30"}}}});
}
void BM_AuditRecordHistory(benchmark::State& st) {
    // 1207 % 50 is 7, so this id occurs only in table_7, with 50 rows, one for every 20,000
    // generated. Another table name with the same id would find none of them.
    audit_page(st, "get_record_audit_history", {{"tableName", "table_7"}, {"recordId", 1207}});
}

// The lock's check, as every command pays it: password set and entered.
void BM_LockCheck(benchmark::State& st) {
    auto& db = *book->database();
    auto session = book->backend.states->get<AuthSession>();
    for (auto _ : st) {
        // Calls the check directly, without the dispatcher, so its small cost is not lost in that
        // of a command. DoNotOptimize keeps the compiler from dropping the unused result.
        auto open = protection::ensure_unlocked(db, *session);
        benchmark::DoNotOptimize(open);
    }
}

}  // namespace

// The counts are fixed and small, as each iteration handles a whole book or its largest table.
// Benchmarks run in the order registered here, so the audit pages are read after the restore.
BENCHMARK(BM_CreateVerifiedBackup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CreateDatabaseBackup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RestoreBackup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveCsvJournalLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveJsonExport)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AuditNewestPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditTableAndDates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditRecordHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockCheck)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    // Works on a copy, so the cached book keeps neither the audit rows nor the password added
    // below.
    book = bench::working_copy(bench::cached_ledger_book(options.cache, options.entries));
    std::filesystem::create_directories(out_dir());
    fill_audit_log();
    // Set before the benchmarks, so that all their commands run with a password in place; without
    // it BM_LockCheck would measure another case, hence the early exit.
    if (!book->call("enable_app_password", {{"password", "bench password"}}).ok) return 1;
    bench::run_benchmarks(options);
    book.reset();
    return 0;
}
