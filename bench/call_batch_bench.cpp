// corvanta-call --batch given one call of megabytes on its input, on a
// copy of the shared book: a 50,000-transaction statement to parse (7.5 MB
// of JSON on one line). Each iteration starts the program, as a script
// does. Its start alone, and the same line with text that is not JSON
// (read, then refused), tell apart what the start, the reading of the line
// and the call cost.
//
//     call_batch_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
//
// CORVANTA_CALL=PROGRAM measures another build's program (the figures of
// the code before a change). Goal: reading the line takes a small part of
// the call.
#include "ledger_book.hpp"
#include "temp_folder.hpp"
#include "tools/memory_sequence.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace corvanta;

namespace {

std::unique_ptr<bench::Folder> data;
std::string statement_line;    // parse_bank_file with the statement
std::string unreadable_line;   // as long, but not JSON

void run_batch(benchmark::State& st, const std::string& input, std::string_view expect) {
    const char* program = std::getenv("CORVANTA_CALL");
    for (auto _ : st) {
        std::string out = testing::run_corvanta_call({"--data-dir", data->path.string(), "--batch"}, input,
                                                     program ? std::optional<std::string>(program) : std::nullopt);
        if (out.substr(0, expect.size()) != expect) st.SkipWithError(out.substr(0, 200).c_str());
    }
}

void BM_Start(benchmark::State& st) { run_batch(st, "", ""); }
void BM_UnreadableLine(benchmark::State& st) { run_batch(st, unreadable_line, "{\"error\":"); }
void BM_ParseStatement(benchmark::State& st) { run_batch(st, statement_line, "{\"ok\":"); }

}  // namespace

BENCHMARK(BM_Start)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_UnreadableLine)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_ParseStatement)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->UseRealTime();

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    auto book = bench::cached_ledger_book(options.cache, options.entries);
    data = std::make_unique<bench::Folder>();
    std::filesystem::copy_file(book / "accounting.db", data->path / "accounting.db");
    nlohmann::json args = {{"content", testing::ofx_statement(50000)}, {"filename", "statement.ofx"}};
    statement_line = "parse_bank_file " + args.dump() + "\n";
    unreadable_line = "parse_bank_file " + std::string(statement_line.size() - 17, 'x') + "\n";
    bench::run_benchmarks(options);
    data.reset();
    return 0;
}
