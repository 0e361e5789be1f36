// The payroll tax tables: the first-start seed on a freshly migrated file
// (target under 20 ms), and reading tax-table files through the real
// dispatcher as the page sends them: a 5,000-row XLSX as a byte array
// (under 200 ms) and a 5,000-row CSV (under 50 ms). The XLSX is written
// once by Debian's python3 with openpyxl.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/payroll_tax/state_tax_seed.hpp"

#include "temp_folder.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

using namespace corvanta;

namespace {

namespace fs = std::filesystem;

using bench::Folder;

constexpr int kRows = 5000;

void BM_SeedFreshFile(benchmark::State& st) {
    Folder dir;
    auto d = db::open_database((dir.path / "accounting.db").string());
    if (!d) return st.SkipWithError(d.error().message.c_str());
    db::Database& database = **d;
    for (auto _ : st) {
        st.PauseTiming();
        {
            auto g = database.lock();
            (void)g->execute_batch("DELETE FROM state_tax_tables; DELETE FROM local_tax_definitions;");
        }
        st.ResumeTiming();
        auto r = payroll_tax::seed_default_tax_data(database);
        if (!r) return st.SkipWithError(r.error().display().c_str());
    }
}
BENCHMARK(BM_SeedFreshFile)->Unit(benchmark::kMillisecond);

// A bracket table of kRows rows, as a CSV text.
std::string bracket_csv() {
    std::string csv = "Filing Status,Over,But Not Over,Base Tax,Rate\n";
    for (int i = 0; i < kRows; ++i)
        csv += fmt::format("{},{},{},{},{}\n", i % 2 ? "Single" : "Married Filing Jointly", i * 1000, (i + 1) * 1000,
                           i * 25.5, 0.01 + (i % 10) * 0.005);
    return csv;
}

// The same table as an XLSX, written by openpyxl.
std::vector<std::uint8_t> bracket_xlsx(const fs::path& dir) {
    const std::string csv_path = (dir / "table.csv").string(), out = (dir / "table.xlsx").string();
    std::ofstream(csv_path) << bracket_csv();
    std::vector<std::string> args = {"/usr/bin/python3", "-c",
                                     "import csv, sys, openpyxl\n"
                                     "wb = openpyxl.Workbook(); ws = wb.active\n"
                                     "for i, row in enumerate(csv.reader(open(sys.argv[1]))):\n"
                                     "    ws.append(row if i == 0 else [row[0]] + [float(v) for v in row[1:]])\n"
                                     "wb.save(sys.argv[2])\n",
                                     csv_path, out};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One call as the page makes it: the argument text parsed, then dispatched.
void dispatch_each(benchmark::State& st, const std::string& command, const std::string& args_text) {
    Dispatcher dispatcher(commands::build_command_table());
    auto states = std::make_shared<States>();
    for (auto _ : st) {
        Reply r = call_blocking(dispatcher, command, json::Value::parse(args_text), states);
        if (!r.ok || r.text.find("\"errors\":[]") == std::string::npos)
            return st.SkipWithError(r.text.substr(0, 200).c_str());
        benchmark::DoNotOptimize(r);
    }
}

void BM_ParseXlsxBytes5000Rows(benchmark::State& st) {
    Folder dir;
    auto bytes = bracket_xlsx(dir.path);
    if (bytes.empty()) return st.SkipWithError("python3 with openpyxl could not write the workbook");
    json::Value args = {{"bytes", bytes}, {"stateCode", "ny"}, {"taxYear", 2026}};
    dispatch_each(st, "parse_state_tax_excel_bytes", args.dump());
    st.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ParseXlsxBytes5000Rows)->Unit(benchmark::kMillisecond);

void BM_ParseCsv5000Rows(benchmark::State& st) {
    json::Value args = {{"content", bracket_csv()}, {"filename", "table.csv"}, {"stateCode", "ny"}, {"taxYear", 2026}};
    dispatch_each(st, "parse_state_tax_file", args.dump());
}
BENCHMARK(BM_ParseCsv5000Rows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
