// The exports, the plain backup and the restore beside Debian's sqlite3
// over the same file, in peak memory and wall time: `save_csv_export`
// against `sqlite3 -csv -header`, `save_json_export` (its nineteen tables)
// against `sqlite3 -json` of the journal lines, the largest of them, and of
// the same tables, `create_database_backup` against `.backup` and
// `restore_database_backup` of that backup against `.restore` into a new
// file, on a copy of the shared book. Each run is a child process of its
// own (corvanta-call with one command, or sqlite3 writing to a file) and
// its peak is the child's own high-water mark (`ru_maxrss` from wait4), so
// no earlier run hides it. A child starts from the pages of this process
// at the fork, so `Floor` (the same child running /bin/true) is the least
// any figure can be; `Start` is corvanta-call's start on the book and one
// small command. The restore checks the backup on the cores the child may
// use: pinned to one, it is the engine's one check statement.
//
//     export_memory_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
//
// CORVANTA_CALL=PROGRAM measures another build's program, SQLITE3=PROGRAM
// another sqlite3. Goal: an export's peak bounded whatever the table's
// size: the start's, the export's page cache (2 MiB) and a few MiB of
// text.
#include "ledger_book.hpp"
#include "temp_folder.hpp"
#include "tools/tool_support.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<bench::Folder> data;  // the copy of the book, and the files written
std::map<std::string, std::int64_t> table_rows;

struct ChildRun {
    bool ok = false;
    double peak_mib = 0;
    double seconds = 0;
};

// Runs the program with its standard output in `out` and waits for it.
ChildRun run_child(const std::vector<std::string>& args, const fs::path& out) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ChildRun run;
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    return run;
}

std::string program(const char* variable, std::string fallback) {
    const char* given = std::getenv(variable);
    return given ? given : std::move(fallback);
}

fs::path book_file() { return data->path / "accounting.db"; }
fs::path output(std::string_view name) { return data->path / "out" / name; }

std::vector<std::string> call(std::string_view command, const nlohmann::json& args) {
    return {program("CORVANTA_CALL", testing::corvanta_call_path()), "--data-dir", data->path.string(),
            std::string(command), args.dump()};
}

std::vector<std::string> sqlite3(std::initializer_list<std::string> modes, std::string_view sql) {
    std::vector<std::string> args{program("SQLITE3", "sqlite3")};
    args.insert(args.end(), modes);
    args.push_back(book_file().string());
    args.emplace_back(sql);
    return args;
}

// One run a repetition, its standard output in `out`; `file` (what it
// wrote, `out` itself for sqlite3) is measured, and both are removed.
void measure(benchmark::State& st, const std::vector<std::string>& args, const fs::path& out, const fs::path& file,
             std::int64_t rows) {
    for (auto _ : st) {
        ChildRun run = run_child(args, out);
        if (!run.ok) {
            std::ifstream said(out);
            std::string text((std::istreambuf_iterator<char>(said)), {});
            st.SkipWithError(("the child failed: " + text.substr(0, 200)).c_str());
            return;
        }
        st.SetIterationTime(run.seconds);
        st.counters["peak_MiB"] = run.peak_mib;
    }
    std::error_code ec;
    if (!file.empty()) st.counters["file_MiB"] = static_cast<double>(fs::file_size(file, ec)) / (1024.0 * 1024.0);
    if (rows >= 0) st.counters["rows"] = static_cast<double>(rows);
    fs::remove(file, ec);
    fs::remove(out, ec);
}

void BM_Floor(benchmark::State& st) { measure(st, {"true"}, output("stdout"), {}, -1); }
void BM_Start(benchmark::State& st) {
    measure(st, call("get_auth_status", nlohmann::json::object()), output("stdout"), {}, -1);
}

void BM_CsvExport(benchmark::State& st, const std::string& table) {
    auto file = output(table + ".csv");
    measure(st, call("save_csv_export", {{"tableName", table}, {"filePath", file.string()}}), output("stdout"), file,
            table_rows[table]);
}

void BM_Sqlite3Csv(benchmark::State& st, const std::string& table) {
    auto file = output(table + ".sqlite3.csv");
    measure(st, sqlite3({"-csv", "-header"}, "SELECT * FROM " + table), file, file, table_rows[table]);
}

void BM_JsonExport(benchmark::State& st) {
    auto file = output("books.json");
    measure(st, call("save_json_export", {{"filePath", file.string()}}), output("stdout"), file, -1);
}

void BM_Sqlite3Json(benchmark::State& st, const std::string& table) {
    auto file = output(table + ".sqlite3.json");
    measure(st, sqlite3({"-json"}, "SELECT * FROM " + table), file, file, table_rows[table]);
}

// The tables of the JSON export that the file has ("settings" names none).
const std::vector<std::string> kJsonTables = {
    "customers",
    "invoices",
    "invoice_line_items",
    "estimates",
    "estimate_line_items",
    "vendors",
    "bills",
    "bill_line_items",
    "products",
    "services",
    "projects",
    "time_entries",
    "employees",
    "accounts",
    "journal_entries",
    "journal_entry_lines",
    "tax_rates",
    "recurring_invoices",
};

void BM_Sqlite3JsonAll(benchmark::State& st) {
    std::string sql;
    for (const auto& t : kJsonTables) sql += "SELECT * FROM " + t + ";";
    auto file = output("books.sqlite3.json");
    measure(st, sqlite3({"-json"}, sql), file, file, -1);
}

fs::path backup_source() { return data->path / "restore-source.db"; }

void BM_Backup(benchmark::State& st) {
    auto file = output("backup.db");
    measure(st, call("create_database_backup", {{"backupPath", file.string()}}), output("stdout"), file, -1);
}

void BM_Sqlite3Backup(benchmark::State& st) {
    auto file = output("backup.sqlite3.db");
    measure(st, sqlite3({}, ".backup " + file.string()), output("stdout"), file, -1);
}

void BM_Restore(benchmark::State& st) {
    measure(st, call("restore_database_backup", {{"backupPath", backup_source().string()}}), output("stdout"), {}, -1);
}

// Into a new file, as the restore stages its copy.
void BM_Sqlite3Restore(benchmark::State& st) {
    auto file = output("restored.sqlite3.db");
    measure(st, {program("SQLITE3", "sqlite3"), file.string(), ".restore " + backup_source().string()},
            output("stdout"), file, -1);
}

// The tables measured, from the smallest: the peak of the same export over
// each shows whether it grows with the table.
const std::vector<std::string> kCsvTables = {"accounts", "journal_entries", "journal_entry_lines"};

std::int64_t count_rows(const std::string& table) {
    auto file = output("count");
    if (!run_child(sqlite3({"-batch"}, "SELECT COUNT(*) FROM " + table), file).ok) return -1;
    std::ifstream in(file);
    std::int64_t n = -1;
    in >> n;
    return n;
}

}  // namespace

int main(int argc, char** argv) try {
    auto options = bench::book_options(argc, argv);
    // A book without its marker is still being made (or was left half
    // made): the cache would start it again, over another process's work.
    const fs::path cached = options.cache / fmt::format("corvanta-book-v6-{}", options.entries);
    if (fs::exists(cached) && !fs::exists(cached / "complete")) {
        std::fprintf(stderr, "%s is not complete; not measured\n", cached.c_str());
        return 1;
    }
    auto book = bench::cached_ledger_book(options.cache, options.entries);
    data = std::make_unique<bench::Folder>();
    fs::copy_file(book / "accounting.db", book_file());
    fs::create_directories(output(""));
    for (const auto& t : kCsvTables) table_rows[t] = count_rows(t);
    // The copy's first start brings the cached file up to this build's
    // schema and derived data: given apart, as no export pays it again.
    ChildRun first = run_child(call("get_auth_status", nlohmann::json::object()), output("stdout"));
    std::fprintf(stderr, "the copy's first start: %s, %.0f ms, peak %.1f MiB\n", first.ok ? "ok" : "failed",
                 first.seconds * 1000.0, first.peak_mib);
    if (!first.ok) return 1;
    // The backup the restores read, made once.
    if (!run_child(call("create_database_backup", {{"backupPath", backup_source().string()}}), output("stdout")).ok) {
        std::fprintf(stderr, "the backup to restore could not be made\n");
        return 1;
    }

    auto timed = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
    };
    timed(benchmark::RegisterBenchmark("Floor", BM_Floor));
    timed(benchmark::RegisterBenchmark("Start", BM_Start));
    for (const auto& t : kCsvTables) {
        timed(benchmark::RegisterBenchmark(("CsvExport/" + t).c_str(), BM_CsvExport, t));
        timed(benchmark::RegisterBenchmark(("Sqlite3Csv/" + t).c_str(), BM_Sqlite3Csv, t));
    }
    timed(benchmark::RegisterBenchmark("JsonExport", BM_JsonExport));
    timed(benchmark::RegisterBenchmark("Sqlite3Json/journal_entry_lines", BM_Sqlite3Json,
                                       std::string("journal_entry_lines")));
    timed(benchmark::RegisterBenchmark("Sqlite3Json/nineteen", BM_Sqlite3JsonAll));
    timed(benchmark::RegisterBenchmark("Backup", BM_Backup));
    timed(benchmark::RegisterBenchmark("Sqlite3Backup", BM_Sqlite3Backup));
    timed(benchmark::RegisterBenchmark("Restore", BM_Restore));
    timed(benchmark::RegisterBenchmark("Sqlite3Restore", BM_Sqlite3Restore));
    bench::run_benchmarks(options);
    data.reset();
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "export_memory_bench: %s\n", e.what());
    return 1;
}
