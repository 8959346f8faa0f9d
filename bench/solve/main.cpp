// bench_solve: Google Benchmark cases, or with "solve" as the first argument a
// driver that runs one solve_workbench on a spec given by flags and prints the
// id, the metrics and the phase times:
//   bench_solve solve [--scope river|turnriver|ftr] [--buckets N] [--deals N]
//     [--iters N] [--algo es|cfrp] [--seed N] [--lock 0|1] [--threads P]
//     [--bet1 X] [--bet2 X] [--max-raises N] [--stack X]
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "solve/workbench.h"

namespace {

int usage() {
  std::fputs(
      "usage: bench_solve solve [--scope river|turnriver|ftr] [--buckets N] [--deals N] [--iters N]\n"
      "         [--algo es|cfrp] [--seed N] [--lock 0|1] [--threads P] [--bet1 X] [--bet2 X]\n"
      "         [--max-raises N] [--stack X]\n",
      stderr);
  return 2;
}

int run_solve(int argc, char** argv) {
  solve::WorkbenchSpec spec;  // the page's defaults: river, 25 buckets, 5,000 deals, 200,000 ES-DCFR iterations
  solve::SolveOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    if (flag == "--scope") {
      const std::string s = v;
      if (s == "river") {
        spec.street = solve::StreetScope::River;
      } else if (s == "turnriver") {
        spec.street = solve::StreetScope::TurnRiver;
      } else if (s == "ftr") {
        spec.street = solve::StreetScope::FlopTurnRiver;
      } else {
        return usage();
      }
    } else if (flag == "--buckets") {
      spec.buckets = std::strtoull(v, nullptr, 10);
    } else if (flag == "--deals") {
      spec.deals = std::strtoull(v, nullptr, 10);
    } else if (flag == "--iters") {
      spec.iters = std::strtoull(v, nullptr, 10);
    } else if (flag == "--algo") {
      spec.algo_es = std::strcmp(v, "cfrp") != 0;
    } else if (flag == "--seed") {
      spec.seed = std::strtoull(v, nullptr, 10);
    } else if (flag == "--threads") {
      options.threads = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
    } else if (flag == "--bet1") {
      spec.bet1 = std::strtod(v, nullptr);
    } else if (flag == "--bet2") {
      spec.bet2 = std::strtod(v, nullptr);
    } else if (flag == "--max-raises") {
      spec.max_raises = std::strtoull(v, nullptr, 10);
    } else if (flag == "--stack") {
      spec.stack = std::strtod(v, nullptr);
    } else if (flag == "--lock") {
      // Player p checks with every first-street bucket.
      solve::NodeLockSpec lock;
      lock.player = std::strtoull(v, nullptr, 10);
      const char letter = spec.street == solve::StreetScope::River       ? 'R'
                          : spec.street == solve::StreetScope::TurnRiver ? 'T'
                                                                         : 'F';
      for (std::uint64_t b = 0; b < spec.buckets; ++b)
        lock.probabilities["P" + std::to_string(lock.player) + ":" + letter + "b" + std::to_string(b)] = {1.0, 0.0, 0.0};
      spec.nodelock = lock;
    } else {
      return usage();
    }
  }
  solve::SolveProgress progress{0};
  solve::SolvePhaseTimes times;
  options.phase_times = &times;
  const auto out = solve::solve_workbench(spec, progress, options);
  if (!out.result) {
    std::printf("error: %s\n", out.error.c_str());
    return 1;
  }
  const auto& r = *out.result;
  std::printf("id %s\n", r.id.c_str());
  for (const auto& [k, v] : r.metrics) std::printf("%-15s %.17g\n", k.c_str(), v);
  std::printf("phase deals+buckets   %.4f s\n", times.deals);
  std::printf("phase training        %.4f s\n", times.training);
  std::printf("phase best response   %.4f s\n", times.best_response);
  std::printf("phase rows+id         %.4f s\n", times.rows);
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak memory           %.1f MiB\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "solve") == 0) return run_solve(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
