// One small command's round trip through the dispatcher: argument
// reading, body, JSON answer, reply on the caller's side; and the whole
// command table built as start-up builds it.
#include "commands/registry.hpp"
#include "core/dispatch.hpp"
#include "models/dialog.hpp"

#include <benchmark/benchmark.h>

using namespace corvanta;

namespace {

Dispatcher& dispatcher() {
    static Dispatcher d = [] {
        CommandTable t;
        for (Mode mode : {Mode::Sync, Mode::Async})
            t.add(command(
                mode == Mode::Sync ? "echo_filters_sync" : "echo_filters_async", mode,
                [](std::int64_t id, std::vector<DialogFilter> f) -> Result<std::vector<DialogFilter>> {
                    f.push_back({std::to_string(id), {"x"}});
                    return f;
                },
                arg<std::int64_t>("id"), arg<std::vector<DialogFilter>>("filters")));
        return Dispatcher(std::move(t));
    }();
    return d;
}

void round_trip(benchmark::State& st, const char* name) {
    auto states = std::make_shared<States>();
    auto args = json::Value::parse(R"({"id": 42, "filters": [{"name": "PDF", "extensions": ["pdf"]}]})");
    for (auto _ : st) {
        Reply r = call_blocking(dispatcher(), name, args, states);
        benchmark::DoNotOptimize(r.text.data());
    }
}

void BM_RoundTripSync(benchmark::State& st) { round_trip(st, "echo_filters_sync"); }
void BM_RoundTripAsync(benchmark::State& st) { round_trip(st, "echo_filters_async"); }

// Goal: under 5 ms for all 356 commands.
void BM_BuildCommandTable(benchmark::State& st) {
    for (auto _ : st) {
        auto t = commands::build_command_table();
        benchmark::DoNotOptimize(t.size());
    }
}

}  // namespace

BENCHMARK(BM_RoundTripSync);
BENCHMARK(BM_RoundTripAsync);
BENCHMARK(BM_BuildCommandTable)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
