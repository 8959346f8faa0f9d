// Deal sampling and bucketing: 5,000 flop-to-river deals on one thread and
// on every CPU (the results are identical).
#include <benchmark/benchmark.h>

#include <thread>

#include "solve/deals.h"

namespace {

void BM_BucketFlopTurnRiver5000(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    // The seed is the same for every thread count, so the runs differ only in how the work is
    // spread.
    auto deals = solve::sample_deals(42, solve::StreetScope::FlopTurnRiver, 25, 5000, threads);
    benchmark::DoNotOptimize(deals.data());
  }
  state.counters["threads"] = threads;
}

void BM_BucketRiver5000(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    auto deals = solve::sample_deals(42, solve::StreetScope::River, 25, 5000, threads);
    benchmark::DoNotOptimize(deals.data());
  }
  state.counters["threads"] = threads;
}

// hardware_concurrency may return 0 when the count is unknown; max turns that into 1. This must
// stay above the registrations, which read it during start-up in file order.
const long kAll = static_cast<long>(std::max(1u, std::thread::hardware_concurrency()));

}  // namespace

BENCHMARK(BM_BucketFlopTurnRiver5000)->Arg(1)->Arg(kAll)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Wall-clock time is what shows a gain from more threads.
BENCHMARK(BM_BucketRiver5000)->Arg(1)->Arg(2)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime();
