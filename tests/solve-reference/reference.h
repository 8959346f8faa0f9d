#pragma once
// Literal reference implementation of the solver engine, written step by step
// from the rules with plain loops, text keys and hash tables. It is the oracle
// the fast engine is checked against bit for bit, and it is slow on purpose.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <span>
#include <vector>

#include "solve/deals.h"
#include "solve/game.h"
#include "solve/range.h"
#include "solve/workbench.h"

namespace solveref {

using solve::CardCode;
using solve::DealRecord;
using solve::StreetScope;

// Deals and equities, on the bit-mask evaluator.
double river_equity(const std::array<CardCode, 5>& board, const std::array<CardCode, 2>& hole);
double turn_equity(const std::array<CardCode, 4>& board, const std::array<CardCode, 2>& hole);
double flop_equity(const std::array<CardCode, 3>& flop, const std::array<CardCode, 2>& hole, int runouts,
                   std::uint64_t& stream);
DealRecord sample_deal(std::uint64_t& stream, StreetScope scope, std::uint64_t buckets);
std::vector<DealRecord> sample_deals(std::uint64_t seed, StreetScope scope, std::uint64_t buckets, std::uint64_t count);

// Equity of a hand against a range.
double equity_vs_range(const std::array<CardCode, 2>& hero, std::span<const CardCode> board,
                       const solve::RangeWeights& weights);

// ---- Trainers, blocks, best response and the solve driver, step by step:
// every node comes from replaying its history, tables are hash tables keyed
// by (infoset key text, action).

struct ActionKey {
  std::string key;
  solve::TreeAction action;
  bool operator==(const ActionKey&) const = default;
};
struct ActionKeyHash {
  std::size_t operator()(const ActionKey& k) const;
};
using Table = std::unordered_map<ActionKey, double, ActionKeyHash>;

struct NodeLock {
  int player = 0;
  solve::StrategyMap table;
};

struct Trainer {
  bool es = false;  // ES-DCFR, else CFR+
  solve::WorkbenchGame game;
  Table regret;
  Table strategy_sum;
  std::optional<NodeLock> lock;
  std::uint64_t rng = 0;
  double exponent = 1.5;  // ES-DCFR averaging exponent
};

Trainer new_cfr_plus_trainer(const solve::WorkbenchGame& game);
Trainer new_esdcfr_trainer(const solve::WorkbenchGame& game);
std::optional<std::vector<double>> lookup_locked_strategy(const std::optional<NodeLock>& lock, int player,
                                                          const std::string& key,
                                                          const std::vector<solve::TreeAction>& actions);
std::vector<double> normalize_positive_regrets(const Table& regret, const std::string& key,
                                               const std::vector<solve::TreeAction>& actions, double total);
double traverse_cfr_plus(Trainer& t, std::vector<solve::TreeAction>& history, double r0, double r1, double it);
void run_cfr_plus_iterations(Trainer& t, std::uint64_t start, std::uint64_t count);
double traverse_esdcfr(Trainer& t, std::vector<solve::TreeAction>& history, double pi, double it, int traverser);
void run_esdcfr_iterations(Trainer& t, std::uint64_t start, std::uint64_t count);
solve::StrategyMap build_average_strategy(const Trainer& t);

struct BlockPlan {
  std::uint64_t start = 0;
  std::uint64_t count = 0;
};
std::vector<BlockPlan> plan_blocks(std::uint64_t iters, unsigned threads);
std::vector<Trainer> run_blocks(const std::vector<BlockPlan>& plans, const solve::WorkbenchGame& game,
                                const solve::WorkbenchSpec& spec, const std::optional<NodeLock>& lock,
                                solve::SolveProgress& progress);
void merge_block_state(Trainer& acc, const Trainer& other);

using PureStrategy = std::map<std::string, std::string>;
double compute_exploitability(const solve::WorkbenchGame& game, const solve::StrategyMap& average, int passes);
double compute_locked_exploitability(const solve::WorkbenchGame& game, int free_player,
                                     const solve::StrategyMap& average, int passes);
PureStrategy compute_best_response(const solve::WorkbenchGame& game, int responder, const solve::StrategyMap& average,
                                   const PureStrategy& initial, int passes);
PureStrategy pick_initial_best_response(const solve::WorkbenchGame& game, const solve::StrategyMap& average,
                                        int player);

// The whole solve; `threads` plays the part of the machine's thread count.
solve::WorkbenchOutcome solve_workbench(const solve::WorkbenchSpec& spec, solve::SolveProgress& progress,
                                        unsigned threads);

}  // namespace solveref
