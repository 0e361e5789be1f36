#pragma once
// A benchmark's main() that first makes the program's own allocator
// settings, as its start-up does: figures of memory and of calls handed
// between threads depend on them.
#include "app/memory.hpp"

#include <benchmark/benchmark.h>

#define CORVANTA_BENCHMARK_MAIN()              \
    int main(int argc, char** argv) {          \
        corvanta::app::configure_allocator();  \
        ::benchmark::Initialize(&argc, argv);  \
        ::benchmark::RunSpecifiedBenchmarks(); \
        ::benchmark::Shutdown();               \
        return 0;                              \
    }
