// One small command's round trip through the dispatcher: argument
// reading, body, JSON answer, reply on the caller's side; and the whole
// command table built as start-up builds it.
#include "commands/registry.hpp"
#include "core/dispatch.hpp"
#include "models/dialog.hpp"
#include "program_main.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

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

// The same work on the caller's own thread, with no hand-over: what a
// round trip costs beyond it is the threads'.
void BM_CommandWithoutThreads(benchmark::State& st) {
    auto states = std::make_shared<States>();
    auto args = json::Value::parse(R"({"id": 42, "filters": [{"name": "PDF", "extensions": ["pdf"]}]})");
    const CommandEntry* entry = dispatcher().table().find("echo_filters_sync");
    for (auto _ : st) {
        Reply out;
        CallRequest req{"echo_filters_sync", args, nullptr, states, [&out](Reply r) { out = std::move(r); }};
        entry->handler(req);
        benchmark::DoNotOptimize(out.text.data());
    }
}

// A call after the threads have slept, as a page's calls a moment apart
// are: the caller waits 1 ms before each, and the command's thread has
// gone to sleep meanwhile, so its wake is in the figure.
void round_trip_after_idle(benchmark::State& st, const char* name) {
    using Clock = std::chrono::steady_clock;
    auto states = std::make_shared<States>();
    auto args = json::Value::parse(R"({"id": 42, "filters": [{"name": "PDF", "extensions": ["pdf"]}]})");
    std::vector<double> times;
    for (auto _ : st) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Payload call_args = args;
        auto start = Clock::now();
        Reply r = call_blocking(dispatcher(), name, std::move(call_args), states);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        st.SetIterationTime(seconds);
        times.push_back(seconds);
        benchmark::DoNotOptimize(r.text.data());
    }
    // The mean carries the calls the machine's load held up by a
    // millisecond or more; the median call is the figure.
    std::sort(times.begin(), times.end());
    st.counters["median_us"] = times[times.size() / 2] * 1e6;
}
void BM_RoundTripSyncAfterIdle(benchmark::State& st) { round_trip_after_idle(st, "echo_filters_sync"); }
void BM_RoundTripAsyncAfterIdle(benchmark::State& st) { round_trip_after_idle(st, "echo_filters_async"); }

// Goal: under 5 ms for all 358 commands.
void BM_BuildCommandTable(benchmark::State& st) {
    for (auto _ : st) {
        auto t = commands::build_command_table();
        benchmark::DoNotOptimize(t.size());
    }
}

}  // namespace

BENCHMARK(BM_RoundTripSync);
BENCHMARK(BM_RoundTripAsync);
BENCHMARK(BM_CommandWithoutThreads);
BENCHMARK(BM_RoundTripSyncAfterIdle)->Iterations(2000)->UseManualTime();
BENCHMARK(BM_RoundTripAsyncAfterIdle)->Iterations(2000)->UseManualTime();
BENCHMARK(BM_BuildCommandTable)->Unit(benchmark::kMillisecond);

CORVANTA_BENCHMARK_MAIN()
