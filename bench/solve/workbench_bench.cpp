// The default workbench solve (river, 25 buckets, 5,000 deals, 200,000
// ES-DCFR iterations, seed 42) with two solve blocks, on the fast engine and
// on the literal reference; the same solve from the flop at 1 and 8 threads;
// and trainer iterations per second, without and with a lock.
#include <benchmark/benchmark.h>

#include <string>

#include "../../tests/solve-reference/reference.h"
#include "solve/workbench.h"

namespace {

// Arguments: threads, scope (0 river, 2 flop to river).
void BM_DefaultSolve(benchmark::State& state) {
  solve::WorkbenchSpec spec;
  spec.street = state.range(1) == 0 ? solve::StreetScope::River : solve::StreetScope::FlopTurnRiver;
  state.SetLabel(state.range(1) == 0 ? "river" : "ftr");
  solve::SolveOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  solve::SolvePhaseTimes times;
  options.phase_times = &times;
  double deals = 0, training = 0, br = 0, rows = 0;
  for (auto _ : state) {
    solve::SolveProgress progress{0};
    auto out = solve::solve_workbench(spec, progress, options);
    if (!out.result) state.SkipWithError("solve failed");
    deals += times.deals, training += times.training, br += times.best_response, rows += times.rows;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["deals_ms"] = 1e3 * deals / n;
  state.counters["train_ms"] = 1e3 * training / n;
  state.counters["br_ms"] = 1e3 * br / n;
  state.counters["rows_ms"] = 1e3 * rows / n;
}

void BM_DefaultSolveReference(benchmark::State& state) {
  const solve::WorkbenchSpec spec;
  for (auto _ : state) {
    solve::SolveProgress progress{0};
    auto out = solveref::solve_workbench(spec, progress, 2);
    if (!out.result) state.SkipWithError("solve failed");
  }
}

// Iterations per second of one block (one thread), river and flop to river;
// `locked`: player 0's first decision locked in every bucket, as the page's
// uniform lock does.
void trainer_iterations(benchmark::State& state, bool locked) {
  solve::WorkbenchSpec spec;
  spec.street = state.range(0) == 0 ? solve::StreetScope::River : solve::StreetScope::FlopTurnRiver;
  spec.algo_es = state.range(1) != 0;
  spec.deals = state.range(0) == 0 ? 5000 : 200;
  spec.iters = static_cast<std::uint64_t>(state.range(2));
  if (locked) {
    solve::NodeLockSpec lock;
    const char letter = state.range(0) == 0 ? 'R' : 'F';
    for (std::uint64_t b = 0; b < spec.buckets; ++b)
      lock.probabilities[std::string("P0:") + letter + "b" + std::to_string(b)] = {1.0, 1.0, 1.0};
    spec.nodelock = lock;
  }
  solve::SolveOptions options;
  options.threads = 1;
  solve::SolvePhaseTimes times;
  options.phase_times = &times;
  double training = 0;
  for (auto _ : state) {
    solve::SolveProgress progress{0};
    auto out = solve::solve_workbench(spec, progress, options);
    training += times.training;
  }
  state.counters["iters_per_s"] =
      static_cast<double>(spec.iters) * static_cast<double>(state.iterations()) / training;
  state.SetLabel(std::string(state.range(0) == 0 ? "river " : "ftr ") + (spec.algo_es ? "es-dcfr" : "cfr+") +
                 (locked ? " locked" : ""));
}

void BM_TrainerIterations(benchmark::State& state) { trainer_iterations(state, false); }
void BM_LockedTrainerIterations(benchmark::State& state) { trainer_iterations(state, true); }

}  // namespace

BENCHMARK(BM_DefaultSolve)->Args({2, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DefaultSolve)->Args({1, 2})->Args({8, 2})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DefaultSolveReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TrainerIterations)
    ->Args({0, 1, 200000})
    ->Args({0, 0, 20000})
    ->Args({1, 1, 20000})
    ->Args({1, 0, 200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_LockedTrainerIterations)
    ->Args({0, 1, 200000})
    ->Args({1, 1, 20000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
