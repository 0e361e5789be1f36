// One small command's round trip through the dispatcher: argument
// reading, body, JSON answer, reply on the caller's side.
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

}  // namespace

BENCHMARK(BM_RoundTripSync);
BENCHMARK(BM_RoundTripAsync);
BENCHMARK_MAIN();
