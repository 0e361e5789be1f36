#pragma once
// One command called again and again on a working book, as a benchmark
// loop: a failure stops the benchmark with the back end's text, and the
// counter tells how many objects the last answer held.
#include "ledger_book.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace corvanta::bench {

inline void measure_call(benchmark::State& st, const WorkingBook& book, const char* command, const json::Value& args,
                         const char* counter = "rows") {
    std::size_t objects = 0;
    for (auto _ : st) {
        Reply r = book.call(command, args);
        if (!r.ok) {
            st.SkipWithError(r.text.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.text.data());
        objects = std::count(r.text.begin(), r.text.end(), '{');
    }
    st.counters[counter] = static_cast<double>(objects);
}

}  // namespace corvanta::bench
