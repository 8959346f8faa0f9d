#pragma once
// The solve entry point: check a spec, sample and bucket the deals, train the
// abstract game on parallel blocks (CFR+ or ES-DCFR), measure exploitability
// and return one row per bucket of player 0's first decision.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "solve/deals.h"
#include "solve/game.h"

namespace solve {

// Finished iterations of a running solve; the page holds it in a shared_ptr
// and reads it each frame. Only ever increased, with relaxed adds.
using SolveProgress = std::atomic<std::uint64_t>;

// The phase a running solve is in.
enum class SolvePhase : std::uint8_t { Deals, Training, Exploitability, Rows };

// What a running solve tells a progress display besides its iterations: the
// phase, and in the exploitability phase the deal walks of its best
// responses, planned and done (the total is stored before the first walk).
// Written with relaxed stores by the solve's threads.
struct SolveStage {
  std::atomic<SolvePhase> phase{SolvePhase::Deals};
  std::atomic<std::uint64_t> walks_total{0};
  std::atomic<std::uint64_t> walks_done{0};
};

struct NodeLockSpec {
  std::uint64_t player = 0;
  // Infoset key -> one value per action of that infoset, in the game's action order.
  std::map<std::string, std::vector<double>> probabilities;
};

// A solve's parameters with the node lock in the form `Lock`: callers may
// keep their own form of it and convert just before solving.
template <class Lock>
struct BasicWorkbenchSpec {
  StreetScope street = StreetScope::River;
  double bet1 = 0.5;
  double bet2 = 1.0;
  std::uint64_t max_raises = 2;
  std::uint64_t buckets = 25;
  std::uint64_t deals = 5000;
  std::uint64_t iters = 200000;
  std::uint64_t seed = 42;
  bool algo_es = true;
  std::optional<Lock> nodelock;
  double stack = 100.0;
  bool operator==(const BasicWorkbenchSpec&) const = default;
};

using WorkbenchSpec = BasicWorkbenchSpec<NodeLockSpec>;

struct WorkbenchRow {
  std::vector<std::pair<std::string, double>> actions;  // "Check", "Bet1", "Bet2"
  std::uint64_t bucket = 0;
  double ev = 0.0;
};

struct WorkbenchResult {
  std::string id;
  std::vector<WorkbenchRow> rows;
  std::map<std::string, double> metrics;
  double exploitability = 0.0;
  double seconds = 0.0;
};

// A checked node lock: the locked player and, per infoset key, each action
// label with its normalised probability.
struct NodeLock {
  int player = 0;
  StrategyMap table;
};

// Wall-clock seconds of the solve's phases.
struct SolvePhaseTimes {
  double deals = 0.0;     // sampling and bucketing
  double training = 0.0;  // blocks and merge
  double best_response = 0.0;
  double rows = 0.0;  // average strategy, rows and id
};

struct SolveOptions {
  // Threads the block plan and the helpers may use; 0 means the CPUs this
  // process may run on. It decides the blocks, their seeds and the id.
  unsigned threads = 0;
  SolvePhaseTimes* phase_times = nullptr;
  SolveStage* stage = nullptr;  // null: nothing reported besides the iterations
};

// Either a result or the message of a refused spec. A broken internal
// invariant or running out of memory ends the solve with the message
// "workbench 求解线程 panic" and internal_error set; nothing is thrown.
struct WorkbenchOutcome {
  std::optional<WorkbenchResult> result;
  std::string error;
  bool internal_error = false;
};

inline constexpr const char* kSolvePanicText = "workbench 求解线程 panic";

WorkbenchOutcome solve_workbench(const WorkbenchSpec& spec, SolveProgress& progress);
WorkbenchOutcome solve_workbench(const WorkbenchSpec& spec, SolveProgress& progress, const SolveOptions& options);

// CPUs this process may run on (its affinity mask), at least 1.
unsigned available_solve_threads();

// ---- Pieces of the solve, for callers that need one of them alone.

struct BlockPlan {
  std::uint64_t start = 0;
  std::uint64_t count = 0;
};

// min(iters >> 15, threads) blocks (at least 1); the first iters % B get one more iteration.
std::vector<BlockPlan> plan_solve_blocks(std::uint64_t iters, unsigned threads);

// Iterations a block of `count` runs between two progress adds: count / 8, at least 1.
std::uint64_t progress_chunk(std::uint64_t count);

// The RNG state block `index` of a solve with this seed starts from.
std::uint64_t block_seed(std::uint64_t seed, std::uint64_t index);

// The spec checks before any deal is sampled; the message of the first failure.
std::optional<std::string> check_workbench_spec(const WorkbenchSpec& spec);

// Checks the lock's keys against the locked player's infosets (in byte order
// of the keys) and normalises each vector; the message of the first failure.
std::optional<std::string> check_node_lock(const NodeLockSpec& spec, const WorkbenchGame& game, NodeLock& out);

// "wb-" + street word + buckets + "-" + algorithm word + "-" + 12 hex digits
// of SHA-256 over the strategy as compact JSON with byte-sorted members.
std::string build_result_id(const StrategyMap& average, StreetScope scope, std::uint64_t buckets, bool algo_es);
std::string strategy_json(const StrategyMap& average);
// Shortest round-trip number text: "1.0", "0.5", "1e-7", "1.5e-7".
std::string format_json_double(double v);
void append_hex_bytes(std::string& text, const unsigned char* bytes, std::size_t n);

// The three (label, frequency) pairs of a row: 1/3 each when the total is at
// most 2^-52, else the stored values as they are (0 for a missing label).
std::vector<std::pair<std::string, double>> build_row_action_freqs(const std::vector<TreeAction>& actions,
                                                                   const std::map<std::string, double>* table,
                                                                   double total);

// Byte-order mark, "桶,动作,频率,EV", then bucket,label,frequency,EV per line
// with 4 decimals; line feeds only.
std::string format_result_csv(const WorkbenchResult& result);

// 1 / n when the key is missing or its entries add up to at most 2^-52,
// else the label's entry over that sum (0 when missing or not above 0).
double strategy_action_probability(const StrategyMap& strategy, const std::string& key, const std::string& label,
                                   std::size_t actions);

}  // namespace solve
