// bench_solve: Google Benchmark cases, or with "solve" as the first argument a
// driver that runs one solve_workbench on a spec given by flags and prints the
// id, the metrics and the phase times:
//   bench_solve solve [--scope river|turnriver|ftr] [--buckets N] [--deals N]
//     [--iters N] [--algo es|cfrp] [--seed N] [--lock 0|1] [--threads P]
//     [--bet1 X] [--bet2 X] [--max-raises N] [--stack X] [--starve-helper CPU]
// --starve-helper moves the first thread started after the training onto
// CPU (where the caller runs a busy loop) at the lowest scheduling class, to
// see what a helper kept off its core does to the best response.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "solve/workbench.h"

namespace {

int usage() {
  std::fputs(
      "usage: bench_solve solve [--scope river|turnriver|ftr] [--buckets N] [--deals N] [--iters N]\n"
      "         [--algo es|cfrp] [--seed N] [--lock 0|1] [--threads P] [--bet1 X] [--bet2 X]\n"
      "         [--max-raises N] [--stack X] [--starve-helper CPU]\n",
      stderr);
  return 2;
}

std::set<long> thread_ids() {
  std::set<long> ids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ids.insert(std::strtol(e->d_name, nullptr, 10));
    closedir(dir);
  }
  return ids;
}

// Waits until the training's iterations are done and its threads have ended,
// then gives the first thread started after them SCHED_IDLE on `cpu`.
// Prints the thread it starved, or that it found none.
void starve_first_helper(const solve::SolveProgress& progress, std::uint64_t iters, int cpu,
                         const std::atomic<bool>& done) noexcept try {
  auto pause = [] { std::this_thread::sleep_for(std::chrono::microseconds(100)); };
  while (!done && progress.load(std::memory_order_relaxed) < iters) pause();
  std::set<long> before = thread_ids();
  while (!done && before.size() > 2) {  // the main thread and this one
    pause();
    before = thread_ids();
  }
  while (!done) {
    for (const long id : thread_ids()) {
      if (before.count(id)) continue;
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      const sched_param param{};
      const bool pinned = sched_setaffinity(static_cast<pid_t>(id), sizeof set, &set) == 0;
      const bool idle = sched_setscheduler(static_cast<pid_t>(id), SCHED_IDLE, &param) == 0;
      std::printf("starved thread %ld on CPU %d%s%s\n", id, cpu, pinned ? "" : " (affinity failed)",
                  idle ? "" : " (SCHED_IDLE failed)");
      return;
    }
    pause();
  }
  std::printf("starved no thread\n");
} catch (...) {
  std::printf("starved no thread (out of memory)\n");
}

int run_solve(int argc, char** argv) {
  solve::WorkbenchSpec spec;  // the page's defaults: river, 25 buckets, 5,000 deals, 200,000 ES-DCFR iterations
  solve::SolveOptions options;
  int starve_cpu = -1;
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
    } else if (flag == "--starve-helper") {
      starve_cpu = std::atoi(v);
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
  std::atomic<bool> done{false};
  std::thread starver;
  if (starve_cpu >= 0)
    starver = std::thread(starve_first_helper, std::cref(progress), spec.iters, starve_cpu, std::cref(done));
  const auto out = solve::solve_workbench(spec, progress, options);
  done = true;
  if (starver.joinable()) starver.join();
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
