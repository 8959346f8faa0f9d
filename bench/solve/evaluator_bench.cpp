// Evaluator throughput through the single-call API: one checksum over an
// array of about a million seven-card hands, in enumeration order and shuffled.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "solve/evaluator.h"

namespace {

struct HandSet {
  std::vector<std::uint8_t> ordered;   // 7 codes per hand, enumeration order
  std::vector<std::uint8_t> shuffled;  // the same hands in random order
  std::size_t count = 0;
};

// Built once, on the first call. The benchmarks call it while passing arguments to run, before the
// timed loop starts, so the enumeration is never measured.
const HandSet& hands() {
  static const HandSet set = [] {
    HandSet s;
    std::uint64_t index = 0;
    // Each code starts above the one before it, so every set of seven cards comes up exactly once:
    // 133,784,560 in all. Keeping every 128th, from index 0, leaves 1,045,192 hands.
    for (int a = 0; a < 52; ++a)
      for (int b = a + 1; b < 52; ++b)
        for (int c = b + 1; c < 52; ++c)
          for (int d = c + 1; d < 52; ++d)
            for (int e = d + 1; e < 52; ++e)
              for (int f = e + 1; f < 52; ++f)
                for (int g = f + 1; g < 52; ++g, ++index)
                  if (index % 128 == 0) {
                    const int h[7] = {a, b, c, d, e, f, g};
                    for (int x : h) s.ordered.push_back(static_cast<std::uint8_t>(x));
                  }
    s.count = s.ordered.size() / 7;
    std::vector<std::size_t> perm(s.count);
    for (std::size_t i = 0; i < s.count; ++i) perm[i] = i;
    // The fixed seed repeats the same order from run to run.
    std::mt19937_64 rng(12345);
    std::shuffle(perm.begin(), perm.end(), rng);
    s.shuffled.resize(s.ordered.size());
    // Whole hands move and the seven codes inside each stay ascending. With perm[0] = 5, bytes 35
    // to 41 of the ordered array become bytes 0 to 6 here.
    for (std::size_t i = 0; i < s.count; ++i)
      std::copy_n(s.ordered.begin() + 7 * perm[i], 7, s.shuffled.begin() + 7 * i);
    return s;
  }();
  return set;
}

// The evaluator is a template argument, so each instantiation calls one function known at compile
// time.
template <solve::HandValue (*Eval)(const solve::CardCode*)>
void run(benchmark::State& state, const std::vector<std::uint8_t>& data, std::size_t count) {
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    const std::uint8_t* p = data.data();
    // Adding up each value keeps the calls from being optimized away; the unsigned sum may wrap
    // without harm.
    for (std::size_t i = 0; i < count; ++i, p += 7) checksum += Eval(p);
    benchmark::DoNotOptimize(checksum);
  }
  // Counts hands, not passes over the array, so the reported rate is hands per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void BM_EvaluatorTableOrdered(benchmark::State& s) { run<solve::evaluate_seven_cards>(s, hands().ordered, hands().count); }
void BM_EvaluatorTableRandom(benchmark::State& s) { run<solve::evaluate_seven_cards>(s, hands().shuffled, hands().count); }
void BM_EvaluatorBitmaskOrdered(benchmark::State& s) {
  run<solve::evaluate_seven_cards_bitmask>(s, hands().ordered, hands().count);
}
void BM_EvaluatorBitmaskRandom(benchmark::State& s) {
  run<solve::evaluate_seven_cards_bitmask>(s, hands().shuffled, hands().count);
}

}  // namespace

BENCHMARK(BM_EvaluatorTableOrdered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluatorTableRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluatorBitmaskOrdered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluatorBitmaskRandom)->Unit(benchmark::kMillisecond);
