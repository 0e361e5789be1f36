// corvanta-serve's memory over the calls of a session that hold the most,
// on a copy of the shared book, from its /proc figures: the dashboard,
// every bill three times page by page, three 10 MB receipt uploads and
// twenty parses of a 50,000-transaction statement
// (tests/tools/memory_sequence.hpp). Each repetition starts a fresh server.
//
//     serve_memory_bench [--ledger_entries=N] [--ledger_cache=DIR] [benchmark flags]
//
// CORVANTA_SERVE=PROGRAM measures another build's server (the figures of
// the code before a change). Goals: a peak resident set under 200 MB, and
// under 80 MB resident once the sequence has ended.
#include "ledger_book.hpp"
#include "temp_folder.hpp"
#include "tools/memory_sequence.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace corvanta;

namespace {

std::filesystem::path book;

void BM_ServeMemory(benchmark::State& st) {
    const char* program = std::getenv("CORVANTA_SERVE");
    for (auto _ : st) {
        bench::Folder data;
        std::filesystem::copy_file(book / "accounting.db", data.path / "accounting.db");
        try {
            testing::ServeProcess server(data.path, program ? std::optional<std::string>(program) : std::nullopt);
            testing::MemoryFigures f = testing::run_memory_sequence(server);
            st.counters["start_mb"] = static_cast<double>(f.start_kb) / 1024;
            st.counters["peak_mb"] = static_cast<double>(f.peak_kb) / 1024;
            st.counters["steady_mb"] = static_cast<double>(f.steady_kb) / 1024;
            st.counters["bills"] = static_cast<double>(f.bills);
        } catch (const std::exception& e) {
            st.SkipWithError(e.what());
        }
    }
}

}  // namespace

BENCHMARK(BM_ServeMemory)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();

int main(int argc, char** argv) {
    auto options = bench::book_options(argc, argv);
    book = bench::cached_ledger_book(options.cache, options.entries);
    bench::run_benchmarks(options);
    return 0;
}
