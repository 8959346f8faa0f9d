// Equity of a hand against a range with no board (the sampled path the
// solver page uses), on every CPU, on two and on one thread.
#include <benchmark/benchmark.h>

#include <thread>

#include "solve/range.h"

namespace {

solve::RangeWeights range_of(int which) {
  if (which == 0) return *solve::lookup_preset_range("any-two");
  if (which == 1) return *solve::lookup_preset_range("premium");
  solve::RangeWeights w{};
  for (std::size_t i = 0; i < 169; ++i) w[i] = (i % 3 == 0) ? 0.37 : (i % 5 == 0 ? 1.0 : 0.0);
  return w;
}

void BM_EquityVsRange(benchmark::State& state) {
  const auto w = range_of(static_cast<int>(state.range(0)));
  const unsigned threads = static_cast<unsigned>(state.range(1));
  double sum = 0;
  for (auto _ : state) sum += solve::compute_equity_vs_range({48, 45}, {}, w, threads);
  benchmark::DoNotOptimize(sum);
  state.SetLabel(state.range(0) == 0 ? "any-two" : state.range(0) == 1 ? "premium" : "custom 0.37/1.0");
}

const long kAll = static_cast<long>(std::max(1u, std::thread::hardware_concurrency()));

}  // namespace

BENCHMARK(BM_EquityVsRange)
    ->Args({0, kAll})
    ->Args({1, kAll})
    ->Args({2, kAll})
    ->Args({0, 2})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
