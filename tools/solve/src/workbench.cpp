// The solve driver: checks, deals, blocks on threads, merge, average
// strategy, exploitability, rows, id and metrics.
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <thread>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "engine.h"
#include "parallel.h"
#include "solve/workbench.h"

namespace solve {
namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never runs backwards, so a change of system time cannot distort a duration.
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void log_internal(const char* what) {
  const std::string line = std::string("[solve] ") + what + "\n";
  // One write for the whole line keeps it from being split by output of other threads.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The deal records must fit in memory; a count beyond it ends the solve as
// running out of memory would, instead of being left to the allocator.
void check_deal_memory(std::uint64_t deals) {
#if defined(__linux__)
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 when it cannot tell; the check is then skipped. The limit is the installed
  // memory, not what is free at the moment.
  if (pages > 0 && page > 0) {
    const double bytes = static_cast<double>(pages) * static_cast<double>(page);
    if (static_cast<double>(deals) * (sizeof(DealRecord) + 8.0) > bytes) throw std::bad_alloc();
  }
#endif
  (void)deals;
}

void report_phase(const SolveOptions& options, SolvePhase phase) {
  // Without a stage object nothing is reported. Relaxed order is enough for a plain status value
  // that publishes no other data.
  if (options.stage) options.stage->phase.store(phase, std::memory_order_relaxed);
}

// One block: its own trainer from the block seed, iterations in chunks of
// count / 8 (at least 1), one progress add per chunk.
engine::Trainer run_block(const engine::CompiledGame& g, const engine::LockTable& lock, const WorkbenchSpec& spec,
                          std::uint64_t index, const BlockPlan& plan, SolveProgress& progress) {
  engine::Trainer t;
  engine::init_trainer(t, g, lock, spec.algo_es, block_seed(spec.seed, index));
  const std::uint64_t chunk = progress_chunk(plan.count);
  std::uint64_t start = plan.start, remaining = plan.count;
  while (remaining > 0) {
    // The smaller of the two keeps the unsigned remaining from wrapping below zero. With a count
    // of 17 the chunk is 2, so eight chunks of 2 are followed by one of 1.
    const std::uint64_t n = std::min(chunk, remaining);
    engine::run_iterations(t, start, n);
    progress.fetch_add(n, std::memory_order_relaxed);
    start += n;
    remaining -= n;
  }
  return t;
}

// Expects a spec that has passed its check and a lock, if present, checked against this same
// shape. Training yields one state per block; the merged state becomes the average strategy, and
// exploitability, row values, frequencies and id are all computed from that average. Exceptions
// are left to solve_workbench.
WorkbenchResult solve(const WorkbenchSpec& spec, SolveProgress& progress, const SolveOptions& options,
                      Clock::time_point started, const std::optional<NodeLock>& lock, const WorkbenchGame& shape) {
  // Zero means choose automatically. The count also shapes the block plan, and each block has its
  // own seed, so another thread count can change the result and not just the speed.
  const unsigned threads = options.threads ? options.threads : available_solve_threads();
  SolvePhaseTimes times;
  auto phase = Clock::now();

  // Must come before sample_deals, so that an oversized count fails before the records are
  // allocated.
  check_deal_memory(spec.deals);
  WorkbenchGame game = shape;
  game.deals = sample_deals(spec.seed, spec.street, spec.buckets, spec.deals, threads);
  const engine::CompiledGame g = engine::compile_game(game);
  const NodeLock* lock_ptr = lock ? &*lock : nullptr;
  const engine::LockTable lock_table = engine::compile_lock(g, lock_ptr);
  times.deals = seconds_since(phase);
  phase = Clock::now();
  report_phase(options, SolvePhase::Training);

  // Blocks on their own threads, joined and merged in block order.
  const std::vector<BlockPlan> plan = plan_solve_blocks(spec.iters, threads);
  // Sized before the threads start: each thread writes only its own element, so no lock is needed
  // and nothing is moved meanwhile.
  std::vector<engine::Trainer> trainers(plan.size());
  detail::run_on_threads(static_cast<unsigned>(plan.size()), [&](unsigned k) {
    trainers[k] = run_block(g, lock_table, spec, k, plan[k], progress);
  });
  if (trainers.empty()) throw InternalError("internal error: 至少一个求解块");
  engine::TrainState merged = std::move(trainers[0].state);
  // Going by index, not by which thread finished first, keeps the merge independent of timing.
  // Each state is dropped once merged, so they do not all stay alive until the end.
  for (std::size_t k = 1; k < trainers.size(); ++k) {
    engine::merge_into(merged, trainers[k].state);
    trainers[k].state = {};
  }
  times.training = seconds_since(phase);
  phase = Clock::now();
  report_phase(options, SolvePhase::Exploitability);

  const StrategyMap average = engine::average_strategy(g, merged, lock_ptr);
  // The average now holds what later steps need, so the training state is released before the
  // exploitability pass.
  merged = {};
  const engine::DenseStrategy dense = engine::dense_strategy(g, average);
  WorkbenchResult result;
  result.exploitability = engine::exploitability(g, dense, lock_ptr, 4, threads, options.stage);
  times.best_response = seconds_since(phase);
  phase = Clock::now();
  report_phase(options, SolvePhase::Rows);

  const std::vector<double> values = engine::deal_values(g, dense, threads);
  // This order is the order of actions within each row, and so of the CSV lines.
  const std::vector<TreeAction> open = {TreeAction::check(), TreeAction::bet(0), TreeAction::bet(1)};
  for (std::uint64_t b = 0; b < spec.buckets; ++b) {
    const std::string key = std::string("P0:") + game.street_letter(0) + "b" + std::to_string(b);
    const auto it = average.find(key);
    // A bucket missing from the average leaves the table null and the total 0, which
    // build_row_action_freqs turns into one third per action.
    const std::map<std::string, double>* table = it == average.end() ? nullptr : &it->second;
    double total = 0.0;
    if (table)
      for (const auto& [label, p] : *table) total += p;
    WorkbenchRow row;
    row.actions = build_row_action_freqs(open, table, total);
    row.bucket = b;
    double sum = 0.0;
    std::uint64_t count = 0;
    // values[d] belongs to game.deals[d], so both must keep the same order. The row EV is the
    // plain mean over deals whose first bucket entry is b: values 1.0 and 2.0 give 1.5.
    for (std::size_t d = 0; d < game.deals.size(); ++d) {
      if (game.deals[d].buckets0[0] != b) continue;
      sum += values[d];
      ++count;
    }
    // A bucket that no deal fell into gets 0 instead of the NaN of 0/0.
    row.ev = count == 0 ? 0.0 : sum / static_cast<double>(count);
    result.rows.push_back(std::move(row));
  }
  result.id = build_result_id(average, spec.street, spec.buckets, spec.algo_es);
  times.rows = seconds_since(phase);

  // Counted from entry into solve_workbench, so it includes the spec and lock checks, which the
  // phase times leave out.
  result.seconds = seconds_since(started);
  auto& m = result.metrics;
  m["iterations"] = static_cast<double>(spec.iters);
  m["buckets"] = static_cast<double>(spec.buckets);
  m["deals"] = static_cast<double>(spec.deals);
  m["stack"] = spec.stack;
  m["streets"] = static_cast<double>(scope_streets(spec.street));
  m["bet1"] = spec.bet1;
  m["bet2"] = spec.bet2;
  m["max_raises"] = static_cast<double>(spec.max_raises);
  // Reports the number of blocks run, not the requested thread count.
  m["threads"] = static_cast<double>(plan.size());
  // These two keys exist only when the feature is on; readers must take absence as off.
  if (spec.algo_es) m["algo_es"] = 1.0;
  if (spec.nodelock) m["nodelock"] = 1.0;
  m["exploitability"] = result.exploitability;
  m["seconds"] = result.seconds;
  if (options.phase_times) *options.phase_times = times;
  return result;
}

}  // namespace

WorkbenchOutcome solve_workbench(const WorkbenchSpec& spec, SolveProgress& progress) {
  return solve_workbench(spec, progress, SolveOptions{});
}

// A rejected spec or lock returns its own message with internal_error left alone. An exception
// during the solve sets internal_error and a fixed text, so callers can tell bad input from a
// failed run.
WorkbenchOutcome solve_workbench(const WorkbenchSpec& spec, SolveProgress& progress, const SolveOptions& options) {
  const auto started = Clock::now();
  WorkbenchOutcome out;
  try {
    if (auto e = check_workbench_spec(spec)) {
      out.error = *e;
      return out;
    }
    WorkbenchGame shape;
    shape.streets = static_cast<std::uint64_t>(scope_streets(spec.street));
    shape.bet1 = spec.bet1;
    shape.bet2 = spec.bet2;
    shape.max_raises = spec.max_raises;
    shape.stack = spec.stack;
    shape.buckets = spec.buckets;
    std::optional<NodeLock> lock;
    if (spec.nodelock) {
      NodeLock checked;
      // The shape must be filled in by now, as the lock is checked against it. Only a lock that
      // passes is moved into the optional, so solve sees either none or a checked one.
      if (auto e = check_node_lock(*spec.nodelock, shape, checked)) {
        out.error = *e;
        return out;
      }
      lock = std::move(checked);
    }
    out.result = solve(spec, progress, options, started, lock, shape);
  } catch (const std::exception& e) {
    // The details go to stderr only; the caller receives the general text.
    log_internal(e.what());
    out.result.reset();
    out.error = kSolvePanicText;
    out.internal_error = true;
  } catch (...) {
    // Catches thrown objects not derived from std::exception, which carry no message to log.
    log_internal("unknown failure");
    out.result.reset();
    out.error = kSolvePanicText;
    out.internal_error = true;
  }
  return out;
}

}  // namespace solve
